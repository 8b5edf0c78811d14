# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A desktop's scale settings on the current X display, for the scale checks:
#   set_up_desktop WORK FACTOR XSETTINGS_DPI XFT_DPI WORKAREA
# FACTOR and XSETTINGS_DPI are served by xsettingsd as Gdk/WindowScalingFactor and
# Xft/DPI, XFT_DPI goes into the X resources, WORKAREA "yes" sets _NET_WORKAREA as a
# window manager would; "-" leaves a value unset. The PIDs it starts are added to the
# caller's array `pids`, for the caller to stop. Says why and returns 1 when it fails.
set_up_desktop() {
    local work=$1 factor=$2 xsettings_dpi=$3 dpi=$4 workarea=$5

    # The server forgets the root window's properties when its last client leaves: one
    # stays connected for the whole case.
    xprop -root -spy _NET_WORKAREA > "$work/spy" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/spy" ] && break; sleep 0.05; done
    [ -s "$work/spy" ] || { echo "xprop did not connect" >&2; return 1; }

    if [ "$workarea" = yes ]; then
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1920,1080 || return 1
    fi
    if [ "$dpi" != - ]; then
        echo "Xft.dpi: $dpi" | xrdb -nocpp -merge || return 1
    fi
    if [ "$factor" != - ] || [ "$xsettings_dpi" != - ]; then
        : > "$work/xsettings"
        [ "$factor" = - ] || printf 'Gdk/WindowScalingFactor %s\n' "$factor" >> "$work/xsettings"
        [ "$xsettings_dpi" = - ] || printf 'Xft/DPI %s\n' "$xsettings_dpi" >> "$work/xsettings"
        xsettingsd -c "$work/xsettings" > "$work/xsettingsd.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do grep -q "Took ownership" "$work/xsettingsd.log" && break; sleep 0.05; done
        grep -q "Took ownership" "$work/xsettingsd.log" || { echo "xsettingsd did not start:" >&2; cat "$work/xsettingsd.log" >&2; return 1; }
    fi
}
