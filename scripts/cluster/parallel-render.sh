#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU parallel renders a library with torka over ssh hosts: SHARDS shards, one at a time
# per host on all its cores, into one output folder that every host sees (a shared disk
# at the same path), each shard with a manifest of its own. Run it again after a failure:
# --resume leaves what is done.
#   scripts/cluster/parallel-render.sh HOSTS SHARDS LIBRARY OUT [torka settings...]
#   scripts/cluster/parallel-render.sh host1,host2,: 16 /srv/library /srv/out --preset "WARM MASTER"
# (":" is this machine; give LIBRARY and OUT as absolute paths, the same on every host.)
# Then scripts/cluster/check-render.sh LIBRARY OUT.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 HOSTS SHARDS LIBRARY OUT [torka settings...]" >&2; exit 2; }
hosts=$1 shards=$2 library=$3 out=$4
shift 4
mkdir -p "$out/manifests"
seq 0 $((shards - 1)) |
    parallel --quote -j1 --sshlogin "$hosts" --halt never \
        torka render "$library" --recursive --out-dir "$out" --shard "{}/$shards" \
        --manifest "$out/manifests/shard-{}.jsonl" --resume "$@"
