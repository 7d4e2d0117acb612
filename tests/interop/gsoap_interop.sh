#!/bin/bash
# gSOAP against the served calculator: wsdl2h and soapcpp2 make a proxy from the WSDL that
# Portico serves, g++ builds the client natively, and it calls the server under Wine.
# Argument: the build folder.
set -u
BUILD="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLS="$here/../../tools"
MACHINE=interop_gsoap
# A port of its own, from tools/with-ports (run by hand, the script asks for one itself).
[ -n "${TEST_PORT:-}" ] || exec "$TOOLS/with-ports" bash "$0" "$@"
PORT="$TEST_PORT"
WORK="$BUILD/interop/gsoap"
rm -rf "$WORK"
. "$here/serve_calculator.sh"

unserved='{81EB189A-E5D1-40F2-BE24-207562E0B37B}'  # the sample greeter
cd "$WORK" || exit 1
# The offline copy is the served document (the console ends its lines with CR LF).
curl -g -sf -o served.wsdl "$ENDPOINT?wsdl&class=$CALCULATOR" || { echo "no served WSDL"; exit 1; }
"$TOOLS/wine-run" "$BUILD/bin/SteerageCmd.exe" wsdl --class "$CALCULATOR" \
  --interface "$ICALCULATOR" --url "$ENDPOINT" | tr -d '\r' >offline.wsdl
cmp served.wsdl offline.wsdl || { echo "SteerageCmd wsdl differs from the served WSDL"; exit 1; }
wsdl2h -o calculator.h "$ENDPOINT?wsdl&class=$CALCULATOR" >wsdl2h.log 2>&1 ||
  { cat wsdl2h.log; exit 1; }
soapcpp2 -j -C -x -I/usr/share/gsoap/import calculator.h >soapcpp2.log 2>&1 ||
  { cat soapcpp2.log; exit 1; }
g++ -I. -o gsoap_client "$here/gsoap_client.cpp" soapC.cpp soapICalculatorBindingProxy.cpp \
  -lgsoap++ || exit 1
./gsoap_client "$ENDPOINT?class=$unserved"
client=$?
[ "$client" -eq 0 ] || exit "$client"

# The sample ledger, from its WSDL alone: decimals, 64-bit and 8-bit integers, booleans, a
# base interface's method and a property's two operations.
mkdir -p "$WORK/ledger" && cd "$WORK/ledger" || exit 1
wsdl2h -o ledger.h "$ENDPOINT?wsdl&class=$LEDGER" >wsdl2h.log 2>&1 || { cat wsdl2h.log; exit 1; }
soapcpp2 -j -C -x -I/usr/share/gsoap/import ledger.h >soapcpp2.log 2>&1 ||
  { cat soapcpp2.log; exit 1; }
g++ -I. -o gsoap_ledger_client "$here/gsoap_ledger_client.cpp" soapC.cpp \
  soapILedgerBindingProxy.cpp -lgsoap++ || exit 1
./gsoap_ledger_client
