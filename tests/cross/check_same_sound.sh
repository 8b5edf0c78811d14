#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Another processor's build sounds exactly as this machine's: every factory preset,
# through torka and through the LV2 in a headless host (torka-lilv-host), renders the
# same input to the same 32-bit float samples, bit for bit. The other build runs under
# its emulator, with the loader telling every library it loads: neither may load an X
# library (JUCE would load one with dlopen only for a window).
#   check_same_sound.sh NATIVE_BUILD TORKA LILV_HOST LV2_BUNDLE LV2_URI EMULATOR...
set -uo pipefail

native=$1 torka=$2 lilv_host=$3 bundle=$4 uri=$5
shift 5
emulator=("$@")
native_torka=$native/tools/cli/torka
native_lilv_host=$native/tests/torka-lilv-host
native_bundle=$native/Torka_artefacts/Release/LV2/TORKA.lv2
for f in "$native_torka" "$native_lilv_host" "$native_bundle/manifest.ttl"; do
    [ -e "$f" ] || { echo "missing $f: build the build machine's own tree first (scripts/test.sh or scripts/run.sh)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work # user presets: none

# Both bundles under one name, each alone on its own LV2_PATH.
mkdir -p "$work/native-lv2" "$work/target-lv2"
ln -s "$(cd "$native_bundle" && pwd)" "$work/native-lv2/TORKA.lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/target-lv2/TORKA.lv2"

"$native_torka" demo-signal "$work/in.wav" --seconds 3 > /dev/null || exit 1

status=0
without_x=0
# Runs the other build's program, noting the libraries its loader opened.
run_target() {
    local libs=$1
    shift
    DISPLAY=:0 "${emulator[@]}" -E LD_DEBUG=libs -E LD_DEBUG_OUTPUT="$libs" -E HOME="$work" -E DISPLAY=:0 "$@"
}
check_no_x() {
    local what=$1 loaded
    loaded=$(cat "$2".* 2>/dev/null | grep -oE 'calling init: [^ ]+' | grep -oE '[^/]+$' | grep -E '^lib(X|x)' | sort -u | tr '\n' ' ')
    if ! grep -qs 'calling init:' "$2".*; then
        echo "FAIL: $what: the loader said nothing (LD_DEBUG did not reach it)"
        status=1
    elif [ -n "$loaded" ]; then
        echo "FAIL: $what loaded X libraries: $loaded"
        status=1
    else
        without_x=$((without_x + 1))
    fi
    rm -f "$2".*
}

presets=$("$native_torka" presets | sed -n 's/^  //p')
[ -n "$presets" ] || { echo "FAIL: no presets listed"; "$native_torka" presets; exit 1; }
# One way of running a preset, both builds: compare WHAT PRESET OUT_NATIVE OUT_TARGET, then
# the native command, a lone --, and the target's command (for run_target).
compare() {
    local what=$1 preset=$2 a=$3 b=$4 native_command=() target_command=()
    shift 4
    while [ "$1" != -- ]; do native_command+=("$1"); shift; done
    shift
    target_command=("$@")
    "${native_command[@]}" > "$work/log" 2>&1 || { echo "FAIL: native $what, $preset"; cat "$work/log"; status=1; return; }
    run_target "$work/ld" "${target_command[@]}" > "$work/log" 2>&1 || { echo "FAIL: $what, $preset"; cat "$work/log"; status=1; return; }
    check_no_x "$what" "$work/ld"
    if cmp -s "$a" "$b"; then
        echo "ok: $what, $preset: the same bits"
    else
        echo "FAIL: $what, $preset: the outputs differ ($(cmp "$a" "$b" | head -n 1))"
        status=1
    fi
}

count=0
while IFS= read -r preset; do
    [ -n "$preset" ] || continue
    count=$((count + 1))
    compare torka "$preset" "$work/a.wav" "$work/b.wav" \
        "$native_torka" render "$work/in.wav" "$work/a.wav" --preset "$preset" --bits 32 -- \
        "$torka" render "$work/in.wav" "$work/b.wav" --preset "$preset" --bits 32
    compare "the LV2 in a headless host" "$preset" "$work/c.wav" "$work/d.wav" \
        env LV2_PATH="$work/native-lv2" "$native_lilv_host" render "$uri" "$work/in.wav" "$work/c.wav" --preset "$preset" -- \
        -E LV2_PATH="$work/target-lv2" "$lilv_host" render "$uri" "$work/in.wav" "$work/d.wav" --preset "$preset"
done <<< "$presets"

[ $count -ge 10 ] || { echo "FAIL: only $count presets"; status=1; }
echo "$without_x of $((2 * count)) runs loaded no X library"
exit $status
