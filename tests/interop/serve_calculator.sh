#!/bin/bash
# Sourced by the interop tests: a server machine of the test's own that serves the sample
# calculator's ICalculator through ExtensionHost and Portico on PORT. Needs BUILD, TOOLS,
# MACHINE, PORT and WORK; sets ENDPOINT, CALCULATOR, ICALCULATOR, LEDGER (the sample
# ledger, served too) and TABULATOR (the sample tabulator, served too); the host ends with the
# shell.
calculator='{8F5C33CB-7935-411D-8B70-B104DDD372AF}'
icalculator='{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}'
CALCULATOR="$calculator"
ICALCULATOR="$icalculator"
ENDPOINT="http://127.0.0.1:$PORT/Calculator"
export PREFIX_ROOT="$BUILD/prefixes"
export MACHINE
bin="$BUILD/bin"
win() { local p="$1"; echo "Z:${p//\//\\}"; }
host_pid=""
stop_host() {
  if [ -n "$host_pid" ]; then
    "$TOOLS/wine-run" taskkill /f /im ExtensionHost.exe >/dev/null 2>&1 || true
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
}
trap stop_host EXIT

mkdir -p "$WORK"
for dll in Quillery.dll Tallbook.dll SampleObjects.dll; do
  "$TOOLS/wine-run" regsvr32 /s "$(win "$bin/$dll")" || exit 1
done
printf '<Catalog/>' >"$WORK/catalog.xml"
"$TOOLS/wine-run" reg add 'HKLM\Software\Quenby\SOAP\CatalogFile' /ve \
  /d "$(win "$WORK/catalog.xml")" /f >/dev/null || exit 1
"$TOOLS/wine-run" "$bin/SteerageCmd.exe" add --class "$calculator" --interface "$icalculator" \
  --served >/dev/null || exit 1
# The sample ledger too: the Automation kinds beyond numbers and strings.
LEDGER='{78878065-3F0B-4076-9F12-1AC2B82C8FFA}'
"$TOOLS/wine-run" "$bin/SteerageCmd.exe" add --class "$LEDGER" \
  --interface '{66A6903B-2ADB-4C6A-B342-1707C597117B}' --served >/dev/null || exit 1
# And the sample tabulator: VARIANTs and arrays.
TABULATOR='{2D7E4A91-C3B8-4F05-9E6A-1B8F0D4C7A23}'
"$TOOLS/wine-run" "$bin/SteerageCmd.exe" add --class "$TABULATOR" \
  --interface '{C52B8E14-7F3A-4D69-B1E0-5A9D3C7E2F48}' --served >/dev/null || exit 1

"$TOOLS/wine-run" "$bin/ExtensionHost.exe" --port "$PORT" "$(win "$bin/Portico.dll")" \
  >"$WORK/host.log" 2>&1 </dev/null &
host_pid=$!
# Another build's host may hold the port: this one counts once it says it serves there.
for _ in $(seq 400); do
  grep -q "serving http://127.0.0.1:$PORT/" "$WORK/host.log" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q "serving http://127.0.0.1:$PORT/" "$WORK/host.log"; then
  echo "the host does not serve on port $PORT:" >&2
  cat "$WORK/host.log" >&2
  exit 1
fi
