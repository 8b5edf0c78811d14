#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Slurm job array renders a library with torka: each task its shard of the files, on
# the cores Slurm gave it, into one output folder on a shared disk, with a manifest of
# its own. A task that failed or was cancelled is simply run again: --resume leaves what
# it already rendered.
#   sbatch --array=0-15 scripts/cluster/slurm-render.sh LIBRARY OUT [torka settings...]
#   sbatch --array=7 scripts/cluster/slurm-render.sh LIBRARY OUT [...]   (task 7 again)
# then scripts/cluster/check-render.sh LIBRARY OUT.
#SBATCH --job-name=torka
#SBATCH --cpus-per-task=4
#SBATCH --output=torka-%A_%a.log
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: sbatch --array=0-N $0 LIBRARY OUT [torka settings...]" >&2; exit 2; }
library=$1 out=$2
shift 2
mkdir -p "$out/manifests"
# torka takes the cores Slurm gave the task (its CPU affinity) and K and N from the array.
exec torka render "$library" --recursive --out-dir "$out" --shard auto \
    --manifest "$out/manifests/task-${SLURM_ARRAY_TASK_ID:?not a Slurm array task}.jsonl" --resume "$@"
