#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/run.sh installs torka into ~/.local/bin; when that folder is not on PATH, the
# run ends with the line that puts it there, and says nothing when it is.
set -euo pipefail
source "$1/scripts/lib.sh"

home=/home/someone
missing=$(HOME=$home PATH=/usr/bin:/bin path_note "$home/.local/bin" torka)
grep -qF "Note: $home/.local/bin is not on your PATH" <<<"$missing" || { echo "no note: $missing"; exit 1; }
grep -qxF '    export PATH="$HOME/.local/bin:$PATH"' <<<"$missing" || { echo "no line to add: $missing"; exit 1; }

for path in "$home/.local/bin:/usr/bin" "/usr/bin:$home/.local/bin/" "$home/.local/bin"; do
    present=$(HOME=$home PATH=$path path_note "$home/.local/bin" torka)
    [ -z "$present" ] || { echo "a note although PATH holds it ($path): $present"; exit 1; }
done

grep -qF 'path_note "$HOME/.local/bin" torka' "$1/scripts/run.sh" || { echo "run.sh does not say it"; exit 1; }
echo "path note: as it should be"
