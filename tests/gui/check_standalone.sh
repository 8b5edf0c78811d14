#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Standalone app starts on an X display (run under with-xvfb.sh), opens its TORKA
# window holding the 793 x 520 editor, stays up, and reports no fault.
set -u

app=$1
home=$(mktemp -d)
log=$home/log
trap 'rm -rf "$home"' EXIT

HOME=$home "$app" >"$log" 2>&1 &
pid=$!

# The window appears small, then takes the editor's size.
window="" width=0 height=0
for _ in $(seq 150); do
    sleep 0.1
    kill -0 $pid 2>/dev/null || { echo "FAIL: the app exited"; cat "$log"; exit 1; }
    window=$(xwininfo -root -tree 2>/dev/null | grep '"TORKA"' | head -n 1)
    size=$(echo "$window" | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr -d '+')
    width=${size%x*} height=${size#*x}
    [ -n "$size" ] && [ "$width" -ge 793 ] && [ "$height" -ge 520 ] && break
done

sleep 1
alive=0
kill -0 $pid 2>/dev/null && alive=1
kill $pid 2>/dev/null
wait $pid 2>/dev/null

echo "window: ${window:-none}"
[ -n "$window" ] || { echo "FAIL: no TORKA window"; cat "$log"; exit 1; }
[ $alive = 1 ] || { echo "FAIL: the app did not stay up"; cat "$log"; exit 1; }

echo "size: ${width} x ${height}"
[ "${width:-0}" -ge 793 ] && [ "${height:-0}" -ge 520 ] || { echo "FAIL: the window is smaller than the editor"; exit 1; }

# What the app and the libraries inside it print when something went wrong in them:
# JUCE's assertions and leak detector, an uncaught exception, a sanitizer's report, an X
# error. Audio back-ends (ALSA, JACK, PipeWire) print their own complaints about missing
# devices and servers, words like "error" included; those are the machine's, not ours.
if grep -E 'JUCE Assertion failure|Leaked objects detected|terminate called|Sanitizer|runtime error:|X Error of failed request|fatal IO error' "$log"; then
    echo "FAIL: the app reported a fault"
    exit 1
fi
echo "Standalone OK"
