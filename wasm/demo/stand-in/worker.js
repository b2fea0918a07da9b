// A stand-in for the engine's worker, speaking the same contract (one UCI
// line per message each way), for working on the page without a WebAssembly
// build. Its lines are random legal moves; with "Threads" N and
// SharedArrayBuffer it keeps N nested workers busy while it "searches".
import { Chess } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { uciToMove, moveToUci } from '../../src/review.mjs';

// The legal moves of a position as {lan, move}, in a fixed order.
function legalMoves(pos) {
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const promote = pos.board.get(from).role === 'pawn' && (to >> 3 === 7 || to >> 3 === 0);
      const move = promote ? { from, to, promotion: 'queen' } : { from, to };
      moves.push({ lan: moveToUci(pos, move, false), move });
    }
  }
  return moves.sort((a, b) => (a.lan < b.lan ? -1 : 1));
}

let chess = Chess.default();
let threads = 1;
let multipv = 1;
let timer = null;
let busy = [];
let stopFlag = null;
const say = line => postMessage(line);

function spin() {
  if (typeof SharedArrayBuffer === 'undefined') return;
  stopFlag = new Int32Array(new SharedArrayBuffer(4));
  const code = 'onmessage = e => { const f = e.data; let x = 0; while (Atomics.load(f, 0) === 0) x++; };';
  const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  busy = Array.from({ length: threads }, () => {
    const w = new Worker(url);
    w.postMessage(stopFlag);
    return w;
  });
}

function finish() {
  clearInterval(timer);
  timer = null;
  if (stopFlag) Atomics.store(stopFlag, 0, 1);
  busy.forEach(w => setTimeout(() => w.terminate(), 100));
  busy = [];
  const moves = legalMoves(chess);
  say('bestmove ' + (moves.length ? moves[0].lan : '(none)'));
}

function go(words) {
  let depth = 0;
  const limit = words.includes('depth') ? Number(words[words.indexOf('depth') + 1]) : 99;
  const movetime = words.includes('movetime') ? Number(words[words.indexOf('movetime') + 1]) : 0;
  const start = Date.now();
  spin();
  timer = setInterval(() => {
    depth++;
    const legal = legalMoves(chess);
    for (let k = 1; k <= Math.min(multipv, legal.length); k++) {
      const line = chess.clone();
      const pv = [];
      for (let i = 0; i < Math.min(depth, 8); i++) {
        const m = i === 0 ? legal[k - 1] : legalMoves(line)[0];
        if (!m) break;
        line.play(m.move);
        pv.push(m.lan);
      }
      const t = Date.now() - start + 1;
      say(`info depth ${depth} seldepth ${depth + 3} multipv ${k} score cp ${20 - 7 * k} nodes ${depth * 1000} nps ${Math.floor(depth * 1e6 / t)} tbhits 0 time ${t} pv ${pv.join(' ')}`);
    }
    if (depth >= limit || (movetime && Date.now() - start >= movetime)) finish();
  }, 150);
}

onmessage = e => {
  const words = String(e.data).trim().split(/\s+/);
  switch (words[0]) {
    case 'uci':
      say('id name Stand-in');
      say('id author the page tests');
      say('');
      say('option name Threads type spin default 1 min 1 max 64');
      say('option name MultiPV type spin default 1 min 1 max 256');
      say('uciok');
      break;
    case 'isready': say('readyok'); break;
    case 'setoption': {
      const name = words[2], value = Number(words[4]);
      if (name === 'Threads') threads = value;
      if (name === 'MultiPV') multipv = value;
      break;
    }
    case 'position': {
      const at = words.indexOf('moves');
      const fen = words[1] === 'fen' ? words.slice(2, at > 0 ? at : undefined).join(' ') : null;
      chess = fen ? Chess.fromSetup(parseFen(fen).unwrap()).unwrap() : Chess.default();
      if (at > 0) for (const m of words.slice(at + 1)) chess.play(uciToMove(chess, m));
      break;
    }
    case 'go': go(words); break;
    case 'stop': if (timer) finish(); break;
    case 'ucinewgame': case 'quit': break;
    default: say('Unknown command: ' + e.data);
  }
};
