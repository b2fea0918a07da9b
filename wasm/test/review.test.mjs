// The review module: reading games (faults named by game and move, Chess960
// castling), the win/draw/loss model, and the marks a real engine gives
// small hand-made games (a queen lost is "??", a forced mate is a mate).
//   TRELWICK_NATIVE=build/trelwick node --test wasm/test/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { parsePgn, startingPosition, walk } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import {
  UciSession, annotatedPgn, classify, evalGraphSvg, expectedScore, gameFromMoves, readEvals, readGames, reviewGame,
  winRatePermille,
} from '../src/review.mjs';

const NATIVE = process.env.TRELWICK_NATIVE ?? new URL('../../build/trelwick', import.meta.url).pathname;
const DEPTH = 10;

const LONG_GAME = '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O f6 6. d4 exd4 7. Nxd4 c5 8. Nb3 Qxd1 ' +
  '9. Rxd1 Bg4 10. f3 Be6 11. Nc3 Bd6 12. Be3 b6 13. a4 O-O-O 14. Kf2 Ne7 15. a5 Kb7 16. axb6 cxb6 ' +
  '17. Rxa6 Kxa6 18. Ra1+ Kb7 19. Nb5 Bb8 20. Bf4 Bxf4 21. e5 Bxe5 22. Nd6+ Kc7 ';

test('bad input is named by game and move', () => {
  const cases = [
    ['', 'the input is empty'],
    ['  \n\n', 'the input is empty'],
    ['hello world', 'game 1: "hello" is not PGN movetext (is this a PGN file?)'],
    ['[Event "x"]\n', 'game 1 has no moves'],
    [LONG_GAME + '23. Nxz8 *', 'game 1: move 23. "Nxz8" is not a move'],
    [LONG_GAME + '23. Kf4 *', 'game 1: illegal move 23. Kf4'],
    [LONG_GAME + '23. Nb5+ Kb8 24. Qd1 *', 'game 1: illegal move 24. Qd1'],
    ['[White "A"]\n[Black "B"]\n\n1. e4 e5 *\n\n[White "C"]\n[Black "D"]\n\n1. e4 e5 2. Ke3 *\n',
      'game 2 (C - D): illegal move 2. Ke3'],
    ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4 *', 'game 1: the FEN "8/8/8/8/8/8/8/8 w - - 0 1" is not a legal position'],
    ['[Variant "Atomic"]\n\n1. e4 *', 'game 1: variant "Atomic" is not chess or Chess960'],
    ['[FEN "4k3/8/8/8/8/8/8/4K3 b - - 0 40"]\n\n40... Kd2 *', 'game 1: illegal move 40... Kd2'],
  ];
  for (const [text, message] of cases) {
    assert.throws(() => readGames(text), { name: 'ReviewInputError', message }, JSON.stringify(text));
  }
});

