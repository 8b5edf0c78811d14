#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Slurm recipe on a real Slurm: a one-node cluster of its own (munged, slurmctld and
# slurmd from Debian, everything in a temporary folder, on ports of its own) runs
# scripts/cluster/slurm-render.sh as a job array. Its tasks render exactly what one
# unsharded batch renders; a task cancelled in the middle makes the check fail, naming
# what it left, and the same task submitted again finishes the job without rendering
# anything twice.
#   check_slurm_cluster.sh SOURCE_DIR TORKA
set -euo pipefail
source_dir=$(cd "$1" && pwd) torka=$2
source "$source_dir/scripts/lib.sh"
# slurmd starts each job as its user, which takes root.
[ "$(id -u)" = 0 ] || { echo "slurm: the check runs Slurm's daemons, which need root"; exit 1; }
ensure_packages slurm-wlm munge

work=$(mktemp -d)
state=$work/slurm
mkdir -p "$state/spool" "$state/ctld" "$work/home" "$work/bin" "$work/logs"
# munged insists on folders nobody else may write to.
chmod 700 "$work" "$state"
pids=()
jobs_submitted=()

show_logs() {
    local log
    for log in "$state"/*.log "$work"/logs/*.log; do
        [ -f "$log" ] || continue
        echo "---- $log (last lines)"
        tail -n 40 "$log"
    done
}

stop_all() {
    local status=$? pid i
    trap - EXIT
    # Jobs first, while slurmd can still end their steps: no torka outlives the check.
    if [ ${#jobs_submitted[@]} -gt 0 ] && [ ${#pids[@]} = 3 ]; then
        scancel "${jobs_submitted[@]}" 2> /dev/null || true
        for i in $(seq 50); do
            [ -z "$(squeue -h -o %i 2> /dev/null)" ] && break
            sleep 0.2
        done
    fi
    [ $status = 0 ] || show_logs
    # Newest first: slurmd, slurmctld, then munged, which both still talk to.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2> /dev/null || continue
        for _ in $(seq 100); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2> /dev/null && { kill -KILL "$pid" 2> /dev/null || true; }
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
    exit $status
}
trap stop_all EXIT
# Stopped from outside: the command running ends first, then everything is stopped.
trap 'exit 143' TERM
trap 'exit 130' INT

fail() { echo "slurm: $*"; exit 1; }

# Two ports next to each other that nothing listens on.
port_free() { ! (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
for _ in $(seq 20); do
    port=$((20000 + RANDOM % 20000))
    port_free $port && port_free $((port + 1)) && break
done

host=$(hostname -s)
dd if=/dev/urandom of="$state/munge.key" bs=1 count=1024 status=none
chmod 400 "$state/munge.key"
munge_socket=$state/munge.socket

cat > "$state/slurm.conf" << EOF
ClusterName=torkacheck
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MaxArraySize=1001
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$state/slurm.conf

munged -F --force --socket="$munge_socket" --key-file="$state/munge.key" --pid-file="$state/munged.pid" \
    --log-file="$state/munged.log" --seed-file="$state/munged.seed" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -S "$munge_socket" ] && break
    kill -0 "${pids[0]}" 2> /dev/null || fail "munged stopped at its start"
    sleep 0.1
done
[ -S "$munge_socket" ] || fail "munged opened no socket"

slurmctld -D -f "$SLURM_CONF" > "$state/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" > "$state/slurmd.out" 2>&1 &
pids+=($!)

daemons_alive() {
    local pid
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2> /dev/null || fail "a Slurm daemon (pid $pid) stopped"
    done
}

# The node has registered with the controller and takes jobs.
for _ in $(seq 120); do
    daemons_alive
    [ "$(sinfo -h -n "$host" -o %t 2> /dev/null)" = idle ] && break
    sleep 0.5
done
[ "$(sinfo -h -n "$host" -o %t 2> /dev/null)" = idle ] || fail "the node never became idle: $(sinfo 2>&1)"

export HOME=$work/home
ln -s "$(cd "$(dirname "$torka")" && pwd)/$(basename "$torka")" "$work/bin/torka"
# sbatch hands this environment to the tasks: they find torka and the home the same way.
export PATH=$work/bin:$PATH
recipe=$source_dir/scripts/cluster/slurm-render.sh
check=$source_dir/scripts/cluster/check-render.sh
cd "$work"

# The same names in both libraries, so the same file goes to the same task in both runs.
names=("take 1.wav" "take 2.wav" "take 3.wav" "sub/take 4.wav" "take 5.wav" "sub/take 6.wav" "take 7.wav" "sub/take 8.wav")
make_library() {
    local name
    mkdir -p "$1/sub"
    for name in "${names[@]}"; do
        torka demo-signal "$1/$name" --seconds "$2" > /dev/null
    done
}

# sbatch ARGS..., the job's id in $job. One CPU a task: the node has fewer than the
# script asks for.
submit() {
    job=$(sbatch --parsable --cpus-per-task=1 --chdir="$work" --output="$work/logs/task-%A_%a.log" "$@") ||
        fail "sbatch refused the job"
    job=${job%%;*}
    jobs_submitted+=("$job")
}

lines() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }

wait_job() {
    for _ in $(seq 1200); do
        daemons_alive
        [ -z "$(squeue -h -j "$1" -o %i 2> /dev/null)" ] && return 0
        sleep 0.5
    done
    fail "job $1 still in the queue after 10 minutes: $(squeue 2>&1)"
}

# The state each array task of job $1 ended in: "TASK STATE" lines.
task_states() {
    scontrol -o show job "$1" | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*/\1 \2/p' | sort -n
}

