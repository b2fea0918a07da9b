// "trelwick review" as a user runs it, from the packed package's program:
// bad input gets one message naming the game and move, status 1 and nothing
// on standard output; several games are reviewed in turn, with a graph each.
//   TRELWICK_NATIVE=build/trelwick TRELWICK_CLI=build-wasm/package/bin/trelwick.js node --test wasm/test/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readEvals } from '../src/review.mjs';

const root = new URL('../../', import.meta.url).pathname;
const NATIVE = process.env.TRELWICK_NATIVE ?? join(root, 'build/trelwick');
const CLI = process.env.TRELWICK_CLI ?? join(root, 'build-wasm/package/bin/trelwick.js');
const skip = !existsSync(CLI) ? `no ${CLI} (make wasm)` : !existsSync(NATIVE) ? `no ${NATIVE} (make build)` : false;

const dir = mkdtempSync(join(tmpdir(), 'trelwick-review-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));

function run(args, input) {
  const result = spawnSync(process.execPath, [CLI, 'review', ...args], { input, encoding: 'utf8', timeout: 120000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function file(name, text) {
  const path = join(dir, name);
  writeFileSync(path, text);
  return path;
}

const OPENING = '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O ' +
  '9. h3 Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 15. Nb1 h6 16. Bh4 c5 ' +
  '17. dxe5 Nxe4 18. Bxe7 Qxe7 19. exd6 Qf6 20. Nbd2 Nxd6 21. Nc4 Nxc4 22. Bxc4 Nb6 ';

test('bad input: one message, status 1, nothing written', { skip }, () => {
  const cases = [
    ['empty file', file('empty.pgn', ''), 'the input is empty'],
    ['not PGN', file('prose.pgn', 'Dear diary, today I lost again.\n'), 'game 1: "Dear" is not PGN movetext (is this a PGN file?)'],
    ['binary', file('binary.pgn', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2])), 'the input is not PGN (it is binary)'],
    ['illegal move at move 23', file('illegal.pgn', `[White "Ann"]\n[Black "Bob"]\n\n${OPENING}23. Qxh7 *\n`),
      'game 1 (Ann - Bob): illegal move 23. Qxh7'],
    ['unreadable move at move 23', file('unread.pgn', `${OPENING}23. Nz5 *\n`), 'game 1: move 23. "Nz5" is not a move'],
    ['a bad second game, after a good first', file('second.pgn', `1. e4 e5 *\n\n[White "C"]\n[Black "D"]\n\n1. d4 Ke7 *\n`),
      'game 2 (C - D): illegal move 1... Ke7'],
    ['a FEN that is no position', file('fen.pgn', '[SetUp "1"]\n[FEN "rnbqkbnr/pppppppp/8 w - - 0 1"]\n\n1. e4 *\n'),
      'game 1: the FEN "rnbqkbnr/pppppppp/8 w - - 0 1" is not a legal position'],
    ['no such file', join(dir, 'missing.pgn'), 'no such file'],
  ];
  for (const [what, path, message] of cases) {
    const { status, stdout, stderr } = run([path, '--engine', NATIVE]);
    assert.equal(status, 1, what);
    assert.equal(stdout, '', what);
    assert.equal(stderr, `trelwick review: ${path}: ${message}\n`, what);
  }
  const piped = run(['-', '--engine', NATIVE], '1. e4 e5 2. Kf3 *');
  assert.deepEqual([piped.status, piped.stdout, piped.stderr],
    [1, '', 'trelwick review: standard input: game 1: illegal move 2. Kf3\n']);
});

test('usage errors: status 2 and the usage', { skip }, () => {
  const cases = [
    [[], 'no PGN file given'],
    [['a.pgn', '--depth', '0'], '--depth needs a whole number from 1 to 99'],
    [['a.pgn', '--depth', '5', '--movetime', '100'], '--depth or --movetime, not both'],
    [['a.pgn', '--multipv', '3'], '--multipv needs a whole number from 1 to 2'],
    [['a.pgn', '--engine'], '--engine needs a command'],
    [['a.pgn', '--colour'], 'unknown option --colour'],
  ];
  for (const [args, message] of cases) {
    const { status, stdout, stderr } = run(args);
    assert.equal(status, 2, args.join(' '));
    assert.equal(stdout, '');
    assert.ok(stderr.startsWith(`trelwick review: ${message}\n\nUsage: trelwick review`), stderr);
  }
});

test('an engine that fails: status 1 and what happened', { skip }, () => {
  const games = file('ok.pgn', '1. e4 e5 *\n');
  const { status, stderr } = run([games, '--engine', 'false']);
  assert.equal(status, 1);
  assert.match(stderr, /trelwick review: the engine "false" ended \(status 1\)\n$/);
});

test('MultiPV 2: two better lines for a marked move', { skip }, () => {
  const games = file('multipv.pgn', '1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *\n');
  const { status, stdout } = run([games, '--engine', NATIVE, '--depth', '8', '--multipv', '2']);
  assert.equal(status, 0);
  const text = stdout.replace(/\s+/g, ' ');
  const after = text.slice(text.indexOf('3. Qxe5+ $4'));
  assert.match(after, /^3\. Qxe5\+ \$4 \{ [^}]* \} \( 3\. (\S+) \{ \[%eval [^\]]+\] \}[^()]* \) \( 3\. (?!\1)\S+ \{ \[%eval /);
});

test('two games in turn, each with its graph', { skip }, () => {
  const games = file('two.pgn', '[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 0-1\n\n' +
    '[White "C"]\n[Black "D"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]\n[SetUp "1"]\n\n1. Kd2 Kd7 2. Kd3 *\n');
  const svg = join(dir, 'graph.svg');
  const { status, stdout, stderr } = run([games, '--engine', NATIVE, '--depth', '8', '--svg', svg]);
  assert.equal(status, 0, stderr);
  const evals = readEvals(stdout);
  assert.deepEqual(evals.map(g => g.length), [6, 3]);
  assert.ok(evals.flat().every(e => e.evaluation), 'an eval on every move');
  assert.deepEqual(evals[0][4].nags, [4], '3. Qxe5+??');
  assert.match(stderr, /game 2 \(C - D\) \(2 of 2\): position 3 of 4\n/);
  assert.match(stderr, /game 1 \(A - B\) \(1 of 2\): White: average loss [\d.]+%, \d+ inaccurac(y|ies), \d+ mistakes?, 1 blunder;/);
  for (const name of ['graph.svg', 'graph-2.svg']) {
    assert.match(readFileSync(join(dir, name), 'utf8'), /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  }
});
