#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qtractor's plug-in scanner, a CLAP host's own code, reads the built TORKA.clap in a
# process of its own: it must find TORKA with stereo audio in and out, its eight
# parameters and its editor. The scanner answers one line per plug-in:
#   CLAP|NAME|AUDIO_INS:AUDIO_OUTS|MIDI_INS:MIDI_OUTS|CONTROL_INS:CONTROL_OUTS|FLAGS|FILE|INDEX|ID
#   check_qtractor_scan.sh TORKA.clap
set -euo pipefail
clap=$(realpath "$1")
scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2> /dev/null | head -n 1 || true)
[ -x "$scanner" ] || { echo "Qtractor's plug-in scanner is not installed (scripts/lib.sh installs qtractor)"; exit 77; }

line=$(echo "CLAP:$clap" | timeout 60 "$scanner" | grep '^CLAP|' || true)
echo "qtractor_plugin_scan: $line"
IFS='|' read -r type name audio midi controls flags file _ <<< "$line"
status=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1 $2"; else echo "FAIL: $1 is '$2', not '$3'"; status=1; fi; }
check format "$type" CLAP
check name "$name" TORKA
check "audio in:out" "$audio" 2:2
check "MIDI in:out" "$midi" 0:0
check "parameters in:out" "$controls" 8:0
check file "$file" "$clap"
case ",$flags," in
    *,GUI,*) echo "ok: an editor ($flags)" ;;
    *) echo "FAIL: no editor in its flags ($flags)"; status=1 ;;
esac
exit $status
