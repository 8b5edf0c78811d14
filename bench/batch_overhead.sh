#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a batch's record costs: the same files rendered plainly and as a sharded worker
# that keeps a manifest (each input and output hashed, a line per file) and resumes,
# interleaved, ROUNDS rounds, medians of wall and CPU seconds and their ratio.
#   bench/batch_overhead.sh TORKA [FILES] [SECONDS] [ROUNDS]
set -euo pipefail
torka=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
files=${2:-16} seconds=${3:-15} rounds=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/lib"
cd "$work"
for i in $(seq "$files"); do "$torka" demo-signal "lib/take $i.wav" --seconds "$seconds" > /dev/null; done

# Prints "wall cpu" in seconds for one run of torka render with the given options.
run() {
    rm -rf out manifest.jsonl
    local start end cpu
    start=$(date +%s.%N)
    cpu=$( { /usr/bin/env time -f '%U %S' "$torka" render lib --out-dir out --preset "WARM MASTER" "$@" > /dev/null; } 2>&1 | tail -1)
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | bc) $(echo "$cpu" | awk '{ print $1 + $2 }')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain=() recorded=()
for _ in $(seq "$rounds"); do
    plain+=("$(run)")
    recorded+=("$(run --shard 0/1 --manifest manifest.jsonl --resume)")
done
wall() { printf '%s\n' "$@" | awk '{ print $1 }' | median; }
cpu() { printf '%s\n' "$@" | awk '{ print $2 }' | median; }

audio=$(echo "$files * $seconds" | bc)
printf 'torka render, %d files of %s s (%s s of stereo 24-bit audio), medians of %d rounds, interleaved:\n' "$files" "$seconds" "$audio" "$rounds"
printf '  %-56s wall %6.2f s   CPU %6.2f s\n' "plain batch" "$(wall "${plain[@]}")" "$(cpu "${plain[@]}")"
printf '  %-56s wall %6.2f s   CPU %6.2f s\n' "--shard 0/1 --manifest --resume (hashes, a line each)" "$(wall "${recorded[@]}")" "$(cpu "${recorded[@]}")"
printf '  recorded / plain: wall %.3f, CPU %.3f\n' "$(echo "$(wall "${recorded[@]}") / $(wall "${plain[@]}")" | bc -l)" \
    "$(echo "$(cpu "${recorded[@]}") / $(cpu "${plain[@]}")" | bc -l)"
