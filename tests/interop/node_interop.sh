#!/bin/bash
# node-soap against the served calculator: the SOAP stack makes its client from the WSDL URL
# that Portico serves. The package comes from tools/setup.sh, pinned by package-lock.json.
# Argument: the build folder.
set -u
BUILD="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLS="$here/../../tools"
MACHINE=interop_node
# A port of its own, from tools/with-ports (run by hand, the script asks for one itself).
[ -n "${TEST_PORT:-}" ] || exec "$TOOLS/with-ports" bash "$0" "$@"
PORT="$TEST_PORT"
WORK="$BUILD/interop/node"
if [ ! -f "$here/node_modules/soap/package.json" ]; then
  echo "node-soap is not installed: run tools/setup.sh" >&2
  exit 1
fi
rm -rf "$WORK"
. "$here/serve_calculator.sh"

unserved='{81EB189A-E5D1-40F2-BE24-207562E0B37B}'  # the sample greeter
node "$here/node_client.js" "$ENDPOINT?wsdl&class=$CALCULATOR" "$ENDPOINT?class=$unserved" \
  "$ENDPOINT?wsdl&class=$LEDGER" "$ENDPOINT?wsdl&class=$TABULATOR"
