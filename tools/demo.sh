#!/bin/bash
# The demo: Bench builds the sample SOAP request in a machine of its own and saves the
# HTTP request text where the registry says; then the text is shown. Then the remote call
# between two machines (below).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export PREFIX_ROOT="$build/prefixes"
export MACHINE=demo
trap 'WINEPREFIX="$PREFIX_ROOT/$MACHINE" wineserver -k >/dev/null 2>&1 || true' EXIT

request_file="$build/demo/http_request.txt"
mkdir -p "$(dirname "$request_file")"
rm -f "$request_file"
windows_path="Z:${request_file//\//\\}"

"$here/wine-run" reg add 'HKLM\Software\Quenby\SOAP\HttpRequestFile' /ve /d "$windows_path" /f \
  >/dev/null
"$here/wine-run" "$build/bin/Bench.exe"

echo
echo "Bench wrote $request_file:"
cat "$request_file"
echo

# The remote call: a server machine runs the web server with Portico and serves the sample
# calculator; a client machine runs the unchanged sample client, first against its local
# calculator, then, after the class is redirected to Callward, against the remote one. Both
# machines are new each time and are set up by registering the servers alone.
bin="$build/bin"
win() { local p="$1"; echo "Z:${p//\//\\}"; }
port=18080
host_log="$build/demo/host.log"
calculator='{8F5C33CB-7935-411D-8B70-B104DDD372AF}'
icalculator='{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}'
ledger='{78878065-3F0B-4076-9F12-1AC2B82C8FFA}'
iledger='{66A6903B-2ADB-4C6A-B342-1707C597117B}'
tabulator='{2D7E4A91-C3B8-4F05-9E6A-1B8F0D4C7A23}'
itabulator='{C52B8E14-7F3A-4D69-B1E0-5A9D3C7E2F48}'
host_pid=""
stop_all() {
  if [ -n "$host_pid" ]; then
    MACHINE=demo_server "$here/wine-run" taskkill /f /im ExtensionHost.exe >/dev/null 2>&1 || true
    wait "$host_pid" 2>/dev/null || true
  fi
  for m in demo demo_server demo_client; do
    WINEPREFIX="$PREFIX_ROOT/$m" wineserver -k >/dev/null 2>&1 || true
  done
}
trap stop_all EXIT

machine() {  # machine <name> <dll>...: a new machine with those servers registered
  local name="$1"
  shift
  WINEPREFIX="$PREFIX_ROOT/$name" wineserver -k >/dev/null 2>&1 || true
  rm -rf "${PREFIX_ROOT:?}/$name"
  for dll in "$@"; do MACHINE="$name" "$here/wine-run" regsvr32 /s "$(win "$bin/$dll")"; done
}
# The sample client writes the system's ANSI code page; the terminal wants UTF-8.
readable() {
  local acp
  acp="$(MACHINE=demo_client "$here/wine-run" reg query \
    'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP | tr -d '\r' |
    awk '/ACP/ {print $NF}')"
  iconv -f "CP${acp:-1252}" -t UTF-8 "$1"
}

echo
echo "== Server machine: the web server with Portico on port $port"
machine demo_server Quillery.dll Tallbook.dll SampleObjects.dll
MACHINE=demo_server "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$calculator" \
  --interface "$icalculator" --served
MACHINE=demo_server "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$ledger" \
  --interface "$iledger" --served
MACHINE=demo_server "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$tabulator" \
  --interface "$itabulator" --served
MACHINE=demo_server "$here/wine-run" "$bin/ExtensionHost.exe" --port "$port" \
  "$(win "$bin/Portico.dll")" >"$host_log" 2>&1 </dev/null &
host_pid=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

echo
echo "== Client machine: the sample client against its local calculator"
machine demo_client Quillery.dll Tallbook.dll Callward.dll SampleObjects.dll
MACHINE=demo_client "$here/wine-run" "$bin/SampleClient.exe" >"$build/demo/local.txt"
readable "$build/demo/local.txt"

echo
echo "== Client machine: the calculator catalogued for remote use and redirected to Callward"
MACHINE=demo_client "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$calculator" \
  --interface "$icalculator" --remote --url "http://127.0.0.1:$port/Calc" --namespace Calc
MACHINE=demo_client "$here/wine-run" reg query "HKCR\\CLSID\\$calculator\\InprocServer32" /ve
MACHINE=demo_client "$here/wine-run" reg query "HKCR\\CLSID\\$calculator\\OldInprocServer32" /ve

echo
echo "== Client machine: the same sample client, now against the remote calculator"
MACHINE=demo_client "$here/wine-run" "$bin/SampleClient.exe" >"$build/demo/remote.txt"
readable "$build/demo/remote.txt"
if cmp -s "$build/demo/local.txt" "$build/demo/remote.txt"; then
  echo "(the remote answers equal the local ones)"
else
  echo "(the remote answers differ from the local ones:)"
  diff <(readable "$build/demo/local.txt") <(readable "$build/demo/remote.txt") || true
fi

echo
echo "== Client machine: the sample ledger (money, exact decimals, 64-bit integers, a property"
echo "   and a method of its base interface), locally, then catalogued and across HTTP"
MACHINE=demo_client "$here/wine-run" "$bin/LedgerClient.exe" >"$build/demo/ledger_local.txt"
readable "$build/demo/ledger_local.txt"
MACHINE=demo_client "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$ledger" \
  --interface "$iledger" --remote --url "http://127.0.0.1:$port/Ledger" --namespace Ledger
MACHINE=demo_client "$here/wine-run" "$bin/LedgerClient.exe" >"$build/demo/ledger_remote.txt"
readable "$build/demo/ledger_remote.txt"
if cmp -s "$build/demo/ledger_local.txt" "$build/demo/ledger_remote.txt"; then
  echo "(the remote answers equal the local ones)"
else
  echo "(the remote answers differ from the local ones:)"
  diff <(readable "$build/demo/ledger_local.txt") \
    <(readable "$build/demo/ledger_remote.txt") || true
fi

echo
echo "== Client machine: the sample tabulator (VARIANTs, arrays of any rank with their bounds,"
echo "   an optional argument), locally, then catalogued and across HTTP"
MACHINE=demo_client "$here/wine-run" "$bin/TabulatorClient.exe" >"$build/demo/tabulator_local.txt"
readable "$build/demo/tabulator_local.txt"
MACHINE=demo_client "$here/wine-run" "$bin/SteerageCmd.exe" add --class "$tabulator" \
  --interface "$itabulator" --remote --url "http://127.0.0.1:$port/Tabulator" \
  --namespace Tabulator
MACHINE=demo_client "$here/wine-run" "$bin/TabulatorClient.exe" >"$build/demo/tabulator_remote.txt"
readable "$build/demo/tabulator_remote.txt"
if cmp -s "$build/demo/tabulator_local.txt" "$build/demo/tabulator_remote.txt"; then
  echo "(the remote answers equal the local ones)"
else
  echo "(the remote answers differ from the local ones:)"
  diff <(readable "$build/demo/tabulator_local.txt") \
    <(readable "$build/demo/tabulator_remote.txt") || true
fi

echo
echo "== The web server's request lines (method, path, status, bytes, milliseconds)"
tr -d '\r' <"$host_log" | grep -E '^(POST|GET) ' || cat "$host_log"

echo
echo "== 1,000 intercepted calls from a plain client"
MACHINE=demo_client "$here/wine-run" "$bin/thousand_calls.exe"
echo "(request lines for these: $(tr -d '\r' <"$host_log" | grep -c '^POST ') in all)"
