#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Slurm job array renders a library with torka: task K of an array 0 to N-1 renders
# shard K/N of the files, on the cores Slurm gave it, into one output folder on a shared
# disk, with a manifest of its own. A task that failed or was cancelled is submitted
# again on its own with the same N: it keeps its shard, and --resume leaves what it
# already rendered.
#   sbatch --array=0-15 scripts/cluster/slurm-render.sh 16 LIBRARY OUT [torka settings...]
#   sbatch --array=7 scripts/cluster/slurm-render.sh 16 LIBRARY OUT [...]   (task 7 again)
# then scripts/cluster/check-render.sh LIBRARY OUT.
#SBATCH --job-name=torka
#SBATCH --cpus-per-task=4
#SBATCH --output=torka-%A_%a.log
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: sbatch --array=0-N-1 $0 N LIBRARY OUT [torka settings...]" >&2; exit 2; }
shards=$1 library=$2 out=$3
shift 3
mkdir -p "$out/manifests"
# N named here, not read from the array: an array of the one task submitted again says 1.
# torka takes the cores Slurm gave the task (its CPU affinity).
exec torka render "$library" --recursive --out-dir "$out" --shard auto --shard-count "$shards" \
    --manifest "$out/manifests/task-${SLURM_ARRAY_TASK_ID:?not a Slurm array task}.jsonl" --resume "$@"
