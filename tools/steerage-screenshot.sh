#!/bin/bash
# Takes a picture of Steerage's main dialog under a private X display.
#   tools/steerage-screenshot.sh [build] [out.png] [keys...]
# The keys (xdotool names, e.g. Down Down Right) are typed into the dialog first; the
# object tree has the focus when it opens. The prefix "screenshot" gets the catalog, the
# encoder and the surrogate registered and an empty catalog file of its own.
set -eu
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
out="${2:-$build/steerage.png}"
shift 2 || shift $#
export PREFIX_ROOT="$build/prefixes" MACHINE=screenshot
run() { "$here/wine-run" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

for dll in Tallbook Quillery Callward; do
  if [ -f "$build/bin/$dll.dll" ]; then run regsvr32 /s "$(winpath "$build/bin/$dll.dll")"; fi
done
# The dialog only reads where the surrogate is registered; without a built one, say where it
# will be.
if [ ! -f "$build/bin/Callward.dll" ]; then
  run reg add 'HKCR\CLSID\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\InprocServer32' /ve \
    /d "$(winpath "$build/bin/Callward.dll")" /f >/dev/null
fi
catalog="$build/screenshot-catalog.xml"
[ -f "$catalog" ] || echo '<Catalog/>' > "$catalog"
run reg add 'HKLM\Software\Quenby\SOAP\CatalogFile' /ve /d "$(winpath "$catalog")" /f >/dev/null

display=""
for n in $(seq 150 190); do
  if [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  run taskkill /f /im Steerage.exe >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1
run "$build/bin/Steerage.exe" &
app=$!
win=""
for _ in $(seq 100); do
  win="$(xdotool search --name 'SOAP Object Configuration Utility' 2>/dev/null | head -1)" && [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "steerage-screenshot: the dialog did not open" >&2; exit 1; }
sleep 1
for key in "$@"; do
  xdotool key --window "$win" "$key"
  sleep 0.5
done
sleep 1
import -window root "$out"
echo "$out"
