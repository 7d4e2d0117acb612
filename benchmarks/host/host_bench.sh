#!/bin/bash
# Requests per second through ExtensionHost to a trivial extension, beside a trivial Winsock
# server, both under Wine and driven by wrk from Linux, with 1 and 8 kept-alive connections.
#   benchmarks/host/host_bench.sh [build folder] [seconds per run]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
secs="${2:-5}"
export MACHINE=bench PREFIX_ROOT="${PREFIX_ROOT:-$build/prefixes}"
host_port=18150
raw_port=18151
bin_w="Z:$(echo "$build/bin" | tr / '\\')"
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  "$root/tools/wine-run" taskkill /f /im ExtensionHost.exe >/dev/null 2>&1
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

"$root/tools/wine-run" "$build/bin/ExtensionHost.exe" "$bin_w\\bench_trivial_extension.dll" \
  --port $host_port --threads 16 >/dev/null 2>&1 &
pids+=($!)
"$root/tools/wine-run" "$build/bin/bench_raw_winsock_server.exe" $raw_port >/dev/null 2>&1 &
pids+=($!)
wait_port $host_port
wait_port $raw_port

rate() {  # connections port
  wrk -t "$(( $1 < 2 ? 1 : 2 ))" -c "$1" -d "${secs}s" "http://127.0.0.1:$2/bench" |
    awk '/Requests\/sec/ {print $2}'
}

printf "%-34s %12s %12s\n" "requests per second" "1 conn" "8 conns"
printf "%-34s %12s %12s\n" "ExtensionHost, trivial extension" "$(rate 1 $host_port)" "$(rate 8 $host_port)"
printf "%-34s %12s %12s\n" "raw Winsock server" "$(rate 1 $raw_port)" "$(rate 8 $raw_port)"
