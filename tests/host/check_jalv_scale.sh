#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# jalv.gtk3 gives the LV2's editor no scale. Under a scaled GTK (GDK_SCALE, or a GNOME
# desktop's XSETTINGS) it lays the window out in GTK's units, larger than pixels; the
# editor takes the desktop's scale and must fill the space jalv gives it, neither at 1
# in a corner nor in a window twice too large. Each case runs jalv on a display of its
# own (xsettingsd and xrdb set the desktop up) and a JACK server of the script's own,
# and measures jalv's space for the editor and the editor's window in it.
#   check_jalv_scale.sh TORKA.lv2 URI
set -u

bundle=$(cd "$1" && pwd)
uri=$2
source "$(dirname "$0")/../support/desktop-settings.sh"
for tool in jalv.gtk3 jackd Xvfb xsettingsd xrdb xprop xwininfo; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/lib.sh installs it)"; exit 77; }
done
# With AddressSanitizer's runtime preloaded (a sanitizer build) jalv.gtk3 hangs before it
# loads any plug-in, even for --help.
if [ -n "${LD_PRELOAD:-}" ]; then
    timeout 20 jalv.gtk3 --help > /dev/null 2>&1
    [ $? != 124 ] || { echo "jalv.gtk3 does not start with LD_PRELOAD=$LD_PRELOAD: not run"; exit 77; }
fi

work=$(mktemp -d)
pids=()
stop() { # stops what this script started, by PID, newest first
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
    done
    pids=()
}
trap 'stop; kill "$jack" 2>/dev/null && wait "$jack" 2>/dev/null; rm -rf "$work"' EXIT
# The editor keeps its preset folder in the user's documents: a home of the test's own.
export HOME=$work/home
mkdir -p "$HOME"

export JACK_DEFAULT_SERVER=torka-jalv-scale-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
jack=$!
export LV2_PATH=$(dirname "$bundle")

# One case: FACTOR XSETTINGS_DPI XFT_DPI GDK_SCALE ("-" for unset); prints
# "SPACE EDITOR X Y": jalv's space for the editor, the editor's window and its place.
# It runs in a subshell of its own, which stops what it started however it ends.
run_case() {
    local status=0
    one_case "$@" || status=$?
    stop
    return $status
}
one_case() {
    local factor=$1 xsettings_dpi=$2 dpi=$3 gdk_scale=$4 display top last="" steady=0 found=""
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.02; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$(head -n 1 "$work/display")

    set_up_desktop "$work" "$factor" "$xsettings_dpi" "$dpi" no || return 1

    (
        if [ "$gdk_scale" = - ]; then unset GDK_SCALE; else export GDK_SCALE=$gdk_scale; fi
        exec jalv.gtk3 "$uri"
    ) > "$work/jalv.log" 2>&1 &
    pids+=($!)
    local jalv=$!

    # jalv's window, the space inside it that holds the plug-in, and the editor's window in
    # that: the first three windows of a size that matters, top down. Wait until they hold still.
    for _ in $(seq 300); do
        sleep 0.1
        kill -0 "$jalv" 2>/dev/null || { echo "jalv ended:" >&2; tail -n 5 "$work/jalv.log" >&2; return 1; }
        top=$(xwininfo -root -tree 2>/dev/null | awk '/"TORKA": \("jalv.gtk3"/ { print $1; exit }')
        [ -n "$top" ] || continue
        found=$(xwininfo -tree -id "$top" 2>/dev/null | awk '
            match($0, /[0-9]+x[0-9]+[+-][0-9-]+[+-][0-9-]+/) {
                split(substr($0, RSTART, RLENGTH), g, /[x+]/)
                if (g[1] >= 200 && g[2] >= 100) { n++; size[n] = g[1] "x" g[2]; at[n] = g[3] " " g[4] }
            }
            END { if (n >= 3) print size[2], size[3], at[3] }')
        if [ -n "$found" ] && [ "$found" = "$last" ]; then
            steady=$((steady + 1))
            [ $steady -ge 10 ] && break
        else
            steady=0
        fi
        last=$found
    done
    [ -n "$found" ] || { echo "no editor in jalv's window" >&2; xwininfo -root -tree >&2; return 1; }
    if [ -n "${TORKA_TEST_OUTPUT:-}" ] && command -v import > /dev/null; then
        mkdir -p "$TORKA_TEST_OUTPUT"
        import -window "$top" "$TORKA_TEST_OUTPUT/jalv-scale-${factor}-${xsettings_dpi}-${dpi}-${gdk_scale}.png" 2>/dev/null
    fi
    echo "$found"
}

status=0
# XSETTINGS Gdk/WindowScalingFactor and Xft/DPI, the Xft.dpi resource, GDK_SCALE, and the
# editor's size in pixels, which is also the space jalv must give it.
while read -r factor xsettings_dpi dpi gdk_scale expected; do
    result=$(run_case "$factor" "$xsettings_dpi" "$dpi" "$gdk_scale") || { echo "FAIL: the case did not run"; status=1; continue; }
    read -r space editor x y <<< "$result"
    verdict=ok
    [ "$editor" = "$expected" ] && [ "$space" = "$expected" ] && [ "$x $y" = "0 0" ] || { verdict=FAIL; status=1; }
    echo "$verdict: factor $factor, Xft/DPI $xsettings_dpi, Xft.dpi $dpi, GDK_SCALE $gdk_scale: the editor $editor at $x,$y in a space of $space (both should be $expected)"
done <<'CASES'
- - - - 793x520
- - - 2 1586x1040
2 196608 - - 1586x1040
2 196608 192 - 1586x1040
- - 144 - 1190x780
CASES
exit $status
