#!/bin/bash
# The demo: Bench builds the sample SOAP request in a machine of its own and saves the
# HTTP request text where the registry says; then the text is shown.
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
