#!/bin/bash
# zeep (Debian's python3-zeep) against the served calculator: the SOAP stack makes its client
# from the WSDL URL that Portico serves. Argument: the build folder.
set -u
BUILD="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLS="$here/../../tools"
MACHINE=interop_zeep
# A port of its own, from tools/with-ports (run by hand, the script asks for one itself).
[ -n "${TEST_PORT:-}" ] || exec "$TOOLS/with-ports" bash "$0" "$@"
PORT="$TEST_PORT"
WORK="$BUILD/interop/zeep"
# Debian's interpreter, which holds Debian's package (another python3 may come first).
python=/usr/bin/python3
if ! "$python" -c 'import zeep' 2>/dev/null; then
  echo "zeep is not installed: run tools/setup.sh" >&2
  exit 1
fi
rm -rf "$WORK"
. "$here/serve_calculator.sh"

unserved='{81EB189A-E5D1-40F2-BE24-207562E0B37B}'  # the sample greeter
"$python" "$here/zeep_client.py" "$ENDPOINT?wsdl&class=$CALCULATOR" "$ENDPOINT?class=$unserved" \
  "$ENDPOINT?wsdl&class=$TABULATOR"
