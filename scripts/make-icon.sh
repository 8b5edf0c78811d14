#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop icon (resources/linux/torka.png, 256 x 256): the Ignite knob's middle frame
# from its film strip, scaled with a Lanczos filter. Netpbm, because the strip is taller
# than ImageMagick's policy allows. Run it again after the art changes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensure_packages netpbm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngtopam -alphapam "$ROOT/resources/Ignite_Knob_128.png" > "$work/strip.pam"
read -r width height < <(pamfile -size "$work/strip.pam")
frame=$((height / 128))
pamcut -top $((64 * frame)) -height $frame "$work/strip.pam" | pamscale -xyfit 256 256 -filter lanczos > "$work/frame.pam"
# Centred on a transparent square (the small frame is within ImageMagick's limits).
ensure_packages imagemagick
pamtopng "$work/frame.pam" > "$work/frame.png"
convert "$work/frame.png" -background none -gravity center -extent 256x256 -strip "$ROOT/resources/linux/torka.png"
echo "wrote resources/linux/torka.png ($width x $frame frame 64 of the Ignite strip)"
