#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# torka's bash completion offers user presets with any name as one quoted word each and
# never runs what a name holds ($(...), backquotes), whoever wrote the preset files.
#   check_completion.sh COMPLETION TORKA
set -euo pipefail
completion=$1 torka=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
folder=$HOME/Documents/HollowOakAudio/TORKA
mkdir -p "$folder" "$work/cwd"
preset=$(dirname "$0")/../../resources/HOT\ TAPE.xml
names=('`touch INJECTED1`' '$(touch INJECTED2)' "it's \"quoted\"" 'a b*?[x]' 'semi;colon & pipe|$HOME')
for name in "${names[@]}"; do cp "$preset" "$folder/$name.xml"; done

mkdir -p "$work/bin"
ln -s "$(cd "$(dirname "$torka")" && pwd)/$(basename "$torka")" "$work/bin/torka"
cd "$work/cwd"
reply=$(PATH=$work/bin:$PATH bash -c 'source "$1"
    COMP_WORDS=(torka render x.wav --preset ""); COMP_CWORD=4; _torka; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")

status=0
ran=$(find "$work" -name 'INJECTED*')
[ -z "$ran" ] || { echo "completing --preset ran a preset's name: $ran"; status=1; }
for name in "${names[@]}"; do
    # Each reply is a word as the shell would read it back: the name itself, quoted.
    found=no
    while IFS= read -r word; do
        eval "words=($word)"
        [ "${#words[@]}" = 1 ] && [ "${words[0]}" = "$name" ] && found=yes
    done <<< "$reply"
    [ -z "$(find "$work" -name 'INJECTED*')" ] || { echo "reading the reply back ran it"; status=1; }
    [ $found = yes ] || { echo "not offered as one word: $name"; status=1; }
done
[ $status = 0 ] && echo "ok: ${#names[@]} preset names with shell syntax offered as quoted words, none run"
[ $status = 0 ] || printf 'the completion offered:\n%s\n' "$reply"
exit $status
