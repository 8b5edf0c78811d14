#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How many instructions torka executes per stereo sample of a factory preset, counted
# by qemu (which translates each block of the program's code once and logs each time a
# block runs): two renders of different lengths, so that start-up cancels out. For
# processors this machine has not got (aarch64), or has but should not use (AVX2).
#   bench/instructions_per_sample.sh TORKA QEMU [QEMU OPTIONS...]
#   e.g. bench/instructions_per_sample.sh build-aarch64/tools/cli/torka qemu-aarch64
#        bench/instructions_per_sample.sh build/tools/cli/torka qemu-x86_64 -cpu Nehalem
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TORKA QEMU [QEMU OPTIONS...]" >&2; exit 2; }
torka=$1
shift
preset=${PRESET:-WARM MASTER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

total=()
for seconds in 0.05 0.15; do
    rate=48000
    frames=$(awk -v s=$seconds -v r=$rate 'BEGIN { printf "%d", s * r }')
    sox -n -r $rate -b 24 -c 2 "$work/in.wav" synth "$seconds" pinknoise vol 0.3 2> /dev/null
    "$@" -d in_asm,exec,nochain -D "$work/log" "$torka" render "$work/in.wav" "$work/out.wav" --preset "$preset" --bits 32 > /dev/null
    total+=("$(python3 - "$work/log" <<'PY'
import re, sys
sizes = {}
runs = {}
current = None
pc_line = re.compile(r'^(0x[0-9a-f]+):')
with open(sys.argv[1], errors='replace') as log:
    for line in log:
        if line.startswith('Trace '):
            pc = int(line.split('[', 1)[1].split('/')[1], 16)
            runs[pc] = runs.get(pc, 0) + 1
        elif line.startswith('IN:'):
            current = None
        else:
            m = pc_line.match(line)
            if m:
                if current is None:
                    current = int(m.group(1), 16)
                    sizes[current] = 0
                sizes[current] += 1
            elif not line.strip():
                current = None
print(sum(n * sizes.get(pc, 1) for pc, n in runs.items()))
PY
)")
    frames_list+=("$frames")
    rm -f "$work/log"
done
awk -v a="${total[0]}" -v b="${total[1]}" -v fa="${frames_list[0]}" -v fb="${frames_list[1]}" -v p="$preset" \
    'BEGIN { printf "%s: %.0f instructions per stereo sample at 48 kHz\n", p, (b - a) / (fb - fa) }'
