#!/bin/bash
# Installs what a fresh Debian 12 machine lacks for the build; does nothing when all is present.
set -euo pipefail

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools wine wine32:i386 libwine-dev \
         googletest cmake make clang-format xvfb imagemagick xdotool x11-apps wrk \
         gsoap libgsoap-dev g++ curl python3-zeep nginx openssl; do
  have "$p" || need_pkgs+=("$p")
done
# Any node with its npm will do (this machine may carry one of its own); else Debian's.
command -v node >/dev/null && command -v npm >/dev/null || need_pkgs+=(nodejs npm)

# The interop tests' node-soap, as tests/interop/package-lock.json pins it; never fetched
# at test time.
interop="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/interop" && pwd)"
node_clients() {
  local installed="$interop/node_modules/.package-lock.json"
  if [ ! -f "$installed" ] || [ "$interop/package-lock.json" -nt "$installed" ]; then
    echo "setup: installing the interop tests' node packages"
    (cd "$interop" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#need_pkgs[@]} -eq 0 ]; then
  node_clients
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing: ${need_pkgs[*]}" >&2
  echo "setup: as root, run:" >&2
  echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${need_pkgs[*]}" >&2
  exit 1
fi

echo "setup: installing ${need_pkgs[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${need_pkgs[@]}"
node_clients
