#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cluster recipes under scripts/cluster run as they stand: the Slurm array script as
# its tasks would run it (Slurm's variables set by hand), GNU parallel on this machine
# alone, then the check that merges the manifests. Together the workers render exactly
# what one unsharded batch renders; an input nobody rendered makes the check fail.
#   check_cluster_recipes.sh SOURCE TORKA
set -euo pipefail
source_dir=$1 torka=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/bin" "$work/lib/sub"
ln -s "$(cd "$(dirname "$torka")" && pwd)/$(basename "$torka")" "$work/bin/torka"
export PATH=$work/bin:$PATH
recipes=$source_dir/scripts/cluster
cd "$work"

for i in 1 2 3 4 5 6 7; do
    folder=lib
    [ $((i % 3)) = 0 ] && folder=lib/sub
    torka demo-signal "$folder/take $i.wav" --seconds 0.$i > /dev/null
done
torka render lib --recursive --out-dir whole --preset "HOT TAPE" > /dev/null

same_as_whole() {
    local name
    while IFS= read -r name; do
        cmp -s "whole/$name" "$1/$name" || { echo "$1: $name differs from the unsharded render"; return 1; }
    done < <(cd whole && find . -type f | sort)
    [ "$(cd "$1" && find . -type f -name '*.wav' | sort)" = "$(cd whole && find . -type f | sort)" ] ||
        { echo "$1 holds other files than the unsharded render"; return 1; }
}

# Slurm: sbatch --array=0-2 runs the script three times, each with its task's variables.
for task in 0 1 2; do
    SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=3 SLURM_ARRAY_TASK_MIN=0 \
        "$recipes/slurm-render.sh" 3 lib slurm --preset "HOT TAPE" > /dev/null
done
"$recipes/check-render.sh" lib slurm 2> slurm.report || { cat slurm.report; echo "the Slurm tasks' check failed"; exit 1; }
grep -q "7 inputs: 7 done, 0 failed, 0 rendered more than once, 0 missing" slurm.report || { cat slurm.report; exit 1; }
[ "$(wc -l < slurm/manifest.jsonl)" = 7 ] || { echo "the merged manifest has not one line per input"; exit 1; }
same_as_whole slurm/

# A task that never ran: the check names what it left.
rm -rf slurm/manifests/task-1.jsonl
if "$recipes/check-render.sh" lib slurm 2> missing.report; then
    echo "the check passed with a task's manifest gone"; exit 1
fi
grep -q ": in no manifest" missing.report || { cat missing.report; exit 1; }

# That task submitted again on its own (sbatch --array=1): its array says 1 of 1, but it
# renders its own shard, and only that.
SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=1 SLURM_ARRAY_TASK_MIN=1 \
    "$recipes/slurm-render.sh" 3 lib slurm --preset "HOT TAPE" > /dev/null
"$recipes/check-render.sh" lib slurm 2> again.report || { cat again.report; echo "the task submitted again did not complete the library"; exit 1; }
same_as_whole slurm/

# GNU parallel, this machine as its only host (":"), four shards.
"$recipes/parallel-render.sh" : 4 lib par --preset "HOT TAPE" > /dev/null
"$recipes/check-render.sh" lib par 2> par.report || { cat par.report; echo "the parallel run's check failed"; exit 1; }
same_as_whole par/

echo "cluster recipes: the Slurm script's 3 tasks (one again on its own) and parallel's 4 shards render the unsharded batch, checked"
