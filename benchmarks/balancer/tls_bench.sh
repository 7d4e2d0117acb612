#!/bin/bash
# Intercepted Add over TLS beside plain HTTP, through the balancer test's set-up (two server
# machines behind nginx with TLS at nginx). Argument: the build folder.
set -u
BUILD="$(cd "${1:-build}" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLS="$here/../../tools"
[ -n "${TEST_PORT:-}" ] || exec "$TOOLS/with-ports" bash "$0" "$@"
P="$TEST_PORT"
WORK="$BUILD/balancer_bench"
. "$here/../../tests/balancer/balancer_machines.sh" || exit 1
export MACHINE=bench_tls
BALANCER_ROOT_CERT="$ROOT_CERT" "$TOOLS/wine-run" "$bin/tls_bench.exe"
