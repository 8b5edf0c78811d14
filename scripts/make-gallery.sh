#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws docs/gallery/: what INIT and every factory preset do to a sine, one picture each,
# with `torka plot`, so the gallery in docs/torka.md always shows what the code does. Run it
# after changing the sound or a preset, and commit the pictures.
#   TORKA=path/to/torka scripts/make-gallery.sh   uses that build instead of building one
set -euo pipefail
source "$(dirname "$0")/lib.sh"

torka=${TORKA:-}
if [ -z "$torka" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}"
    configure
    build --target torka
    torka=$(build_dir)/tools/cli/torka
fi

gallery=$ROOT/docs/gallery
mkdir -p "$gallery"
rm -f "$gallery"/*.png

# The factory presets as `torka presets` lists them: the indented lines under "Factory".
mapfile -t presets < <("$torka" presets | sed -n '/^Factory$/,/^User/ s/^  //p')
[ ${#presets[@]} -gt 0 ] || { echo "torka presets listed no factory presets" >&2; exit 1; }

log "Drawing ${#presets[@]} factory presets and INIT into docs/gallery"
for preset in INIT "${presets[@]}"; do
    name=$(printf '%s' "$preset" | tr '[:upper:] ' '[:lower:]-')
    "$torka" plot "$gallery/$name.png" --preset "$preset"
    grep -q "](gallery/$name.png)" "$ROOT/docs/torka.md" || echo "note: docs/torka.md does not show gallery/$name.png" >&2
done
