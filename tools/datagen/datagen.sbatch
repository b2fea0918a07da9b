#!/bin/bash
# One task of a trelwick-datagen job array. Task i plays chunks
# i*K to i*K+K-1 of the seed, one worker per CPU of the task, and ends when all
# of them are written. A chunk depends only on the seed and its number, so the
# array writes exactly what a local run of the same seed writes, and
# submitting the same array again plays only the chunks still missing.
#
#   sbatch --array=0-99 --cpus-per-task=8 tools/datagen/datagen.sbatch K \
#     build/tools/trelwick-datagen --out DATA/n7 --seed 7 --depth 7 [options]
#
# Run it from the repository (relative paths are the submitting directory's);
# DATA must be a directory every node sees. See docs/training.md.
#SBATCH --job-name=trelwick-datagen
#SBATCH --ntasks=1
#SBATCH --output=trelwick-datagen-%A_%a.out
set -euo pipefail
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=FIRST-LAST datagen.sbatch CHUNKS_PER_TASK DATAGEN [OPTIONS...]" >&2
  exit 2
fi
per_task=$1
shift
first=$((SLURM_ARRAY_TASK_ID * per_task))
exec "$@" --chunks "$first-$((first + per_task - 1))" --workers "${SLURM_CPUS_PER_TASK:-1}"