# Folder $2 holds what the unsharded render $1 holds, byte for byte, and no other audio;
# with "temp" a killed render's leftover *_temp* files are let be.
same_as_whole() {
    local whole=$1 out=$2 name temp=${3:-}
    while IFS= read -r name; do
        cmp -s "$whole/$name" "$out/$name" || fail "$out: $name differs from the unsharded render"
    done < <(cd "$whole" && find . -type f | sort)
    local audio
    audio=$(cd "$out" && find . -type f \( -name '*.wav' -o -name '*.aif' -o -name '*.aiff' -o -name '*.flac' \) | sort)
    [ -n "$temp" ] && audio=$(grep -v '_temp' <<< "$audio" || true)
    [ "$audio" = "$(cd "$whole" && find . -type f | sort)" ] || fail "$out holds other audio than the unsharded render"
}

# The whole array: four tasks, each its shard, every one completed.
make_library lib 3
torka render lib --recursive --out-dir whole --preset "HOT TAPE" > /dev/null
submit --array=0-3 "$recipe" 4 lib out --preset "HOT TAPE"
wait_job "$job"
states=$(task_states "$job")
[ "$(grep -c ' COMPLETED$' <<< "$states")" = 4 ] || fail "job $job's tasks did not all complete: $states"
"$check" lib out 2> out.report || { cat out.report; fail "the check failed after the whole array"; }
same_as_whole whole out
[ "$(wc -l < out/manifest.jsonl)" = ${#names[@]} ] || fail "the merged manifest has not one line per input"

# The task with the most files, so that it can be stopped between two of them.
victim=0 most=0
for task in 0 1 2 3; do
    count=$(lines "out/manifests/task-$task.jsonl")
    [ "$count" -gt "$most" ] && victim=$task most=$count
done
[ "$most" -ge 2 ] || fail "no task got two files of eight"

# Files long enough, and blocks small enough, that a task takes seconds; one job at a
# time within a task so its files end one after another.
make_library lib2 60
settings=(--preset "HOT TAPE" --block 4 --jobs 1)
torka render lib2 --recursive --out-dir whole2 "${settings[@]}" > /dev/null
submit --array=0-3 "$recipe" 4 lib2 out2 "${settings[@]}"
manifest=out2/manifests/task-$victim.jsonl
cancelled=
for _ in $(seq 1200); do
    daemons_alive
    done_lines=$(lines "$manifest")
    if [ "$done_lines" -ge 1 ] && [ "$done_lines" -lt "$most" ] &&
        [ "$(squeue -h -j "${job}_$victim" -o %T 2> /dev/null)" = RUNNING ]; then
        scancel "${job}_$victim"
        cancelled=yes
        break
    fi
    [ -z "$(squeue -h -j "$job" -o %i 2> /dev/null)" ] && break
    sleep 0.1
done
[ -n "$cancelled" ] || fail "task $victim was never caught between two of its files"
wait_job "$job"
states=$(task_states "$job")
grep -qx "$victim CANCELLED" <<< "$states" || fail "task $victim was not cancelled: $states"
[ "$(grep -c ' COMPLETED$' <<< "$states")" = 3 ] || fail "the other tasks did not all complete: $states"
kept=$(wc -l < "$manifest")
[ "$kept" -lt "$most" ] || fail "task $victim finished its $most files before the cancel reached it"

if "$check" lib2 out2 2> cancelled.report; then
    cat cancelled.report
    fail "the check passed with task $victim cancelled"
fi
left=$(grep -c ': in no manifest' cancelled.report || true)
[ "$left" = $((most - kept)) ] ||
    { cat cancelled.report; fail "the check named $left missing inputs, not the $((most - kept)) task $victim left"; }

# The cancelled task again, alone: it leaves what it rendered and renders the rest.
submit --array="$victim" "$recipe" 4 lib2 out2 "${settings[@]}"
wait_job "$job"
states=$(task_states "$job")
[ "$states" = "$victim COMPLETED" ] || fail "the resubmitted task did not complete: $states"
skipped=$(grep -c '"status": "skipped"' "$manifest" || true)
[ "$skipped" = "$kept" ] || fail "the resubmitted task skipped $skipped files, not the $kept it had rendered"
"$check" lib2 out2 2> resumed.report || { cat resumed.report; fail "the check failed after the task ran again"; }
same_as_whole whole2 out2 temp

echo "slurm: a one-node Slurm ($(nproc) CPUs) ran the recipe's 4-task array into the unsharded batch bit for bit;" \
    "task $victim, cancelled after $kept of its $most files, left the check failing with $((most - kept)) missing;" \
    "submitted again alone, it left its $kept and completed the library, each file rendered once"
