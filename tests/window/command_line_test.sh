#!/bin/bash
# The game's command line refused before a window is needed: a file whose
# name begins with "-", given without "--" before it, is named as a file,
# with the way to give it; a plain unknown option stays Qt's own message.
set -u
kvirlan=$1
status=0
runtime=$(mktemp -d) # a runtime folder of 0700, of which Qt says nothing
trap 'rm -rf "$runtime"' EXIT
fail() { echo "FAIL: $*"; status=1; }

check() { # expected status, expected stderr, arguments...
    local want_status=$1 want_err=$2
    shift 2
    local err got
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
        timeout 20 "$kvirlan" "$@" 2>&1 >/dev/null)
    got=$?
    [ "$got" = "$want_status" ] || fail "kvirlan $*: exit status $got, not $want_status"
    [ "$err" = "$want_err" ] || fail "kvirlan $*: said [$err], not [$want_err]"
}

check 1 'kvirlan: -starts-with-dash.prg is no option; a file whose name begins with "-" is named after "--": kvirlan -- -starts-with-dash.prg' \
    -starts-with-dash.prg
check 1 'kvirlan: -a/b.prg is no option; a file whose name begins with "-" is named after "--": kvirlan -- -a/b.prg' \
    ok.prg -a/b.prg
check 1 "kvirlan: Unknown option 'x'." -x
exit $status
