#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What TORKA's window costs in a host nobody here wrote: jalv.gtk3 on a private Xvfb and
# a private JACK server (dummy driver), with TORKA's editor and with jalv's generic
# controls for the same plug-in (-g), RUNS starts of each. Prints per start: seconds
# from start until the window is mapped, the process's memory settled 4 s later (MB),
# and its CPU over the next 5 s with the window open and no audio (% of a core).
#   bench/jalv_window.sh LV2_BUNDLE [RUNS]
set -u

bundle=$(cd "$1" && pwd)
runs=${2:-3}
uri=https://hollowoak.audio/plugins/torka
dir=$(mktemp -d)
xvfb= jack= jalv=
cleanup() {
    for pid in $jalv $jack $xvfb; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
# The editor keeps its preset folder in the user's documents: a home of the bench's own.
export HOME=$dir/home
mkdir -p "$HOME"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.02; done
export DISPLAY=:$(head -n 1 "$dir/display")

export JACK_DEFAULT_SERVER=torka-bench-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$dir/jack.log" 2>&1 &
jack=$!
sleep 1.5
export LV2_PATH=$(dirname "$bundle")

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

measure() {
    local start end mapped=-1 rss cpu t0 t1
    start=$(date +%s%N)
    jalv.gtk3 "$@" "$uri" >"$dir/jalv.log" 2>&1 &
    jalv=$!
    for _ in $(seq 2000); do
        if xwininfo -name TORKA 2>/dev/null | grep -q IsViewable; then
            end=$(date +%s%N)
            mapped=$(awk -v d=$((end - start)) 'BEGIN { printf "%.2f", d / 1e9 }')
            break
        fi
        kill -0 $jalv 2>/dev/null || break
        sleep 0.005
    done
    if ! kill -0 $jalv 2>/dev/null; then
        echo "jalv.gtk3 $* ended early:" >&2
        tail -n 5 "$dir/jalv.log" >&2
        jalv=
        return
    fi
    sleep 4
    rss=$(awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$jalv/status")
    t0=$(ticks $jalv)
    sleep 5
    t1=$(ticks $jalv)
    cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * t / hz / 5 }')
    kill $jalv; wait $jalv 2>/dev/null; jalv=
    sleep 1 # let JACK forget the client
    echo "$mapped s  $rss MB  $cpu %"
}

for i in $(seq "$runs"); do
    echo "generic controls (-g): $(measure -g)"
    echo "TORKA's editor:        $(measure)"
done
