#!/bin/sh
# tools/strength/fit.py: a chain of two pairings each scored 3 of 4 (one with
# draws) puts its players 400 log10(3) = 191 apart, also across the pair that
# never met; the anchor shifts the scale; unlinked players are refused.
set -eu
fit=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a\tb\t1-0\nb\ta\t0-1\na\tb\t1-0\nb\ta\t1-0\n' > "$work/ab.tsv"
printf 'b\tc\t1-0\nc\tb\t1/2-1/2\nb\tc\t1/2-1/2\nc\tb\t0-1\n' > "$work/bc.tsv"
printf 'c\t1000\n' > "$work/anchors.tsv"
out=$(python3 "$fit" "$work/ab.tsv" "$work/bc.tsv" --anchors "$work/anchors.tsv" --diff c a)
echo "$out" | grep -q '^a	4	0.750	1382	' || { echo "$out"; exit 1; }
echo "$out" | grep -q '^b	8	0.500	1191	' || { echo "$out"; exit 1; }
echo "$out" | grep -q '^c	4	0.250	1000	' || { echo "$out"; exit 1; }
echo "$out" | grep -q '^a-c	382	' || { echo "$out"; exit 1; }
printf 'd\te\t1-0\ne\td\t0-1\n' > "$work/de.tsv"
if python3 "$fit" "$work/ab.tsv" "$work/de.tsv" 2> "$work/err"; then exit 1; fi
grep -q 'no games link a with d, e' "$work/err"
