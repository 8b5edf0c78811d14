#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Standalone's window follows the desktop's scale on X, by one rule: the larger of
# GTK's window factor (GDK_SCALE over the XSETTINGS value Gdk/WindowScalingFactor) and the
# font dpi over 96 (XSETTINGS Xft/DPI over the Xft.dpi resource), unrounded. Each case runs
# the app on a display of its own, served by xsettingsd and set up with xrdb and xprop,
# and measures the window against the one at scale 1; at scale 2 a knob must be drawn
# from pictures at that scale (crisp), not enlarged from the ones at 1.
#   check_standalone_scale.sh APP
set -u

app=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/desktop-settings.sh"

# One case, already on its own display:
#   APP --case FACTOR XSETTINGS_DPI XFT_DPI WORKAREA GDK_SCALE SHOT
# ("-" for a value that is not set); prints "size WIDTHxHEIGHT", and keeps a picture of
# the window in SHOT unless that is "-".
if [ "${2:-}" = --case ]; then
    factor=$3 xsettings_dpi=$4 dpi=$5 workarea=$6 gdk_scale=$7 shot=$8
    work=$(mktemp -d)
    pids=()
    cleanup() {
        for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
        rm -rf "$work"
    }
    trap cleanup EXIT

    set_up_desktop "$work" "$factor" "$xsettings_dpi" "$dpi" "$workarea" || exit 1

    if [ "$gdk_scale" = - ]; then unset GDK_SCALE; else export GDK_SCALE=$gdk_scale; fi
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
    if [ "$shot" != - ]; then
        window=$(xwininfo -root -tree | grep '"TORKA"' | head -n 1 | awk '{ print $1 }')
        import -window "$window" "$shot" || { echo "no picture of the window"; exit 1; }
    fi
    echo "size $size"
    exit 0
fi

run_case() {
    # A screen that holds the window whole at 2.
    XVFB_ARGS="-screen 0 2560x1600x24" "$here/../support/with-xvfb.sh" "$0" "$app" --case "$@" | sed -n 's/^size //p'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

base=$(run_case - - - yes - "$work/scale1.png")
[ -n "$base" ] || { echo "FAIL: no window at scale 1"; "$here/../support/with-xvfb.sh" "$0" "$app" --case - - - yes - -; exit 1; }
echo "scale 1 (nothing set): $base"

status=0
# XSETTINGS Gdk/WindowScalingFactor and Xft/DPI, the Xft.dpi resource, _NET_WORKAREA set,
# GDK_SCALE, the scale the window must show.
while read -r factor xsettings_dpi dpi workarea gdk_scale scale; do
    shot=-
    [ "$factor $xsettings_dpi $dpi $workarea $gdk_scale" = "2 196608 - no -" ] && shot=$work/scale2.png
    size=$(run_case "$factor" "$xsettings_dpi" "$dpi" "$workarea" "$gdk_scale" "$shot")
    verdict=$(awk -v base="$base" -v size="$size" -v s="$scale" 'BEGIN {
        split(base, b, "x"); split(size, g, "x");
        w = b[1] * s; h = b[2] * s;
        ok = (g[1] - w <= 2 && w - g[1] <= 2 && g[2] - h <= 2 && h - g[2] <= 2);
        printf "%s (expected about %.0fx%.0f)", ok ? "ok" : "FAIL", w, h }')
    echo "factor $factor, Xft/DPI $xsettings_dpi, Xft.dpi $dpi, work area $workarea, GDK_SCALE $gdk_scale: ${size:-no window} at scale $scale: $verdict"
    case $verdict in ok*) ;; *) status=1 ;; esac
done <<'CASES'
2 - - yes - 2
2 196608 - no - 2
2 196608 192 no - 2
2 196608 - yes - 2
- - 144 no - 1.5
1 - 144 yes - 1.5
- - 192 yes - 2
1 - 192 yes - 2
2 - 144 yes - 2
1 122880 - yes - 1.25
- - - yes 2 2
- - - no 2 2
CASES

# Crisp at 2: the Weight knob at 2 holds detail that the knob at 1, enlarged, lacks. The
# editor sits under the app's own bar, inside a border of 1; everything scales with it
# (the picture at 2 may be cut off at the screen's bottom).
crop() { # SCALE: the knob's square, in the picture's pixels
    local top=$(( ${base#*x} - 521 ))
    echo "$(( 95 * $1 ))x$(( 95 * $1 ))+$(( 141 * $1 ))+$(( (top + 339) * $1 ))"
}
if [ -s "$work/scale2.png" ] && [ -s "$work/scale1.png" ]; then
    # What a picture loses when halved and enlarged again: what only its own pixels hold.
    detail() {
        convert "$1" -resize 50% -resize 200% "$1.again.png"
        compare -metric MAE "$1" "$1.again.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
    }
    convert "$work/scale2.png" -crop "$(crop 2)" +repage "$work/knob2.png"
    convert "$work/scale1.png" -crop "$(crop 1)" +repage -resize 200% "$work/knob1.png"
    sharp=$(detail "$work/knob2.png") enlarged=$(detail "$work/knob1.png")
    verdict=$(awk -v a="$sharp" -v b="$enlarged" 'BEGIN { printf "%s (%.4f against %.4f enlarged)", (b > 0 && a / b >= 1.5) ? "ok" : "FAIL", a, b }')
    echo "the Weight knob at 2 is crisp: $verdict"
    case $verdict in ok*) ;; *) status=1 ;; esac
    if [ -n "${TORKA_TEST_OUTPUT:-}" ]; then
        mkdir -p "$TORKA_TEST_OUTPUT" && cp "$work/scale2.png" "$TORKA_TEST_OUTPUT/standalone-gnome-scale2.png"
    fi
else
    echo "FAIL: no picture of the window at 1 and at 2"
    status=1
fi
exit $status
