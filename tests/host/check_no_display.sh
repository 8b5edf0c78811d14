#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An instance without an editor opens no display connection: each bundle is created, run,
# saved and restored and destroyed by torka-host (JUCE's hosting classes, which open no
# display themselves) under strace, with DISPLAY unset and with DISPLAY naming a display
# where no server runs. Any connection to an X socket or to TCP port 6000 fails the test.
set -euo pipefail

host=$1
shift
command -v strace >/dev/null || { echo "strace is not installed (scripts/lib.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# LeakSanitizer cannot run under strace's ptrace (the sanitizer builds of the deep checks).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A display number with no server behind it.
free=90
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

status=0
for display in unset ":$free"; do
    for given in "$@"; do
        bundle=$(realpath "$given")
        trace=$work/trace
        if [ "$display" = unset ]; then setting=(-u DISPLAY); else setting=(DISPLAY="$display"); fi
        env "${setting[@]}" HOME="$work" strace -f -qq -e trace=connect -o "$trace" "$host" --seconds 0.5 --out "$work" "$bundle" \
            > "$work/log" 2>&1 || { cat "$work/log"; status=1; }
        grep -q "saved again identically" "$work/log" || { echo "FAIL: no state round trip for $bundle"; cat "$work/log"; status=1; }
        if grep -E '\.X11-unix|htons\(6000\)' "$trace"; then
            echo "FAIL: $(basename "$bundle") with DISPLAY $display tried to reach an X server"
            status=1
        else
            echo "ok: $(basename "$bundle") with DISPLAY $display: created, ran, saved, restored, destroyed; no display connection"
        fi
    done
done
exit $status
