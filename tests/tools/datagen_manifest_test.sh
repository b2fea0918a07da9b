#!/bin/sh
# The data directory's manifest: the first run of a seed records its settings
# and chunks, a run with other settings is refused (and writes nothing), a
# moved openings file of the same content is accepted, and --replay
# regenerates a directory byte for byte, chunk ranges and positions runs alike.
set -eu
datagen=$1 openings=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen="--depth 1 --games-per-chunk 2 --seed 5 --workers 2 --chess960 0.25 --openings960 random"
"$datagen" --out "$work/a" --chunks 0-2 --openings "$openings" $gen 2>/dev/null
"$datagen" --out "$work/a" --positions 300 --openings "$openings" $gen 2>/dev/null
manifest="$work/a/s5.manifest"
grep -qx 'depth 1' "$manifest"
grep -qx 'chess960 0.25' "$manifest"
grep -q '^openings-content fnv1a64:[0-9a-f]\{16\}$' "$manifest"
grep -q '^run generator [^ ]* chunks 0-2$' "$manifest"
[ "$(grep -c '^run ' "$manifest")" -eq 2 ] || { cat "$manifest"; exit 1; }

# Runs that would mix other games into seed 5: each is refused and names why.
cp "$openings" "$work/book.epd"
echo "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" >>"$work/book.epd"
while read -r why options; do
  cp "$manifest" "$work/before"
  if "$datagen" --out "$work/a" --chunks 9999-9999 $gen $options 2>"$work/refused" </dev/null; then
    echo "a run with $options was accepted"
    exit 1
  fi
  grep -q "^  $why: recorded" "$work/refused" || { cat "$work/refused"; exit 1; }
  cmp "$manifest" "$work/before"
  [ ! -e "$work/a/s5-9999.bin" ]
done <<EOF
depth --openings $openings --depth 2
openings-content --openings $work/book.epd
openings960-content --openings $openings --openings960 $openings
EOF

# The same book under another path is the same data.
cp "$openings" "$work/moved.epd"
"$datagen" --out "$work/a" --chunks 9999-9999 --openings "$work/moved.epd" $gen 2>/dev/null

"$datagen" --out "$work/b" --replay "$manifest" --openings "$openings" --workers 1 2>/dev/null
for chunk in "$work"/a/s5-*.bin; do cmp "$chunk" "$work/b/$(basename "$chunk")"; done
[ "$(ls "$work"/a/*.bin | wc -l)" -eq "$(ls "$work"/b/*.bin | wc -l)" ]
echo "datagen manifest test passed"
