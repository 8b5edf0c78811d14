#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built torka_*.deb without installing it: lintian finds no error, the files
# are where Debian and the hosts look for them, every program in it is built for its
# architecture, the LV2 in it is found by lilv, the torka in it renders and bypasses
# exactly, and its man page renders. A package for another architecture (arm64 here) is
# checked the same way, its torka run under qemu. With TORKA_REFERENCE naming another
# torka (this machine's own build), the package's torka must render a preset as that one
# does, to the bit.
#   [TORKA_REFERENCE=TORKA] check_package.sh PACKAGE.deb CMAKE_VERSION
set -euo pipefail

deb=$(realpath "$1")
version=$2
arch=$(dpkg-deb -f "$deb" Architecture)
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2> /dev/null)
status=0
fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }

[ "$(basename "$deb")" = "torka_${version}_${arch}.deb" ] || fail "the package is $(basename "$deb"), not torka_${version}_${arch}.deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && ok "package version $version" || fail "package version $(dpkg-deb -f "$deb" Version)"

echo "== lintian"
if lintian --fail-on error --display-info "$deb"; then ok "lintian: no errors"; else fail "lintian reports errors"; fi
# The source package made beside it, where debian/copyright must describe the files there are.
dsc=$(ls "$(dirname "$deb")"/torka_"$version".dsc 2> /dev/null || true)
if [ -z "$dsc" ]; then
    fail "no source package torka_$version.dsc beside the package"
elif lintian --fail-on error,warning --display-info "$dsc"; then
    ok "lintian on the source package: no errors or warnings"
else
    fail "lintian reports errors or warnings on the source package"
fi

echo "== control"
juce=$(dpkg-query --show --showformat='${source:Version}' juce-modules-source)
[ "$(dpkg-deb -f "$deb" Built-Using)" = "juce (= $juce)" ] && ok "Built-Using: juce (= $juce)" ||
    fail "Built-Using says '$(dpkg-deb -f "$deb" Built-Using)', not the JUCE it was built with ($juce)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture $(dpkg-deb -f "$deb" Architecture)"
# Only the processors it is built and tested on.
[ -n "$dsc" ] && [ "$(sed -n 's/^Architecture: //p' "$dsc")" = "amd64 arm64" ] && ok "source: Architecture amd64 arm64" ||
    fail "the source package's Architecture is not amd64 arm64"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== layout"
vst3_arch=$cpu-linux
compgen -G "$root/usr/lib/lv2/TORKA.lv2/*.so" > /dev/null && ok "the LV2's shared object" || fail "no shared object in /usr/lib/lv2/TORKA.lv2"
for f in usr/lib/lv2/TORKA.lv2/manifest.ttl usr/lib/lv2/TORKA.lv2/presets.ttl \
         "usr/lib/vst3/TORKA.vst3/Contents/$vst3_arch/TORKA.so" usr/lib/clap/TORKA.clap \
         "usr/share/vst3/presets/HollowOakAudio/TORKA/HOT TAPE.vstpreset" \
         usr/bin/torka usr/bin/torka-standalone \
         usr/share/applications/torka.desktop usr/share/icons/hicolor/256x256/apps/torka.png \
         usr/share/man/man1/torka.1.gz usr/share/man/man1/torka-standalone.1.gz \
         usr/share/bash-completion/completions/torka \
         usr/share/doc/torka/copyright usr/share/doc/torka/changelog.gz; do
    [ -e "$root/$f" ] && ok "/$f" || fail "/$f is missing"
done
presets=$(find "$root/usr/share/vst3/presets/HollowOakAudio/TORKA" -name '*.vstpreset' | wc -l)
[ "$presets" = 10 ] && ok "10 VST3 factory presets" || fail "$presets VST3 factory presets, not 10"
[ -x "$root/usr/bin/torka" ] && [ -x "$root/usr/bin/torka-standalone" ] || fail "the programs are not executable"
case $arch in
    amd64) machine="Advanced Micro Devices X86-64" ;;
    arm64) machine=AArch64 ;;
    *) machine=unknown; fail "no check of the programs' machine for $arch" ;;
esac
elves=0
while IFS= read -r -d '' f; do
    [ "$(od -An -tx1 -N4 "$f" | tr -d ' ')" = 7f454c46 ] || continue
    elves=$((elves + 1))
    got=$(LC_ALL=C readelf -h "$f" | sed -n 's/^ *Machine: *//p')
    [ "$got" = "$machine" ] || fail "${f#"$root"} is built for $got, not $machine"
done < <(find "$root" -type f -print0)
[ $elves = 5 ] && ok "5 programs and plug-ins, each built for $machine" || fail "$elves ELF files, not 5"
stray=$(cd "$root" && find . -type f | grep -vE '^\./usr/(bin|lib/lv2|lib/vst3|lib/clap|share/(vst3|applications|icons|man|bash-completion|doc))/' || true)
[ -z "$stray" ] && ok "nothing outside the expected folders" || fail "unexpected files: $stray"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for lib in libflac12 libfreetype6; do
    grep -q "$lib" <<< "$depends" && ok "Depends names $lib" || fail "Depends lacks $lib"
