#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: installs what is missing, builds TORKA in Release, installs the VST3,
# LV2 and CLAP plug-ins for this user, and shows them working in a real host on real audio.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure -DTORKA_BUILD_HOST=ON -DTORKA_FUZZ=OFF -DTORKA_SANITIZERS=
build --target Torka_VST3 Torka_LV2 Torka_CLAP Torka_Standalone torka-host torka

artefacts=$(build_dir)/Torka_artefacts/Release
log "Installing the plug-ins"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
rm -rf "$HOME/.vst3/TORKA.vst3" "$HOME/.lv2/TORKA.lv2" "$HOME/.clap/TORKA.clap"
cp -R "$artefacts/VST3/TORKA.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/TORKA.lv2" "$HOME/.lv2/"
cp "$artefacts/CLAP/TORKA.clap" "$HOME/.clap/"
# The VST3 factory presets go where VST3 hosts look for a user's presets; presets the
# user saved there from a host stay.
vst3_presets=$HOME/.vst3/presets/HollowOakAudio/TORKA
mkdir -p "$vst3_presets"
cp "$artefacts/VST3/Presets/"*.vstpreset "$vst3_presets/"
echo "VST3: $HOME/.vst3/TORKA.vst3 (factory presets in $vst3_presets)"
echo "LV2:  $HOME/.lv2/TORKA.lv2 (factory presets inside)"
echo "CLAP: $HOME/.clap/TORKA.clap (factory presets in its editor's preset bar)"
echo "Standalone app: $artefacts/Standalone/TORKA"
mkdir -p "$HOME/.local/bin"
install -m 755 "$(build_dir)/tools/cli/torka" "$HOME/.local/bin/torka"
echo "Command line: $HOME/.local/bin/torka"

demo=$ROOT/out/demo
log "Loading the installed plug-ins in a host, saving and restoring their state, and rendering the demo mix"
"$(build_dir)/tools/host/torka-host" --seconds 3 --out "$demo" "$HOME/.vst3/TORKA.vst3" "$HOME/.lv2/TORKA.lv2" "$HOME/.clap/TORKA.clap"

log "Rendering a demo mix through three factory presets with the torka command"
render_demo "$(build_dir)/tools/cli/torka" "$demo"

log "Done"
echo "The demo mix and its renders are in $demo:"
ls -1 "$demo"

path_note "$HOME/.local/bin" torka
