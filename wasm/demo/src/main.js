// The analysis page: a board (chessground), the rules (chess.js) and the
// engine in a Web Worker that takes one UCI line per message and answers
// with one line per message.
import { Chessground } from '@lichess-org/chessground';
import { Chess, SQUARES } from 'chess.js';
import { parseInfo, parseBestMove, uciToMove, pvToSan, numberMoves, formatScore } from './lines.js';

const $ = id => document.getElementById(id);
const params = new URLSearchParams(location.search);
const engineBase = params.get('engine') ?? 'engine/';
const PLAY_MOVETIME_MS = 1000;

const game = new Chess();
const played = []; // UCI moves from the start position

// What the user asked for; the engine is brought in line with it by sync().
const want = { analyse: false, play: false, multipv: Number($('multipv').value), threads: 1 };

// The engine's side.
const engine = {
  worker: null,
  ready: false,
  search: null,  // {id, mode, fen, cancelled}
  searches: 0,
  sent: { multipv: null, threads: null },
  newGame: true,
  lines: new Map(), // multipv -> line shown
  summary: null,
};

// Every line the engine wrote, for the page test and for debugging.
const log = [];
window.trelwickDemo = { log, game, want, engine };

function send(line) {
  log.push('> ' + line);
  engine.worker.postMessage(line);
}

function legalDests() {
  const dests = new Map();
  for (const square of SQUARES) {
    const moves = game.moves({ square, verbose: true });
    if (moves.length) dests.set(square, moves.map(m => m.to));
  }
  return dests;
}

function turnColor() {
  return game.turn() === 'w' ? 'white' : 'black';
}

const board = Chessground($('board'), {
  fen: game.fen(),
  movable: { free: false, color: 'both', dests: legalDests(), showDests: true,
    events: { after: (from, to) => userMove(from, to) } },
  premovable: { enabled: false },
  draggable: { showGhost: true },
});

function refreshBoard() {
  const last = game.history({ verbose: true }).at(-1);
  board.set({
    fen: game.fen(),
    turnColor: turnColor(),
    lastMove: last ? [last.from, last.to] : undefined,
    check: game.inCheck() ? turnColor() : false,
    movable: { color: game.isGameOver() ? undefined : 'both', dests: legalDests() },
  });
  $('moves').textContent = numberMoves(new Chess().fen(), game.history());
  let status = '';
  if (game.isCheckmate()) status = (game.turn() === 'w' ? 'Black' : 'White') + ' wins by checkmate.';
  else if (game.isStalemate()) status = 'Draw by stalemate.';
  else if (game.isDraw()) status = 'Draw.';
  else status = (game.turn() === 'w' ? 'White' : 'Black') + ' to move.';
  $('game-status').textContent = status;
}

function playUci(uci) {
  const move = uciToMove(uci);
  if (!move) return false;
  try {
    game.move(move);
  } catch {
    return false;
  }
  played.push(uci);
  refreshBoard();
  return true;
}

function userMove(from, to) {
  // Promotions go to a queen; the board has no piece picker.
  const piece = game.get(from);
  const promotion = piece?.type === 'p' && (to[1] === '8' || to[1] === '1') ? 'q' : '';
  if (!playUci(from + to + promotion)) refreshBoard();
  want.play = false;
  positionChanged();
}

function positionChanged() {
  clearLines();
  cancelSearch();
  sync();
}

function cancelSearch() {
  if (engine.search) engine.search.cancelled = true;
}

// Brings the engine in line with `want`: stops a search that no longer fits,
// and, once idle, sends changed options and starts the search wanted.
function sync() {
  if (!engine.ready) return;
  const s = engine.search;
  if (s) {
    if (s.cancelled && !s.stopSent) {
      s.stopSent = true;
      send('stop');
    }
    return;
  }
  if (engine.sent.threads !== want.threads) {
    send('setoption name Threads value ' + want.threads);
    engine.sent.threads = want.threads;
  }
  if (engine.sent.multipv !== want.multipv) {
    send('setoption name MultiPV value ' + want.multipv);
    engine.sent.multipv = want.multipv;
  }
  if (engine.newGame) {
    send('ucinewgame');
    engine.newGame = false;
  }
  if (game.isGameOver()) {
    want.play = false;
    renderSummary();
    return;
  }
  let mode = null;
  if (want.play) mode = 'play';
  else if (want.analyse) mode = 'analyse';
  if (!mode) {
    renderSummary();
    return;
  }
  engine.search = { id: ++engine.searches, mode, fen: game.fen(), cancelled: false, stopSent: false };
  engine.summary = null;
  clearLines();
  send('position startpos' + (played.length ? ' moves ' + played.join(' ') : ''));
  send(mode === 'play' ? 'go movetime ' + PLAY_MOVETIME_MS : 'go infinite');
  renderSummary();
}

function onEngineLine(line) {
  log.push(line);
  if (line.startsWith('id name ')) {
    $('engine-name').textContent = line.slice(8);
  } else if (line === 'uciok') {
    send('isready');
  } else if (line === 'readyok') {
    if (!engine.ready) {
      engine.ready = true;
      document.body.dataset.engine = 'ready';
      renderSummary();
      sync();
    }
  } else if (line.startsWith('info')) {
    const info = parseInfo(line);
    if (info.string !== undefined) return showString(info.string);
    const s = engine.search;
    if (!s || s.cancelled || !info.pv || !info.pv.length) return;
    const san = pvToSan(s.fen, info.pv);
    if (!san.length) return;
    const slot = info.multipv ?? 1;
    engine.lines.set(slot, { ...info, san, fen: s.fen });
    engine.summary = info;
    renderLines();
    renderSummary();
  } else if (line.startsWith('bestmove')) {
    const s = engine.search;
    engine.search = null;
    const best = parseBestMove(line);
    if (s && s.mode === 'play' && !s.cancelled) {
      want.play = false;
      if (best && playUci(best.move)) clearLines();
    }
    sync();
  }
}

