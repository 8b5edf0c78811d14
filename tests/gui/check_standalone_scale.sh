#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Standalone's window follows the desktop's scale on X: GNOME's XSETTINGS value
# Gdk/WindowScalingFactor (which JUCE reads once a window manager has set _NET_WORKAREA),
# or else the Xft.dpi resource that other desktops set (96 dpi = 1, not rounded). Each
# case runs the app on a display of its own, served by xsettingsd and set up with xrdb
# and xprop, and measures the window against the one at scale 1.
#   check_standalone_scale.sh APP
set -u

app=$1
here=$(cd "$(dirname "$0")" && pwd)

# One case, already on its own display: APP --case XSETTINGS_SCALE XFT_DPI WORKAREA
# ("-" for a value that is not set); prints "size WIDTHxHEIGHT".
if [ "${2:-}" = --case ]; then
    xsettings=$3 dpi=$4 workarea=$5
    work=$(mktemp -d)
    pids=()
    cleanup() {
        for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
        rm -rf "$work"
    }
    trap cleanup EXIT

    # The server forgets the root window's properties when its last client leaves: one
    # stays connected for the whole case.
    xprop -root -spy _NET_WORKAREA > "$work/spy" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/spy" ] && break
        sleep 0.05
    done
    [ -s "$work/spy" ] || { echo "xprop did not connect"; exit 1; }

    if [ "$workarea" = yes ]; then
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1920,1080 || exit 1
    fi
    if [ "$dpi" != - ]; then
        echo "Xft.dpi: $dpi" | xrdb -nocpp -merge || exit 1
    fi
    if [ "$xsettings" != - ]; then
        printf 'Gdk/WindowScalingFactor %s\n' "$xsettings" > "$work/xsettings"
        xsettingsd -c "$work/xsettings" > "$work/xsettingsd.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do
            grep -q "Took ownership" "$work/xsettingsd.log" && break
            sleep 0.05
        done
        grep -q "Took ownership" "$work/xsettingsd.log" || { echo "xsettingsd did not start"; cat "$work/xsettingsd.log"; exit 1; }
    fi

    HOME=$work "$app" > "$work/log" 2>&1 &
    app_pid=$!
    pids=("$app_pid" "${pids[@]}")

    # The window appears small, then takes the editor's size: wait until it holds still.
    last="" steady=0 size=""
    for _ in $(seq 200); do
        sleep 0.1
        kill -0 "$app_pid" 2>/dev/null || { echo "the app exited"; cat "$work/log"; exit 1; }
        size=$(xwininfo -root -tree 2>/dev/null | grep '"TORKA"' | head -n 1 | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr -d '+')
        if [ -n "$size" ] && [ "$size" = "$last" ] && [ "${size%x*}" -ge 300 ]; then
            steady=$((steady + 1))
            [ $steady -ge 10 ] && break
        else
            steady=0
        fi
        last=$size
    done
    [ -n "$size" ] || { echo "no TORKA window"; cat "$work/log"; exit 1; }
    echo "size $size"
    exit 0
fi

run_case() {
    "$here/../support/with-xvfb.sh" "$0" "$app" --case "$@" | sed -n 's/^size //p'
}

base=$(run_case - - yes)
[ -n "$base" ] || { echo "FAIL: no window at scale 1"; "$here/../support/with-xvfb.sh" "$0" "$app" --case - - yes; exit 1; }
echo "scale 1 (nothing set): $base"

status=0
# XSETTINGS scale, Xft.dpi, _NET_WORKAREA set, the scale the window must show.
while read -r xsettings dpi workarea scale; do
    size=$(run_case "$xsettings" "$dpi" "$workarea")
    verdict=$(awk -v base="$base" -v size="$size" -v s="$scale" 'BEGIN {
        split(base, b, "x"); split(size, g, "x");
        w = b[1] * s; h = b[2] * s;
        ok = (g[1] - w <= 2 && w - g[1] <= 2 && g[2] - h <= 2 && h - g[2] <= 2);
        printf "%s (expected about %.0fx%.0f)", ok ? "ok" : "FAIL", w, h }')
    echo "XSETTINGS scale $xsettings, Xft.dpi $dpi, work area $workarea: ${size:-no window} at scale $scale: $verdict"
    case $verdict in ok*) ;; *) status=1 ;; esac
done <<'CASES'
2 - yes 2
- 144 no 1.5
- 192 yes 2
1 192 yes 1
2 144 yes 2
CASES
exit $status
