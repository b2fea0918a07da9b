#!/bin/bash
# trelwick-match against stand-in engines (tests/support/stand_in_engine.cpp):
# forfeits of every kind with the match going on, engines that cannot
# start, castling notation, adjudication by tablebases, score and length,
# PGN books, an SPRT that stops at its bound, repeatable seeds, and a few
# games of the real engine.
set -euo pipefail
match=$1 stand_in=$2 engine=$3 data=$4

work=$(mktemp -d /tmp/trelwick-match-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# run NAME STATUS ARGS...: the match's output (both streams) in $work/NAME.
run() {
  local name=$1 want=$2 status=0
  shift 2
  timeout 120 "$match" "$@" >"$work/$name" 2>&1 || status=$?
  [ "$status" = "$want" ] || {
    fail "$name: status $status, not $want"
    tail -n 20 "$work/$name"
  }
}
has() { grep -qE -- "$2" "$work/$1" || fail "$1: no line matching '$2'"; }
lacks() { ! grep -qE -- "$2" "$work/$1" || fail "$1: a line matches '$2'"; }

S=$stand_in
# Forfeits: each misbehaving engine loses its two games from its third
# move on, and the match plays all eight.
# The good engine has time to spare on a loaded machine; the others' clocks
# are short, so that oversteps and hangs come soon.
run forfeits 0 --engine cmd="$S" name=good tc=5+0.1 --engine cmd="$S" name=crasher args="--crash-at 3" \
  --engine cmd="$S" name=hanger args="--hang-at 3" --engine cmd="$S" name=cheat args="--illegal-at 3" \
  --engine cmd="$S" name=slow args="--slow-at 3 --slow-ms 400" \
  --tc 0.3+0.01 --stop-grace 600 --games 2 --max-moves 30 --openings "$data/openings.epd" \
  --concurrency 4
#   engine games points time-loss hang crash illegal start-fail
has forfeits '^good +8 +8\.0 +0 +0 +0 +0 +0 '
has forfeits '^crasher +2 +0\.0 +0 +0 +2 +0 +0 '
has forfeits '^hanger +2 +0\.0 +0 +2 +0 +0 +0 '
has forfeits '^cheat +2 +0\.0 +0 +0 +0 +2 +0 '
has forfeits '^slow +2 +0\.0 +2 +0 +0 +0 +0 '
has forfeits 'makes an illegal move: a1a1'
has forfeits 'its last lines'

# An engine that fails at its first start stops the match with an error.
run no_uciok 1 --engine cmd="$S" --engine cmd="$S" arg=--no-uciok --uci-timeout 0.5 --nodes 1
has no_uciok 'no uciok within 500 ms'
run missing 1 --engine cmd="$S" --engine cmd="$work/nothing-here" --nodes 1
has missing 'cannot start'
run usage 2 --engine cmd="$S" --nodes 1
has usage 'two or more --engine'

# Castling must be written as the variant wants: king two squares in
# standard chess, king takes rook in Chess960.
echo 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1' >"$work/castle.epd"
for variant in standard chess960; do
  flag=()
  [ $variant = chess960 ] && flag=(--chess960)
  run "castle_$variant" 0 --engine cmd="$S" name=wrong arg=--wrong-castling --engine cmd="$S" \
    name=right "${flag[@]}" --openings "$work/castle.epd" --nodes 1 --games 2 --max-moves 10
  has "castle_$variant" '^wrong +2 +0\.0 +0 +0 +0 +2 '
  has "castle_$variant" '^right +2 +2\.0 +0 +0 +0 +0 '
done
run castle_rights 1 --engine cmd="$S" --engine cmd="$S" --nodes 1 \
  --openings "$data/openings960.epd"
has castle_rights 'castling rights of Chess960'

# Tablebases end a game they hold, a win only where the fifty-move count
# already run leaves it one; the rules end dead positions.
cat >"$work/endings.epd" <<'EPD'
8/8/8/8/8/2k5/8/KQ6 w - - 0 1
8/8/8/3n4/8/2k5/8/K6N w - - 0 1
8/8/8/8/8/2k5/8/K7 w - - 0 1
8/8/8/8/8/k7/8/K6R w - - 96 90
8/8/8/8/8/2k5/8/KQ6 w - - 100 90
EPD
run endings 0 --engine cmd="$S" --engine cmd="$S" --nodes 1 --games 10 --max-moves 1 \
  --openings "$work/endings.epd" --syzygy "$data/syzygy" --pgn "$work/endings.pgn"
[ "$(grep -c 'White wins by tablebase adjudication} 0 plies, opening endings.epd:1' "$work/endings")" = 2 ] ||
  fail "endings: KQvK not adjudicated twice"
[ "$(grep -c 'Draw by tablebase adjudication} 0 plies, opening endings.epd:2' "$work/endings")" = 2 ] ||
  fail "endings: KNvKN not a tablebase draw"
has endings 'Draw by insufficient mating material} 0 plies, opening endings.epd:3'
lacks endings 'wins by tablebase adjudication} [0-9]+ plies, opening endings.epd:4'
has endings 'Draw by fifty moves rule} 0 plies, opening endings.epd:5'
has endings 'Pairs +\[LL LD DD\+WL WD WW\] = \[0 0 5 0 0\]'
grep -q '\[Termination "adjudication"\]' "$work/endings.pgn" || fail "endings: PGN Termination"
run no_tables 1 --engine cmd="$S" --engine cmd="$S" --nodes 1 --syzygy "$work"
has no_tables 'no Syzygy tables'

# Scores: two-sided resignation and the draw rule.
run resign 0 --engine cmd="$S" name=up args="--score 700" --engine cmd="$S" name=down \
  args="--score -700" --nodes 1 --games 2 --resign movecount=3 score=600
has resign '\{White wins by adjudication\} 6 plies'
has resign '\{Black wins by adjudication\} 6 plies'
has resign '^up +2 +2\.0 '
run draw 0 --engine cmd="$S" args="--score 0" --engine cmd="$S" args="--score 0" --nodes 1 \
  --games 2 --draw movenumber=3 movecount=2 score=10
[ "$(grep -c '{Draw by adjudication} 6 plies' "$work/draw")" = 2 ] || fail "draw: not adjudicated at ply 6"

# A PGN book: its moves open the games and stand in the PGN written.
cat >"$work/book.pgn" <<'PGN'
[Event "one"]
[White "x"]

1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6 3. d4) 3. Bb5 $1 *

