#!/bin/sh
# The Slurm scripts of docs/parts.md, word for word, on a single-node Slurm started
# here (its own munge and ports), over a 100 x 100 grid: the maps and views
# of the parts and their merge must be those of one whole run.
# Usage: slurm_test.sh TILEMAPS DOCUMENT; exit status 77 when it cannot run.
set -eu
tool=$1
document=$2
for command in sbatch sinfo slurmctld slurmd munged python3; do
  command -v "$command" >/dev/null 2>&1 || { echo "skipped: needs $command (slurm-wlm, munge)"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "skipped: starts Slurm's daemons, as root only"; exit 77; }

top=$(mktemp -d)
# The daemons end with the test however it ends: a watchdog outside the
# test's own processes (a suite's time limit kills those, this shell
# first) waits for the end of a FIFO that only this shell holds open, then
# kills every daemon and removes the folder. slurmd ignores SIGTERM.
# The daemons, then what their jobs left running in the test's folder
# (a job's steps outlive a killed slurmd).
stop_daemons() {
  for pid in "$top"/*.pid; do [ -f "$pid" ] && kill -KILL "$(cat "$pid")" 2>/dev/null || true; done
  cd /
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = "$$" ] && continue
    case $(readlink "$proc/cwd" 2>/dev/null) in
      "$top"/*) kill -KILL "${proc#/proc/}" 2>/dev/null || true ;;
    esac
  done
}
mkfifo "$top/alive"
(setsid sh -c 'read _ <"$1/alive"
for pid in "$1"/*.pid; do [ -f "$pid" ] && kill -KILL "$(cat "$pid")"; done 2>/dev/null
for proc in /proc/[0-9]*; do
  case $(readlink "$proc/cwd" 2>/dev/null) in "$1"/*) kill -KILL "${proc#/proc/}" ;; esac
done 2>/dev/null
rm -rf "$1"' watchdog "$top" </dev/null >/dev/null 2>&1 &)
exec 7>"$top/alive"
cleanup() {
  stop_daemons
  rm -rf "$top"
  exec 7>&-
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$top/state" "$top/spool" "$top/work" "$top/whole"

# A munge of its own, so that a system's munge and key stay as they are.
dd if=/dev/urandom of="$top/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$top/munge.key"
# None of the daemons holds the watchdog's FIFO.
munged --force --key-file="$top/munge.key" --socket="$top/munge.socket" \
  --pid-file="$top/munged.pid" --log-file="$top/munged.log" --seed-file="$top/munge.seed" 7>&-

host=$(hostname -s)
port=$((20000 + $$ % 20000))
cat >"$top/slurm.conf" <<CONF
ClusterName=tilemapstest
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$top/munge.socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$top/state
SlurmdSpoolDir=$top/spool
SlurmctldPidFile=$top/slurmctld.pid
SlurmdPidFile=$top/slurmd.pid
SlurmctldLogFile=$top/slurmctld.log
SlurmdLogFile=$top/slurmd.log
MpiDefault=none
ReturnToService=2
# A node that says it has CPUs for every array task at once: the tasks are
# small, and one at a time they take minutes of scheduling.
SlurmdParameters=config_overrides
SchedulerParameters=sched_min_interval=100000
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host CPUs=400 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$top/slurm.conf"
slurmctld -f "$SLURM_CONF" 7>&-
slurmd -f "$SLURM_CONF" 7>&-
for i in $(seq 1 60); do
  sinfo -h -o %T 2>/dev/null | grep -q idle && break
  [ "$i" = 60 ] && { echo "Slurm did not start"; cat "$top"/*.log; exit 1; }
  sleep 1
done

# A grid of 100 x 100 tiles of 2 x 2 pixels and four samples.
python3 - "$top/work" "$(dirname "$0")/../support" <<'PY'
import os, sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from bmp_file import bmp
colours = [(0, 200, 0), (0, 100, 200), (200, 100, 0), (0, 0, 255), (90, 90, 90)]
for name, colour in zip("bsfw", colours):
    open(os.path.join(work, name + ".bmp"), "wb").write(bmp([colour], 1, 1))
for folder in ("Textures", "ForestMaps", "ThermalMaps"):
    os.makedirs(os.path.join(work, folder))
text = lambda i: "%02d" % i if i < 10 else str(i)
for i in range(100):
    for j in range(100):
        pixels = [colours[(i + 2 * j + k) % 5] for k in range(4)]
        path = os.path.join(work, "Textures", text(i) + text(j) + ".bmp")
        open(path, "wb").write(bmp(pixels, 2, 2))
PY
cp -r "$top/work/." "$top/whole"

# The document's blocks: parts.sh, merge.sh and the lines that submit them.
python3 - "$document" "$top/work" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
blocks = re.findall(r"```sh\n(.*?)```", text, re.S)
parts = [b for b in blocks if "# parts.sh" in b][0]
merge = [b for b in blocks if "# merge.sh" in b][0]
submit = [b for b in blocks if "sbatch --parsable parts.sh" in b][0]
for name, body in (("parts.sh", parts), ("merge.sh", merge), ("submit.sh", submit)):
    open(sys.argv[2] + "/" + name, "w").write(body)
PY
bin=$(dirname "$tool")
cd "$top/work"
# Each sbatch waits for its job to end, so that the test knows when all is in.
PATH="$bin:$PATH" SBATCH_WAIT=1 sh submit.sh >/dev/null || true
[ -f census.csv ] || { echo "the merge wrote no census"; cat parts/*.log "$top"/slurmctld.log | tail -40; exit 1; }

cd "$top/whole"
"$tool" --jobs 4 --overview overview.bmp --mosaic mosaic.bmp --census census.csv \
  --colours colours.csv 99 99 0 >/dev/null
status=0
for file in overview.bmp mosaic.bmp census.csv colours.csv; do
  cmp "$top/whole/$file" "$top/work/$file" || status=1
done
diff -r "$top/whole/ForestMaps" "$top/work/ForestMaps" >/dev/null || { echo "forest maps differ"; status=1; }
diff -r "$top/whole/ThermalMaps" "$top/work/ThermalMaps" >/dev/null || { echo "thermal maps differ"; status=1; }
[ "$(ls "$top/work/parts"/*.part | wc -l)" = 100 ] || { echo "not 100 parts"; status=1; }
exit $status
