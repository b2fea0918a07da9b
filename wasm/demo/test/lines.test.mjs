// The page's reading of the engine's lines: fields, scores, bounds and the
// conversion of UCI moves to SAN.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { INITIAL_FEN } from 'chessops/fen';
import { parseInfo, parseBestMove, pvToSan, numberMoves, formatScore } from '../src/lines.js';

const START = INITIAL_FEN;
const AFTER_E4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';

test('info lines', () => {
  const cases = [
    ['info depth 12 seldepth 17 multipv 2 score cp -35 nodes 81234 nps 412000 tbhits 0 time 197 pv e7e5 g1f3',
      { depth: 12, seldepth: 17, multipv: 2, score: { kind: 'cp', value: -35, bound: null }, nodes: 81234, nps: 412000,
        tbhits: 0, time: 197, pv: ['e7e5', 'g1f3'] }],
    ['info depth 9 seldepth 9 multipv 1 score mate -3 lowerbound nodes 5 nps 5 hashfull 12 tbhits 0 time 1 pv a1a2',
      { depth: 9, seldepth: 9, multipv: 1, score: { kind: 'mate', value: -3, bound: 'lower' }, nodes: 5, nps: 5,
        hashfull: 12, tbhits: 0, time: 1, pv: ['a1a2'] }],
    ['info depth 4 seldepth 5 multipv 1 score cp 10 wdl 120 800 80 upperbound nodes 1 nps 1 tbhits 0 time 1 pv',
      { depth: 4, seldepth: 5, multipv: 1, score: { kind: 'cp', value: 10, bound: 'upper' }, wdl: [120, 800, 80],
        nodes: 1, nps: 1, tbhits: 0, time: 1, pv: [] }],
    ['info depth 0 score mate 0', { depth: 0, score: { kind: 'mate', value: 0, bound: null } }],
    ['info depth 20 currmove e2e4 currmovenumber 1', { depth: 20, currmove: 'e2e4', currmovenumber: 1 }],
    ['info string NNUE evaluation using the built-in network', { string: 'NNUE evaluation using the built-in network' }],
    ['info depth x score cp', {}],
    ['bestmove e2e4', null],
    ['', null],
  ];
  for (const [line, want] of cases) assert.deepEqual(parseInfo(line), want, line);
});

test('bestmove lines', () => {
  const cases = [
    ['bestmove e2e4 ponder e7e5', { move: 'e2e4', ponder: 'e7e5' }],
    ['bestmove (none)', { move: '(none)', ponder: null }],
    ['info depth 1', null],
  ];
  for (const [line, want] of cases) assert.deepEqual(parseBestMove(line), want, line);
});

test('principal variations in SAN', () => {
  const cases = [
    [START, ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5'], ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5']],
    // castling as the king's two-square move; a capture with check
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['e1g1', 'e8c8', 'a1a8'], ['O-O', 'O-O-O', 'Ra8+']],
    // Chess960: the king takes its own rook
    ['1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1', ['e1g1', 'e8b8'], ['O-O', 'O-O-O']],
    // promotion and en passant
    ['8/4P3/8/3pP3/8/8/k7/6K1 w - d6 0 1', ['e5d6', 'a2b2', 'e7e8n'], ['exd6', 'Kb2', 'e8=N']],
    // stops at the first move that is not legal
    [AFTER_E4, ['e7e5', 'e7e5', 'g1f3'], ['e5']],
    [AFTER_E4, ['e2e4'], []],
    [AFTER_E4, ['xyz', 'e7e5'], []],
  ];
  for (const [fen, pv, want] of cases) assert.deepEqual(pvToSan(fen, pv), want, pv.join(' '));
});

test('move numbers', () => {
  const cases = [
    [START, ['e4', 'e5', 'Nf3'], '1. e4 e5 2. Nf3'],
    [AFTER_E4, ['e5', 'Nf3', 'Nc6'], '1... e5 2. Nf3 Nc6'],
    ['8/8/8/8/8/8/k7/6K1 b - - 3 41', ['Kb2'], '41... Kb2'],
    [START, [], ''],
  ];
  for (const [fen, san, want] of cases) assert.equal(numberMoves(fen, san), want);
});

test('scores as White sees them', () => {
  const cases = [
    [{ kind: 'cp', value: 35, bound: null }, true, '+0.35'],
    [{ kind: 'cp', value: 35, bound: null }, false, '-0.35'],
    [{ kind: 'cp', value: 0, bound: null }, false, '0.00'],
    [{ kind: 'mate', value: 3, bound: null }, true, '#3'],
    [{ kind: 'mate', value: 3, bound: null }, false, '#-3'],
    [{ kind: 'mate', value: -2, bound: null }, false, '#2'],
    [{ kind: 'mate', value: 0, bound: null }, false, '#0'],
    [{ kind: 'cp', value: 50, bound: 'lower' }, true, '≥+0.50'],
    [{ kind: 'cp', value: 50, bound: 'lower' }, false, '≤-0.50'],
    [null, true, ''],
  ];
  for (const [score, whiteToMove, want] of cases) assert.equal(formatScore(score, whiteToMove), want);
});
