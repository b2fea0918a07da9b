// Reading the engine's "info" lines and turning their moves into SAN. Kept
// free of the page so that Node can test it.
import { Chess } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { makeSanAndPlay } from 'chessops/san';
import { uciToMove } from '../../src/review.mjs';

// The engine's "info" lines are read as the review reads them.
export { parseInfo } from '../../src/review.mjs';

// "bestmove e2e4 ponder e7e5" -> {move, ponder}; null otherwise.
export function parseBestMove(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'bestmove') return null;
  return { move: words[1] ?? '(none)', ponder: words[3] === undefined ? null : words[3] };
}

// The position of a FEN, or null.
export function positionOf(fen) {
  const setup = parseFen(fen);
  if (setup.isErr) return null;
  const pos = Chess.fromSetup(setup.value);
  return pos.isErr ? null : pos.value;
}

// The SAN of a line of UCI moves from a FEN, stopping at the first move that
// is not legal there (a line from an older search, or garbage).
export function pvToSan(fen, pv) {
  const pos = positionOf(fen);
  const san = [];
  for (const uci of pv) {
    const move = pos && uciToMove(pos, uci);
    if (!move) break;
    san.push(makeSanAndPlay(pos, move));
  }
  return san;
}

// SAN moves with move numbers, starting from the side to move of the FEN:
// "1. e4 e5 2. Nf3" or "1... e5 2. Nf3".
export function numberMoves(fen, san) {
  const fields = fen.split(' ');
  let white = fields[1] !== 'b';
  let number = Number(fields[5]) || 1;
  const parts = [];
  san.forEach((move, i) => {
    if (white) parts.push(`${number}. ${move}`);
    else parts.push(i === 0 ? `${number}... ${move}` : move);
    if (!white) number++;
    white = !white;
  });
  return parts.join(' ');
}

// The score as White sees it, for a line searched with `whiteToMove` on the
// move: "+0.35", "-1.20", "#3" (White mates), "#-2" (White is mated).
export function formatScore(score, whiteToMove) {
  if (!score) return '';
  const sign = whiteToMove ? 1 : -1;
  const bound = score.bound === 'lower' ? (whiteToMove ? '≥' : '≤')
    : score.bound === 'upper' ? (whiteToMove ? '≤' : '≥') : '';
  if (score.kind === 'mate') {
    // "mate 0" (the side to move is mated now) stays "#0".
    return bound + '#' + score.value * sign;
  }
  const pawns = (score.value * sign) / 100;
  return bound + (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}