test('games read: comments, variations and several games; castling in both forms', () => {
  const games = readGames('[White "A"]\n[Black "B"]\n\n1. e4 {a comment\nover two lines} e5 (1... c5 2. Nf3) ' +
    '2. Nf3 $1 Nc6 3. Bc4 Bc5 4. O-O Nf6 1-0\n\n1. d4 *\n');
  assert.equal(games.length, 2);
  assert.deepEqual(games[0].moves.map(m => m.uci), ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1c4', 'f8c5', 'e1g1', 'g8f6']);
  assert.equal(games[0].chess960, false);
  assert.equal(games[1].moves.length, 1);
  // Chess960 from its FEN: the king castles onto its rook, on g1 here.
  const c960 = readGames('[Variant "Chess960"]\n[FEN "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1"]\n\n' +
    '1. O-O O-O-O 2. d4 *');
  assert.equal(c960[0].chess960, true);
  assert.deepEqual(c960[0].moves.map(m => m.uci), ['e1g1', 'e8b8', 'd2d4']);
  const fromPage = gameFromMoves('1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1', ['e1g1', 'O-O-O']);
  assert.equal(fromPage.chess960, true);
  assert.deepEqual(fromPage.moves.map(m => m.san), ['O-O', 'O-O-O']);
});

test('marks by the drop in expected score, and for a mate let in', () => {
  const cases = [
    [0.5, 0.36, false, null],
    [0.5, 0.34, false, 'inaccuracy'],
    [0.5, 0.24, false, 'mistake'],
    [0.9, 0.5, false, 'blunder'],
    [0.45, 0.45, true, 'blunder'],
    [0.08, 0.01, true, 'blunder'],
    [0.01, 0, true, null], // lost before it
    [0.3, 0.9, false, null],
  ];
  for (const [before, after, mate, name] of cases) {
    assert.equal(classify(before, after, mate)?.name ?? null, name, `${before} to ${after}${mate ? ', mate' : ''}`);
  }
});

test('the engine\'s win/draw/loss model', () => {
  // The model's values at the start and far into the game.
  assert.equal(winRatePermille(0, 0), 106);
  assert.equal(expectedScore({ score: { kind: 'cp', value: 0 } }, 0), 0.5);
  assert.ok(expectedScore({ score: { kind: 'cp', value: 300 } }, 60) > 0.9);
  assert.equal(expectedScore({ score: { kind: 'mate', value: -2 } }, 60), 0);
  assert.equal(expectedScore({ score: { kind: 'cp', value: 35 }, wdl: [400, 500, 100] }, 20), 0.65);
});

test('an engine that never answers fails the handshake, not hangs', async () => {
  const silent = { send() {}, onLine: null };
  const session = new UciSession(silent, { name: 'the engine "cat"', handshakeMs: 50 });
  await assert.rejects(session.start(), { message: 'the engine "cat" did not answer "uci" within 0.05 s' });
  await assert.rejects(session.ready(), { message: 'the engine "cat" did not answer "uci" within 0.05 s' });
});

// A UCI engine process for the review.
function engineProcess(command) {
  const child = spawn(command, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let callback = null;
  createInterface({ input: child.stdout }).on('line', line => callback?.(line));
  return {
    send: line => child.stdin.write(line + '\n'),
    set onLine(f) { callback = f; },
    close: () => child.stdin.end(),
  };
}

async function review(pgn) {
  const engine = engineProcess(NATIVE);
  try {
    const session = new UciSession(engine);
    await session.start();
    return await reviewGame(session, readGames(pgn)[0], { depth: DEPTH });
  } finally {
    engine.close();
  }
}

const skip = existsSync(NATIVE) ? false : `no engine at ${NATIVE} (make build)`;

test('a queen given away is a blunder, with the better move', { skip }, async () => {
  const result = await review('1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *');
  const queen = result.moves[4];
  assert.equal(queen.san, 'Qxe5+');
  assert.equal(queen.mark, 'blunder');
  assert.notEqual(queen.best.san, 'Qxe5+');
  assert.equal(result.moves[5].mark, null, 'taking the queen is no mistake');
  assert.equal(result.summary.white.blunder, 1);
  assert.equal(result.summary.black.blunder, 0);
  const pgn = annotatedPgn(result).replace(/\s+/g, ' ');
  assert.match(pgn, /3\. Qxe5\+ \$4 \{ \[%eval -\d+\.\d\d\] Blunder\. \S+ was best\. \} \( 3\. /);
});

test('a forced mate is a mate, not a huge score', { skip }, async () => {
  const result = await review('1. f3 e5 2. g4 Qh4# 0-1');
  assert.equal(result.moves[2].mark, 'blunder');
  assert.deepEqual(result.moves[2].score, { kind: 'mate', value: -1 });
  assert.equal(result.moves[2].best && result.moves[2].best.san !== 'g4', true);
  const evals = readEvals(annotatedPgn(result))[0];
  assert.deepEqual(evals.map(e => e.san), ['f3', 'e5', 'g4', 'Qh4#']);
  assert.deepEqual(evals[2].evaluation, { mate: -1, depth: undefined });
  assert.deepEqual(evals[2].nags, [4]);
  assert.ok(Object.is(evals[3].evaluation.mate, -0), 'Black has mated on the board');
  assert.match(annotatedPgn(result).replace(/\s+/g, ' '), /Qh4# \{ \[%eval #-0\] \}/);
});

test('a game from a Chess960 FEN, castling both ways', { skip }, async () => {
  const fen = '1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1';
  const result = await review(`[Variant "Chess960"]\n[FEN "${fen}"]\n\n1. O-O O-O-O 2. d4 d5 *`);
  assert.equal(result.moves.length, 4);
  const pgn = annotatedPgn(result);
  const back = parsePgn(pgn)[0];
  assert.equal(back.headers.get('FEN'), fen.replace('GBgb', 'KQkq'), 'X-FEN: the outer rooks');
  assert.equal(back.headers.get('Variant'), 'Chess960');
  const again = readGames(pgn)[0];
  assert.deepEqual(again.moves.map(m => m.san), ['O-O', 'O-O-O', 'd4', 'd5']);
  assert.ok(readEvals(pgn)[0].every(e => e.evaluation), 'an eval on every move');
  // The graph: one point per position, one dot per mark.
  const svg = evalGraphSvg(result);
  assert.equal((svg.match(/data-ply="/g) ?? []).length, 5);
});

test('a long game: an eval on every move, and every variation legal', { skip }, async () => {
  const result = await review(LONG_GAME + '*');
  const pgn = annotatedPgn(result);
  const evals = readEvals(pgn)[0];
  assert.equal(evals.length, 44);
  const long = pgn.split('\n').filter(line => line.length > 79);
  assert.deepEqual(long, [], 'movetext lines of 79 characters at most');
  assert.doesNotMatch(pgn, /\[%eval\n/);
  assert.ok(evals.every(e => e.evaluation), 'an eval on every move');
  assert.equal(result.moves.find(m => m.san === 'Rxa6')?.mark, 'blunder', '17. Rxa6 gives a rook away');
  // Every move of every variation is legal where it stands.
  const game = parsePgn(pgn)[0];
  let moves = 0, illegal = [];
  walk(game.moves, startingPosition(game.headers).unwrap(), (pos, node) => {
    const move = parseSan(pos, node.san);
    if (!move) return illegal.push(node.san) && false;
    pos.play(move);
    moves++;
  });
  assert.deepEqual(illegal, []);
  const marked = result.moves.filter(m => m.mark).length;
  assert.ok(moves > 44 + marked, `${moves} moves in all, ${marked} marks`);
});
