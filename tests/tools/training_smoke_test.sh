#!/bin/sh
# The training tools end to end on a tiny data set: generate, train one short
# pass, export with verification, and load the result through "EvalFile".
# It shows the tools still work, not that the network is any good.
set -eu
tools=$1 engine=$2 openings=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tools/trelwick-datagen" --out "$work/data" --positions 400 --workers 2 --depth 2 \
  --games-per-chunk 4 --seed 3 --openings "$openings"
"$tools/trelwick-train" --data "$work/data" --out "$work/run" --epochs 1 --batch 128 --threads 2
"$tools/trelwick-export" --checkpoint "$work/run/last.ckpt" --out "$work/smoke.nnue" \
  --data "$work/data" --positions 500
printf 'setoption name EvalFile value %s\ngo depth 3\nquit\n' "$work/smoke.nnue" |
  "$engine" >"$work/engine.out"
grep -q "info string NNUE evaluation using $work/smoke.nnue enabled" "$work/engine.out"
grep -q "^bestmove " "$work/engine.out"
echo "training tools smoke test passed"
