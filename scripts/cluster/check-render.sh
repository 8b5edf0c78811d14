#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# After the workers of a sharded render: merges their manifests into OUT/manifest.jsonl
# (one line per input) and says whether every input of LIBRARY was rendered exactly once.
# Exit status 0 when so; 1 with the inputs missing, failed or rendered twice listed.
#   scripts/cluster/check-render.sh LIBRARY OUT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 LIBRARY OUT" >&2; exit 2; }
library=$1 out=$2
shopt -s nullglob
manifests=("$out"/manifests/*.jsonl)
[ ${#manifests[@]} -gt 0 ] || { echo "no manifests in $out/manifests" >&2; exit 1; }
exec torka manifest merge "${manifests[@]}" --of "$library" --recursive --out "$out/manifest.jsonl"
