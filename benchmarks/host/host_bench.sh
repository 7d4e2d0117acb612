#!/bin/bash
# Requests per second through ExtensionHost to a trivial extension, beside a trivial Winsock
# server, both under Wine and driven by wrk from Linux, with 1, 8 and 64 kept-alive
# connections, and the ratio of the two; then the host alone with a new connection for every
# request (the client asks for the close), which is what accepting a connection costs.
#   benchmarks/host/host_bench.sh [build folder] [seconds per run] [rounds]
# HOST_EXE names another ExtensionHost.exe to measure (e.g. an older build) with the same
# extension; CONNS the connection counts (default "1 8 64").
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
secs="${2:-5}"
rounds="${3:-1}"
conns="${CONNS:-1 8 64}"
host_exe="${HOST_EXE:-$build/bin/ExtensionHost.exe}"
export MACHINE=bench PREFIX_ROOT="${PREFIX_ROOT:-$build/prefixes}"
# Ports of its own, from tools/with-ports.
[ -n "${TEST_PORT:-}" ] || exec "$root/tools/with-ports" "$0" "$@"
host_port=$TEST_PORT
raw_port=$((TEST_PORT + 1))
bin_w="Z:$(echo "$build/bin" | tr / '\\')"
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  "$root/tools/wine-run" taskkill /f /im "$(basename "$host_exe")" >/dev/null 2>&1
  "$root/tools/wine-run" taskkill /f /im bench_raw_winsock_server.exe >/dev/null 2>&1
  wait 2>/dev/null
}
trap cleanup EXIT

wait_port() {
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on $1" >&2
  exit 1
}

"$root/tools/wine-run" "$host_exe" "$bin_w\\bench_trivial_extension.dll" \
  --port $host_port --threads 16 >/dev/null 2>&1 &
pids+=($!)
"$root/tools/wine-run" "$build/bin/bench_raw_winsock_server.exe" $raw_port >/dev/null 2>&1 &
pids+=($!)
wait_port $host_port
wait_port $raw_port

rate() {  # connections port [wrk options]
  local t=$(( $1 < 4 ? $1 : 4 ))
  wrk -t "$t" -c "$1" -d "${secs}s" "${@:3}" "http://127.0.0.1:$2/bench" |
    awk '/Requests\/sec/ {print $2}'
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "-")}'; }

printf "%-34s" "requests per second"
for c in $conns; do printf " %12s" "$c conn"; done
printf "\n"
declare -A host raw fresh
for c in $conns; do
  h=() r=() f=()
  # Interleaved, so that a neighbour's load falls on both alike.
  for _ in $(seq "$rounds"); do
    h+=("$(rate "$c" $host_port)")
    r+=("$(rate "$c" $raw_port)")
    f+=("$(rate "$c" $host_port -H "Connection: close")")
  done
  host[$c]="$(printf '%s\n' "${h[@]}" | median)"
  raw[$c]="$(printf '%s\n' "${r[@]}" | median)"
  fresh[$c]="$(printf '%s\n' "${f[@]}" | median)"
done
printf "%-34s" "ExtensionHost, trivial extension"
for c in $conns; do printf " %12s" "${host[$c]}"; done
printf "\n%-34s" "raw Winsock server"
for c in $conns; do printf " %12s" "${raw[$c]}"; done
printf "\n%-34s" "host / raw"
for c in $conns; do
  printf " %12s" "$(awk -v a="${host[$c]}" -v b="${raw[$c]}" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), a / b}')"
done
printf "\n%-34s" "host, new connection per request"
for c in $conns; do printf " %12s" "${fresh[$c]}"; done
printf "\n"