[Event "two"]
[FEN "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1"]
[SetUp "1"]

1... d5 2. c4 1/2-1/2

1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 *
PGN
run book 0 --engine cmd="$S" --engine cmd="$S" --nodes 1 --games 6 --max-moves 8 \
  --openings "$work/book.pgn" --pgn "$work/book.out.pgn" --no-pgn-comments
tr '\n' ' ' <"$work/book.out.pgn" >"$work/book.flat"
has book.flat '1\. e4 e5 2\. Nf3 Nc6 3\. Bb5 '
has book.flat '1\.\.\. d5 2\. c4 '
has book '\{Draw by maximum game length\} 16 plies, opening book\.pgn:1'
has book '\{Draw by 3-fold repetition\} 8 plies, opening book\.pgn:12'
[ "$(grep -c '^\[Event ' "$work/book.out.pgn")" = 6 ] || fail "book: not six games in the PGN"
printf '1. e4 e5 2. Ke3 *\n' >"$work/bad.pgn"
run bad_book 1 --engine cmd="$S" --engine cmd="$S" --nodes 1 --openings "$work/bad.pgn"
has bad_book 'bad\.pgn:1: "Ke3" is not a legal move there'

# The SPRT stops at its bound; the pairs counted are whole.
run sprt 0 --engine cmd="$S" name=good args="--score 700" --engine cmd="$S" name=bad \
  args="--score -700" --nodes 1 --resign movecount=1 score=600 --sprt elo0=0 elo1=200 \
  --concurrency 2 --json "$work/sprt.json" --resume "$work/sprt.games"
has sprt 'SPRT +elo0 0 elo1 200 alpha 0\.05 beta 0\.05: LLR [0-9.]+ \(-2\.94, 2\.94\) H1 accepted'
has sprt 'good vs bad: [0-9]+ games, [0-9]+ complete pairs'
grep -q '"verdict": "H1"' "$work/sprt.json" || fail "sprt: JSON verdict"
games=$(sed -n 's/^good vs bad: \([0-9]*\) games.*/\1/p' "$work/sprt")
[ "${games:-0}" -gt 0 ] && [ "${games:-0}" -lt 100 ] || fail "sprt: stopped after ${games:-no} games"
# Resumed, a decided SPRT plays no more games.
run sprt_resumed 0 --engine cmd="$S" name=good args="--score 700" --engine cmd="$S" name=bad \
  args="--score -700" --nodes 1 --resign movecount=1 score=600 --sprt elo0=0 elo1=200 \
  --concurrency 2 --json "$work/sprt.json" --resume "$work/sprt.games"
