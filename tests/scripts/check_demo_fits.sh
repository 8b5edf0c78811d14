#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The demo that scripts/run.sh renders for a newcomer is not clipped in its files.
#   check_demo_fits.sh SOURCE_ROOT TORKA
set -euo pipefail
source "$1/scripts/lib.sh"
torka=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render_demo "$torka" "$work" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
cat "$work/log"
! grep -q 'clipped' "$work/log" || { echo "a demo render was clipped"; exit 1; }
[ "$(ls "$work"/demo-mix\ -\ *.wav | wc -l)" = 3 ] || { echo "not three renders"; exit 1; }
grep -qF 'render_demo "$(build_dir)/tools/cli/torka"' "$1/scripts/run.sh" || { echo "run.sh renders its demo otherwise"; exit 1; }
echo "ok: the demo renders fit their files"
