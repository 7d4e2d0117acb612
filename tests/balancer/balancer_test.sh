#!/bin/bash
# Two server machines behind a balancer of the test's own (balancer_machines.sh), and the
# client tests in a client machine of their own. Argument: the build folder; the rest goes
# to the test program.
set -u
BUILD="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLS="$here/../../tools"
[ -n "${TEST_PORT:-}" ] || exec "$TOOLS/with-ports" bash "$0" "$@"
P="$TEST_PORT"
WORK="$BUILD/balancer"
. "$here/balancer_machines.sh" || exit 1

export MACHINE=balancer_client
BALANCER_ROOT_CERT="$ROOT_CERT" BALANCER_JOURNALS="$JOURNALS" BALANCER_ACCESS_LOG="$ACCESS_LOG" \
  "$TOOLS/wine-run" "$bin/balancer_tests.exe" "${@:2}"
