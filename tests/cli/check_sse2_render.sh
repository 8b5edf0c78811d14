#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# torka renders every factory preset to the same bits with the vector code's AVX2 clones
# (natively, where the processor has AVX2) and with its SSE2 clones (under qemu-x86_64 on
# a processor model without AVX2). The input is made once, natively: the demo signal's
# own sines come from the C library, which is not the sound's business.
#   check_sse2_render.sh TORKA QEMU_X86_64
set -euo pipefail
torka=$1 qemu=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work # the preset list looks into the user's preset folder

"$torka" demo-signal "$work/in.wav" --seconds 2 --rate 48000

mapfile -t presets < <("$torka" presets | sed -n '/^Factory$/,/^User/{/^  /s/^  //p}')
[ ${#presets[@]} -ge 10 ] || { echo "too few factory presets listed: ${presets[*]}"; exit 1; }

# What the native run picks: with AVX2 the comparison is AVX2 against SSE2; without, it
# still shows that the emulated run gives the native bits.
grep -qw avx2 /proc/cpuinfo && echo "native: AVX2 clones" || echo "native: no AVX2 here, SSE2 clones on both sides"

for preset in "${presets[@]}"; do
    "$torka" render "$work/in.wav" "$work/native.wav" --preset "$preset" --bits 32 >/dev/null
    "$qemu" -cpu Nehalem "$torka" render "$work/in.wav" "$work/sse2.wav" --preset "$preset" --bits 32 >/dev/null
    cmp "$work/native.wav" "$work/sse2.wav" || { echo "$preset: the SSE2 clones render other bits"; exit 1; }
    echo "$preset: same bits"
done
