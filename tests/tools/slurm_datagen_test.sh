#!/bin/bash
# trelwick-datagen as a Slurm job array on the one-node cluster of
# slurm_cluster.sh: 4 array tasks of 2 chunks each must write the chunk files
# of a local run of the same seed byte for byte, and submitting the array
# again must replay only a chunk that went missing. Skipped (77) like the
# cluster where Slurm or root is missing.
set -euo pipefail
datagen=$1 sbatch_script=$2 openings=$3

source "$(dirname "$0")/slurm_cluster.sh"

gen=(--out "$work/array" --seed 5 --depth 2 --games-per-chunk 3 --openings "$openings"
  --chess960 0.25 --openings960 random --startpos 0.25)
submit() {
  timeout 30 sbatch --parsable --array=0-3 --cpus-per-task=1 --output="$work/out/%A_%a.out" \
    --chdir="$PWD" "$sbatch_script" 2 "$datagen" "${gen[@]}"
}
job=$(submit) || fail "sbatch refused the array"
jobs+=("$job")
wait_for_array "$job" 4

timeout 60 "$datagen" "${gen[@]}" --out "$work/local" --chunks 0-7 --workers 2 2>/dev/null ||
  fail "the local run failed"
for c in $(seq 0 7); do
  cmp "$work/local/s5-$c.bin" "$work/array/s5-$c.bin" || fail "chunk $c differs"
done
[ "$(ls "$work/array" | wc -l)" -eq 9 ] || fail "the array left other files: $(ls "$work/array")"
# The tasks share one manifest: one settings block, one run line each.
ranges=$(sed -n 's/^run generator [^ ]* chunks //p' "$work/array/s5.manifest" | sort -n | tr '\n' ' ')
[ "$ranges" = "0-1 2-3 4-5 6-7 " ] || fail "manifest runs: $(cat "$work/array/s5.manifest")"

# Resubmitting the same array plays only what is missing.
rm "$work/array/s5-5.bin"
touch -d '2000-01-01' "$work/array/s5-0.bin"
job=$(submit) || fail "sbatch refused the second array"
jobs+=("$job")
wait_for_array "$job" 4
cmp "$work/local/s5-5.bin" "$work/array/s5-5.bin" || fail "the replayed chunk 5 differs"
[ "$(stat -c %Y "$work/array/s5-0.bin")" = "$(date -d 2000-01-01 +%s)" ] ||
  fail "chunk 0 was played again"
echo "slurm array test passed ($(du -bc "$work"/array/*.bin | tail -1 | cut -f1) bytes in 8 chunks)"
