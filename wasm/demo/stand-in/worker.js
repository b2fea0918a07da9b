// A stand-in for the engine's worker, speaking the same contract (one UCI
// line per message each way), for working on the page without a WebAssembly
// build. Its lines are random legal moves; with "Threads" N and
// SharedArrayBuffer it keeps N nested workers busy while it "searches".
import { Chess } from 'chess.js';

let chess = new Chess();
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
  const moves = chess.moves({ verbose: true });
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
    const legal = chess.moves({ verbose: true });
    for (let k = 1; k <= Math.min(multipv, legal.length); k++) {
      const line = new Chess(chess.fen());
      const pv = [];
      for (let i = 0; i < Math.min(depth, 8); i++) {
        const m = i === 0 ? legal[k - 1] : line.moves({ verbose: true })[0];
        if (!m) break;
        line.move(m);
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
      chess = new Chess();
      const at = words.indexOf('moves');
      if (at > 0) for (const m of words.slice(at + 1)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
      break;
    }
    case 'go': go(words); break;
    case 'stop': if (timer) finish(); break;
    case 'ucinewgame': case 'quit': break;
    default: say('Unknown command: ' + e.data);
  }
};
