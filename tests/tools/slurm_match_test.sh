#!/bin/bash
# trelwick-match's Slurm mode on the one-node cluster of slurm_cluster.sh: a
# match of stand-in engines spread over a job array of 3 tasks must combine
# into the result of the same match played here, --combine must read it
# again from the folder, and an SPRT must cancel the array at its bound.
# Skipped (77) like the cluster where Slurm or root is missing.
set -euo pipefail
match=$1 stand_in=$2 openings=$3

source "$(dirname "$0")/slurm_cluster.sh"

S=$stand_in
game=(--engine cmd="$S" name=one --engine cmd="$S" name=two args="--crash-at 40" --nodes 1
  --games 12 --max-moves 60 --openings "$openings" --order random --seed 9 --no-pgn-comments)
# The lines that must agree: scores, pairs, the engines' games, points and forfeits.
figures() { grep -E '^  (Score|Pairs)|^(one|two) ' "$1" | awk '{ if ($1 == "one" || $1 == "two") print $1, $2, $3, $4, $5, $6, $7, $8; else print }'; }

timeout 120 "$match" "${game[@]}" --concurrency 2 >"$work/local.out" 2>&1 || fail "the local match failed"
timeout 120 "$match" "${game[@]}" --slurm 3 --slurm-dir "$work/array" --pgn "$work/array.pgn" \
  >"$work/array.out" 2>&1 || { cat "$work/array.out"; fail "the Slurm match failed"; }
job=$(sed -n 's/^Slurm job \([0-9]*\):.*/\1/p' "$work/array.out")
[ -n "$job" ] || fail "no job number in: $(head -3 "$work/array.out")"
jobs+=("$job")
wait_for_array "$job" 3
figures "$work/local.out" >"$work/local.figures"
figures "$work/array.out" >"$work/array.figures"
[ -s "$work/local.figures" ] && cmp -s "$work/local.figures" "$work/array.figures" ||
  fail "the array's result differs: $(diff "$work/local.figures" "$work/array.figures")"
grep -q 'Finished 12 games in 3 tasks' "$work/array.out" || fail "not 12 games in 3 tasks"
[ "$(grep -c '^\[Event ' "$work/array.pgn")" = 12 ] || fail "not 12 games in the combined PGN"

timeout 30 "$match" --combine "$work/array" >"$work/combine.out" 2>&1 || fail "--combine failed"
figures "$work/combine.out" >"$work/combine.figures"
cmp -s "$work/local.figures" "$work/combine.figures" || fail "--combine differs"

# Far more games than the test waits for: the SPRT's verdict must end them.
timeout 120 "$match" --engine cmd="$S" name=good args="--score 700" --engine cmd="$S" name=bad \
  args="--score -700" --nodes 1 --resign movecount=1 score=600 --sprt elo0=0 elo1=200 --slurm 2 \
  --slurm-dir "$work/sprt" >"$work/sprt.out" 2>&1 ||
  { cat "$work/sprt.out"; fail "the Slurm SPRT failed"; }
job=$(sed -n 's/^Slurm job \([0-9]*\):.*/\1/p' "$work/sprt.out")
jobs+=("$job")
grep -q 'H1 accepted' "$work/sprt.out" || fail "no H1 verdict: $(tail -5 "$work/sprt.out")"
[ -z "$(timeout 5 squeue -h -j "$job" 2>/dev/null)" ] || fail "the SPRT's array is still queued"
echo "slurm match test passed ($(sed -n 's/^Finished \(.*\)/\1/p' "$work/sprt.out") for the SPRT)"
