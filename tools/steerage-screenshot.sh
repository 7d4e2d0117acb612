#!/bin/bash
# Takes a picture of Steerage's main dialog under a private X display.
#   tools/steerage-screenshot.sh [build] [out.png] [keys...]
# The keys (xdotool names, e.g. Down Down Right) are typed into the dialog first; the
# object tree has the focus when it opens. After each key the picture waits until the
# progress window of a search has gone. The prefix "screenshot" gets the catalog, the
# encoder, the surrogate and the sample objects registered, and nothing else: registration
# makes the catalog.
set -eu
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
out="${2:-$build/steerage.png}"
shift 2 || shift $#
export PREFIX_ROOT="$build/prefixes" MACHINE=screenshot
run() { "$here/wine-run" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

for dll in Tallbook Quillery Callward SampleObjects; do
  if [ -f "$build/bin/$dll.dll" ]; then run regsvr32 /s "$(winpath "$build/bin/$dll.dll")"; fi
done
# The dialog only reads where the surrogate is registered; without a built one, say where it
# will be.
if [ ! -f "$build/bin/Callward.dll" ]; then
  run reg add 'HKCR\CLSID\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\InprocServer32' /ve \
    /d "$(winpath "$build/bin/Callward.dll")" /f >/dev/null
fi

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
  WINEPREFIX="$PREFIX_ROOT/$MACHINE" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
# The dialog alone on the screen: a search's progress window has closed.
settle() {
  for _ in $(seq 300); do
    [ "$(xdotool search --onlyvisible --class steerage.exe 2>/dev/null | wc -l)" -le 1 ] && break
    sleep 0.2
  done
  sleep 0.5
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
  settle
done
import -window root "$out"
echo "$out"
