#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qtractor, a CLAP host nobody here wrote, opens TORKA's editor as a user does: a session
# with one audio track carrying TORKA.clap, Qtractor's "open the plug-in's editor" option
# on, and TORKA's entry in the track's plug-in list double-clicked. The editor's window
# must come up at its size, painted, with Qtractor still running; its picture is saved.
# Runs on an Xvfb display and a JACK dummy server of its own, and stops only those and
# its Qtractor. Needs qtractor, jackd2, xdotool and imagemagick.
#   qtractor_editor.sh TORKA.clap SCREENSHOT.png
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
    [ $# = 2 ] || { echo "usage: $0 TORKA.clap SCREENSHOT.png" >&2; exit 2; }
    exec "$here/../support/with-xvfb.sh" "$0" --on-display "$(realpath "$1")" "$(realpath -m "$2")"
fi
clap=$2 shot=$3
for tool in qtractor jackd xdotool import convert; do
    command -v $tool > /dev/null || { echo "$tool is not installed"; exit 1; }
done

work=$(mktemp -d)
export HOME=$work/home JACK_DEFAULT_SERVER=torka-qtractor-$$
jackd_pid='' qtractor_pid=''
finish() {
    # Killed outright: Qtractor 0.9.31 stopped by SIGTERM after it opened a plug-in's window
    # crashes in its own widget teardown (the LV2 too, whose window never showed).
    [ -n "$qtractor_pid" ] && { kill -9 "$qtractor_pid"; wait "$qtractor_pid"; } 2> /dev/null
    [ -n "$jackd_pid" ] && { kill "$jackd_pid"; wait "$jackd_pid"; } 2> /dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    echo "windows:"; for w in $(xdotool search --name . 2> /dev/null); do xprop -id "$w" WM_NAME; done
    import -window root "${shot%.png}-failed.png" 2> /dev/null && echo "the screen as it was: ${shot%.png}-failed.png"
    echo "Qtractor's output and messages:"; cat "$work/qtractor.log" "$work/messages.log" 2> /dev/null
    exit 1
}

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 & jackd_pid=$!
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || { cat "$work/jackd.log"; echo "FAIL: the JACK dummy server did not start"; exit 1; }

# Qtractor finds CLAP plug-ins in the folders it is told; this one holds TORKA only.
mkdir -p "$work/clap" "$work/session" "$HOME/.config/rncbc.org"
cp "$clap" "$work/clap/"
cat > "$HOME/.config/rncbc.org/Qtractor.conf" << EOF
[Plugins]
ClapPaths=$work/clap
OpenEditor=true

[AutoSave]
Enabled=false

[Options]
Logging\MessagesLog=true
Logging\MessagesLogPath=$work/messages.log
EOF
cat > "$work/session/torka.qtr" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session name="torka" version="0.9.31">
 <properties>
  <directory>$work/session</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <tracks>
  <track name="Mix" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>
    <plugin type="CLAP">
     <filename>$work/clap/$(basename "$clap")</filename>
     <index>0</index>
     <label>audio.hollowoak.torka</label>
     <activated>1</activated>
     <configs/>
     <params/>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF

qtractor "$work/session/torka.qtr" > "$work/qtractor.log" 2>&1 & qtractor_pid=$!

# By WM_NAME (a regex), not the title: Qt leaves out " — Qtractor", and the main window
# has the session file's path.
window() { xdotool search --name "$1" 2> /dev/null | head -n 1; }

# Qtractor says what it could not start (on machines without an ALSA sequencer, its MIDI
# engine) in a dialog: answer each, as a user would, until the session's window shows.
# Then double-click TORKA's entry, found by its green "active" light in the track list.
editor='' clicked=0
for _ in $(seq 120); do
    kill -0 "$qtractor_pid" 2> /dev/null || fail "Qtractor exited"
    editor=$(window '^TORKA - Mix$')
    [ -n "$editor" ] && break
    dialog=$(window '^(Error|Warning|Information)$')
    if [ -n "$dialog" ]; then
        xdotool windowfocus "$dialog" 2> /dev/null
        xdotool key Return
    elif main=$(window '/torka\.qtr') && [ -n "$main" ] && [ $clicked -lt 3 ]; then
        sleep 1
        import -window "$main" "$work/main.png"
        # The light is the only saturated, not pure, green in the track list's columns.
        light=$(convert "$work/main.png" -crop 260x600+0+0 txt:- | sed -n '2,$p' |
            sed -E 's/^([0-9]+),([0-9]+): \(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3 \4 \5/' |
            awk '$4 > 200 && $3 >= 5 && $5 >= 25 && $3 < 120 && $5 < 120 { x += $1; y += $2; n++ }
                 END { if (n > 4) printf "%d %d\n", x / n, y / n }')
        if [ -n "$light" ]; then
            read -r x y <<< "$light"
            xdotool mousemove --window "$main" $((x + 30)) "$y" click --repeat 2 --delay 80 1
            clicked=$((clicked + 1))
            xdotool mousemove 0 0 # away, so no control shows its hover readout
        fi
    fi
    sleep 0.5
done
[ -n "$editor" ] || fail "no TORKA editor window after 60 s (double-clicks: $clicked)"
echo "ok: Qtractor opened TORKA's editor in its window \"$(xdotool getwindowname "$editor")\""

sleep 2 # its first pictures
kill -0 "$qtractor_pid" 2> /dev/null || fail "Qtractor exited with the editor open"
geometry=$(xdotool getwindowgeometry "$editor" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 793x520 ] || fail "the editor's window is $geometry, not 793x520"
echo "ok: the window is 793 x 520"
import -window "$editor" "$shot" || fail "no screenshot"
# TORKA's dark panel with its bright art: not blank, not a flat colour.
read -r mean spread <<< "$(convert "$shot" -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info:)"
awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.03 && m < 0.5 && s > 0.05) }' ||
    fail "the editor looks unpainted (mean grey $mean, spread $spread)"
echo "ok: the editor is painted (mean grey $mean, spread $spread): $shot"
[ -s "$work/messages.log" ] || fail "Qtractor wrote no messages log"
if grep -i 'clap.*\(error\|could not\|failed\)' "$work/messages.log"; then
    fail "Qtractor reported the lines above about the plug-in"
fi
echo "ok: Qtractor's messages say nothing against the plug-in"