has sprt_resumed "^Resumed $games games from .*; 0 pairs to play"
has sprt_resumed "^good vs bad: $games games"

# Ctrl-C ends the match with the games finished summarised and written.
timeout 60 "$match" --engine cmd="$S" args="--slow-at 1 --slow-ms 20" --engine cmd="$S" --nodes 1 \
  --max-moves 10 --games 1000 --pgn "$work/interrupted.pgn" --resume "$work/interrupted.games" \
  >"$work/interrupted" 2>&1 &
for _ in $(seq 300); do
  grep -q '^\[Event ' "$work/interrupted.pgn" 2>/dev/null && break
  sleep 0.1
done
kill -INT $!
status=0
wait $! || status=$?
[ "$status" = 130 ] || fail "interrupted: status $status, not 130"
has interrupted '^Finished [1-9][0-9]* games'
finished=$(sed -n 's/^Finished \([0-9]*\) games.*/\1/p' "$work/interrupted")
[ "$(grep -c '^\[Event ' "$work/interrupted.pgn")" = "${finished:-none}" ] ||
  fail "interrupted: the PGN does not hold the $finished games finished"
[ "$(grep -c '^game' "$work/interrupted.games")" = "${finished:-none}" ] ||
  fail "interrupted: the journal does not hold the $finished games finished"

# A journal: a match cut off goes on from its whole pairs with its seed, a
# pair cut short and a line cut off mid-write played again, and the PGN
# keeps the games of the pairs resumed. Another match's file is refused.
journal=(--engine cmd="$S" --engine cmd="$S" arg=--name arg=other --nodes 1 --max-moves 20
  --openings "$data/openings.epd" --order random --concurrency 3 --quiet)
run journal_full 0 "${journal[@]}" --games 8 --seed 77 --resume "$work/full.games" \
  --pgn "$work/full.pgn"
{
  head -n 1 "$work/full.games"
  awk -F'\t' '$2 == 0 || ($2 == 1 && $3 == 0)' "$work/full.games"
  printf 'game\t2\t0\t0'
} >"$work/cut.games"
cp "$work/full.pgn" "$work/cut.pgn"
run journal_cut 0 "${journal[@]}" --games 8 --resume "$work/cut.games" --pgn "$work/cut.pgn"
has journal_cut '^Resumed 2 games from .*cut\.games; 3 pairs to play'
has journal_cut 'seed 77\)'
for f in full cut; do cut -f 2,3,7,8,21,22 "$work/$f.games" | sort >"$work/$f.results"; done
cmp -s "$work/full.results" "$work/cut.results" || fail "journal_cut: not the games of the full run"
[ "$(grep '^\[Round ' "$work/cut.pgn" | sort -u | wc -l)" = 8 ] &&
  [ "$(grep -c '^\[Event ' "$work/cut.pgn")" = 8 ] || fail "journal_cut: the PGN's games"
run journal_other 1 "${journal[@]}" --games 8 --depth 2 --resume "$work/cut.games"
has journal_other 'cut\.games holds the games of another match'
run journal_seed 1 "${journal[@]}" --games 8 --seed 78 --resume "$work/cut.games"
has journal_seed 'holds the games of seed 77, not 78'

# A seed repeats the random order and so the games.
for n in 1 2; do
  run "seeded$n" 0 --engine cmd="$S" --engine cmd="$S" arg=--name arg=other --nodes 1 \
    --games 6 --max-moves 20 --openings "$data/openings.epd" --order random --seed 77 \
    --concurrency 3 --pgn "$work/seeded$n.pgn" --no-pgn-comments --quiet
  grep -v '^\[Date ' "$work/seeded$n.pgn" | sort >"$work/seeded$n.sorted"
done
cmp -s "$work/seeded1.sorted" "$work/seeded2.sorted" || fail "seeded: the games differ"
has seeded1 'openings .*openings\.epd \(300, random, seed 77\)'

# The engine itself, at a few nodes a move, on a clock and with time odds.
run engine 0 --engine cmd="$engine" name=trelwick option.Hash=4 tc=2+0.05 --engine cmd="$S" \
  --nodes 300 --tc 1+0.01 --games 2 --max-moves 25 --openings "$data/openings.epd"
has engine '^trelwick +2 +[0-9.]+ +0 +0 +0 +0 +0 '
has engine 'engine 1: trelwick +tc=2\+0\.05 nodes=300'

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "match tests passed"