done
grep -qE 'libx11|libxext|libxrandr|libjack' <<< "$depends" && fail "Depends needs X or JACK, which are loaded only when used"
for lib in libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libjack-jackd2-0; do
    grep -q "$lib" <<< "$recommends" || fail "Recommends lacks $lib"
done

echo "== the LV2 in lilv"
uri=https://hollowoak.audio/plugins/torka
if LV2_PATH=$root/usr/lib/lv2 lv2ls | grep -qx "$uri"; then ok "lv2ls lists $uri"; else fail "lv2ls does not list $uri"; fi

echo "== torka from the package"
# Another architecture's torka runs under qemu, with that architecture's libraries.
mkdir -p "$work/bin"
if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    ln -s "$root/usr/bin/torka" "$work/bin/torka"
else
    command -v "qemu-$cpu" > /dev/null || { echo "FAIL: no qemu-$cpu to run the $arch torka"; exit 1; }
    printf '#!/bin/sh\nexec qemu-%s "%s" "$@"\n' "$cpu" "$root/usr/bin/torka" > "$work/bin/torka"
    chmod +x "$work/bin/torka"
fi
torka=$work/bin/torka
"$torka" --version | grep -qx "torka $version" && ok "torka --version says $version" || fail "torka --version: $("$torka" --version)"
"$torka" demo-signal "$work/in.wav" --seconds 2 > /dev/null
"$torka" render "$work/in.wav" "$work/bypassed.wav" --bypass > /dev/null
"$torka" render "$work/in.wav" "$work/processed.wav" --preset "HOT TAPE" > /dev/null
samples() { sox "$1" -t raw - | md5sum; }
[ "$(samples "$work/in.wav")" = "$(samples "$work/bypassed.wav")" ] && ok "a bypass render returns the input exactly" ||
    fail "a bypass render changed the audio"
[ "$(samples "$work/in.wav")" != "$(samples "$work/processed.wav")" ] || fail "HOT TAPE left the audio as it was"
if [ -n "${TORKA_REFERENCE:-}" ]; then
    "$TORKA_REFERENCE" render "$work/in.wav" "$work/reference.wav" --preset "HOT TAPE" > /dev/null
    cmp -s "$work/processed.wav" "$work/reference.wav" && ok "HOT TAPE is bit for bit what $TORKA_REFERENCE renders" ||
        fail "HOT TAPE differs from what $TORKA_REFERENCE renders"
else
    echo "skipped the comparison with another build: TORKA_REFERENCE names no torka"
fi

echo "== man pages"
for page in torka torka-standalone; do
    if text=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2> "$work/warnings") &&
       [ ! -s "$work/warnings" ] && grep -q "$page" <<< "$text"; then
        ok "man -l renders $page.1 without warnings"
    else
        fail "man -l $page.1: $(cat "$work/warnings")"
    fi
done
MANWIDTH=80 man -l "$root/usr/share/man/man1/torka.1.gz" 2>/dev/null | grep -q -- "--bypass" && ok "torka.1 holds the commands' options" ||
    fail "torka.1 lacks render's options"

echo "== bash completion"
words=$(PATH=$work/bin:$PATH bash -c "source '$root/usr/share/bash-completion/completions/torka'
    COMP_WORDS=(torka re); COMP_CWORD=1; _torka; echo \${COMPREPLY[*]}
    COMP_WORDS=(torka render x.wav --pre); COMP_CWORD=3; _torka; echo \${COMPREPLY[*]}
    COMP_WORDS=(torka render x.wav --set ''); COMP_CWORD=4; _torka; echo \${COMPREPLY[*]}
    COMP_WORDS=(torka render x.wav --preset 'HOT'); COMP_CWORD=4; _torka; printf '%s|' \"\${COMPREPLY[@]}\"")
echo "$words"
grep -q '^render$' <<< "$(sed -n 1p <<< "$words")" && ok "completes commands" || fail "does not complete commands"
grep -qw -- '--preset' <<< "$(sed -n 2p <<< "$words")" && ok "completes options" || fail "does not complete options"
grep -q 'clipDrive1ID' <<< "$(sed -n 3p <<< "$words")" && grep -q 'Heat' <<< "$(sed -n 3p <<< "$words")" &&
    ok "completes parameter IDs and names" || fail "does not complete parameters"
grep -qF 'HOT\ TAPE' <<< "$(sed -n 4p <<< "$words")" && ok "completes preset names" || fail "does not complete presets"

[ $status = 0 ] && echo "The package is good." || echo "The package has faults."
exit $status
