#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs torka_editor_bench on a private Xvfb twice: as on a desktop, with an XSETTINGS
# manager publishing a theme (every desktop environment runs one), and on a bare X server
# with none, where JUCE asks gsettings for the theme while its desktop starts.
#   bench/editor_bench.sh BENCH BUNDLE [SCALE]
set -u

if [ "${1:-}" = --desktop ]; then
    shift
    work=$(mktemp -d)
    printf 'Net/ThemeName "Adwaita"\n' > "$work/xsettings"
    xsettingsd -c "$work/xsettings" > "$work/log" 2>&1 &
    daemon=$!
    trap 'kill $daemon 2>/dev/null; wait $daemon 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do
        grep -q "Took ownership" "$work/log" && break
        sleep 0.05
    done
    grep -q "Took ownership" "$work/log" || { echo "xsettingsd did not start" >&2; cat "$work/log" >&2; exit 1; }
    "$@"
    exit $?
fi

[ $# -ge 2 ] || { echo "usage: $0 BENCH BUNDLE [SCALE]" >&2; exit 2; }
# The editor keeps its preset folder in the user's documents: a home of the bench's own.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
xvfb="$(cd "$(dirname "$0")/.." && pwd)/tests/support/with-xvfb.sh"
echo "-- as on a desktop (XSETTINGS served)"
"$xvfb" "$0" --desktop "$@" || exit 1
echo "-- on a bare X server (no XSETTINGS)"
"$xvfb" "$@"