function showString(text) {
  const list = $('engine-strings');
  // The engine repeats some at every search; show each once in a row.
  if (list.lastElementChild?.textContent === 'info string ' + text) return;
  const item = document.createElement('li');
  item.textContent = 'info string ' + text;
  list.append(item);
  while (list.children.length > 4) list.firstElementChild.remove();
}

function clearLines() {
  engine.lines.clear();
  renderLines();
}

function renderLines() {
  const list = $('lines');
  list.replaceChildren();
  const whiteToMove = game.turn() === 'w';
  const slots = [...engine.lines.keys()].filter(k => k <= want.multipv).sort((a, b) => a - b);
  for (const slot of slots) {
    const line = engine.lines.get(slot);
    const item = document.createElement('li');
    item.dataset.multipv = slot;
    item.dataset.depth = line.depth ?? 0;
    item.dataset.pv = line.pv.join(' ');
    item.dataset.san = line.san.join(' ');
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = formatScore(line.score, whiteToMove);
    const depth = document.createElement('span');
    depth.className = 'depth';
    depth.textContent = 'd' + (line.depth ?? '?') + (line.seldepth ? '/' + line.seldepth : '');
    const pv = document.createElement('span');
    pv.className = 'pv';
    pv.textContent = numberMoves(line.fen, line.san);
    item.append(score, depth, pv);
    list.append(item);
  }
}

function formatCount(n) {
  if (n >= 1e6) return (n / 1e6).toFixed(1) + ' M';
  if (n >= 1e3) return (n / 1e3).toFixed(0) + ' k';
  return String(n);
}

function renderSummary() {
  const el = $('search-summary');
  const s = engine.search;
  if (!engine.ready) el.textContent = 'engine starting…';
  else if (!s) el.textContent = 'not analysing';
  else {
    const info = engine.summary;
    const what = s.mode === 'play' ? 'thinking on a move' : 'analysing';
    el.textContent = info
      ? `${what} · depth ${info.depth} · ${formatCount(info.nodes ?? 0)}nodes · ` +
        `${formatCount(info.nps ?? 0)}nodes/s · ${engine.sent.threads} thread(s)`
      : what + '…';
  }
  $('analyse').setAttribute('aria-pressed', String(want.analyse));
  $('analyse').textContent = want.analyse ? 'Stop analysis' : 'Analyse';
}

function startEngine() {
  $('isolation').textContent = crossOriginIsolated
    ? 'Cross-origin isolated: the engine can run several threads.'
    : 'Not cross-origin isolated: the engine runs one thread.';
  const cores = navigator.hardwareConcurrency || 1;
  const maxThreads = crossOriginIsolated ? Math.min(cores, 32) : 1;
  for (let t = 1; t <= maxThreads; t++) $('threads').append(new Option(String(t), String(t)));
  want.threads = Math.min(maxThreads, Math.max(1, Math.floor(cores / 2)));
  $('threads').value = String(want.threads);
  $('threads').disabled = maxThreads === 1;

  try {
    engine.worker = new Worker(engineBase + 'trelwick-worker.js');
  } catch (e) {
    $('search-summary').textContent = 'The engine could not be started: ' + e.message;
    return;
  }
  // One line a message; a report of several lines, should one come whole,
  // is split.
  engine.worker.onmessage = e => {
    if (e.data?.type === 'error') return engineEnded(e.data.message);
    for (const line of String(e.data).replace(/\r?\n$/, '').split(/\r?\n/)) onEngineLine(line);
  };
  engine.worker.onerror = e => {
    document.body.dataset.engine = 'failed';
    $('search-summary').textContent = 'The engine failed: ' + (e.message || 'could not load ' + engineBase);
  };
  send('uci');
}

// The worker's last message: the engine cannot go on (a network that did not
// load) and takes no more commands. Its reason is shown, with a fresh start.
function engineEnded(message) {
  engine.ready = false;
  engine.search = null;
  want.analyse = want.play = false;
  renderSummary();
  document.body.dataset.engine = 'ended';
  const summary = $('search-summary');
  summary.textContent = 'The engine has stopped: ' + (message || 'no reason given') + ' ';
  const reload = document.createElement('button');
  reload.type = 'button';
  reload.id = 'reload';
  reload.textContent = 'Reload the page';
  reload.addEventListener('click', () => location.reload());
  summary.append(reload);
  for (const id of ['analyse', 'play-move', 'new-game']) $(id).disabled = true;
}

$('new-game').addEventListener('click', () => {
  game.reset();
  played.length = 0;
  want.play = false;
  engine.newGame = true;
  refreshBoard();
  positionChanged();
});
$('analyse').addEventListener('click', () => {
  want.analyse = !want.analyse;
  if (!want.analyse) clearLines();
  cancelSearch();
  sync();
  renderSummary();
});
$('play-move').addEventListener('click', () => {
  if (game.isGameOver()) return;
  want.play = true;
  cancelSearch();
  sync();
});
$('multipv').addEventListener('change', () => {
  want.multipv = Number($('multipv').value);
  positionChanged();
});
$('threads').addEventListener('change', () => {
  want.threads = Number($('threads').value);
  positionChanged();
});

refreshBoard();
renderSummary();
startEngine();
