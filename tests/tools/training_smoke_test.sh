#!/bin/sh
# The training tools end to end on a tiny data set: generate, train one short
# pass, export with verification, and load the result through "EvalFile".
# It shows the tools still work, not that the network is any good.
set -eu
tools=$1 engine=$2 openings=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A share of Chess960 and start-position games; a chunk depends only on the
# seed and its number, so one worker playing chunks 0-2 writes the same files.
gen="--depth 2 --games-per-chunk 4 --seed 3 --openings $openings --chess960 0.3 --openings960 random --startpos 0.2"
"$tools/trelwick-datagen" --out "$work/data" --positions 400 --workers 2 $gen
"$tools/trelwick-datagen" --out "$work/again" --chunks 0-2 --workers 1 $gen
for c in 0 1 2; do cmp "$work/data/s3-$c.bin" "$work/again/s3-$c.bin"; done

# One process: its workers are threads of it, with no child process.
"$tools/trelwick-datagen" --out "$work/threads" --positions 100000000 --workers 2 $gen 2>/dev/null &
run=$!
threads=0
for _ in $(seq 300); do # start-up takes seconds in the sanitizer builds
  threads=$(ls "/proc/$run/task" 2>/dev/null | wc -l)
  [ "$threads" -ge 3 ] && break
  sleep 0.1
done
children=$(cat /proc/$run/task/*/children 2>/dev/null || true)
kill "$run"
wait "$run" || true
[ "$threads" -ge 3 ] || { echo "expected the main thread and 2 workers, saw $threads threads"; exit 1; }
[ -z "$children" ] || { echo "worker processes $children"; exit 1; }
"$tools/trelwick-train" --data "$work/data" --out "$work/run" --epochs 1 --batch 128 --threads 2
# A fixed validation set: every record of its directory, none of --data's.
"$tools/trelwick-train" --data "$work/data" --validation-data "$work/again" --out "$work/fixed" \
  --epochs 1 --batch 128 --threads 2 2>"$work/fixed.log"
records=$(($(cat "$work"/again/*.bin | wc -c) / 32))
grep -q ", $records validation records" "$work/fixed.log" ||
  { echo "expected $records validation records:"; cat "$work/fixed.log"; exit 1; }
"$tools/trelwick-export" --checkpoint "$work/run/last.ckpt" --out "$work/smoke.nnue" \
  --data "$work/data" --positions 500
printf 'setoption name EvalFile value %s\ngo depth 3\nquit\n' "$work/smoke.nnue" |
  "$engine" >"$work/engine.out"
grep -q "info string NNUE evaluation using $work/smoke.nnue enabled" "$work/engine.out"
grep -q "^bestmove " "$work/engine.out"
echo "training tools smoke test passed"
