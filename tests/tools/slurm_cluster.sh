# A one-node Slurm cluster for the tests, sourced by them: munged, slurmctld
# and slurmd with their own key, ports and files under $work, stopped on exit.
# Defines skip, fail, wait_for_array and $work; exits 77 (skipped) where
# Slurm or root is missing, unless TRELWICK_REQUIRE_SLURM is set (CI), when
# that is a failure.

skip() {
  echo "skipped: $*"
  [ -z "${TRELWICK_REQUIRE_SLURM:-}" ] || exit 1
  exit 77
}
for program in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel; do
  command -v "$program" >/dev/null || skip "$program not installed (scripts/setup slurm-wlm munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must start as root"

work=$(mktemp -d /tmp/trelwick-slurm.XXXXXX)
chmod 711 "$work" # munged wants its socket's folder searchable
pids=() jobs=()
cleanup() {
  for job in "${jobs[@]}"; do timeout 5 scancel "$job" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Shows the daemons' logs when a step fails.
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log "$work"/out/*; do
    [ -f "$log" ] && { echo "== $log"; tail -n 30 "$log"; }
  done
  exit 1
}

# A port nothing listens on (another cluster on this machine must not answer).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

mkdir -p "$work/state" "$work/spool" "$work/out"
head -c 1024 /dev/urandom >"$work/munge.key"
chmod 400 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munged.seed" 2>"$work/munged.stderr.log" &
pids+=($!)

host=$(uname -n | cut -d. -f1)
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
cat >"$work/slurm.conf" <<CONF
ClusterName=trelwick-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=10 State=UP
CONF
export SLURM_CONF=$work/slurm.conf

for _ in $(seq 50); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
[ -S "$work/munge.socket" ] || fail "munged did not start"
slurmctld -D -i 2>"$work/slurmctld.stderr.log" &
pids+=($!)
slurmd -D -N "$host" 2>"$work/slurmd.stderr.log" &
pids+=($!)
ready=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  if timeout 5 sinfo -h -o %T 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then
    ready=1
    break
  fi
  sleep 0.5
done
[ -n "$ready" ] || fail "the node did not come up"

# wait_for_array JOB TASKS: waits for the array to leave the queue; every
# task must have completed.
wait_for_array() {
  local job=$1 tasks=$2 queued=1 deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    queued=$(timeout 5 squeue -h -j "$job" 2>/dev/null) || queued=unknown
    [ -z "$queued" ] && break
    sleep 0.5
  done
  [ -z "$queued" ] || fail "array $job still queued after 60 s"
  local states
  states=$(timeout 5 scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]*' | sort | uniq -c)
  [ "$states" = "$(printf '%7d JobState=COMPLETED' "$tasks")" ] || fail "array $job ended as: $states"
}
