// The analysis page: a board (chessground), the rules and PGN (chessops), a
// move tree with variations, the engine in a Web Worker (one UCI line per
// message each way) for live lines, and the package's game review.
import { Chessground } from '@lichess-org/chessground';
import { chessgroundDests } from 'chessops/compat';
import { makeFen } from 'chessops/fen';
import { ChildNode, Node, defaultHeaders, emptyHeaders, makePgn, parseComment, parsePgn } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { parseSquare } from 'chessops/util';
import {
  CLASSES, STANDARD_FEN, ReviewInputError, UciSession, annotatedPgn, evalGraphSvg, evalText, expectedScore,
  gameFromMoves, moveToUci, readGames, reviewGame, uciToMove,
} from '../../src/review.mjs';
import { parseInfo, parseBestMove, pvToSan, numberMoves, formatScore, positionOf } from './lines.js';

const $ = id => document.getElementById(id);
const params = new URLSearchParams(location.search);
const engineBase = params.get('engine') ?? 'engine/';
const PLAY_MOVETIME_MS = 1000;
const STORAGE_KEY = 'trelwick-analysis';

// ---------------------------------------------------------------------------
// The move tree: the root is the start position, each node a move and the
// position after it; a node's first child continues its line, the others
// are variations.

let nextId = 0;
const tree = { root: null, chess960: false, headers: new Map(), byId: new Map() };
let current = null;
let orientation = 'white';
let review = null; // the last review, while it fits the main line

function newNode(parent, san, uci, fen) {
  const node = { id: nextId++, parent, children: [], san, uci, fen, ply: parent ? parent.ply + 1 : 0, eval: null, nags: [] };
  tree.byId.set(node.id, node);
  return node;
}

function setGame(fen, { chess960 = false, headers = new Map() } = {}) {
  tree.byId.clear();
  tree.root = newNode(null, null, null, fen);
  tree.chess960 = chess960;
  tree.headers = headers;
  current = tree.root;
  review = null;
  engine.newGame = true;
}

function positionAt(node) {
  return positionOf(node.fen);
}

// The child of `node` for a move, made if it is new (a new line from any
// position becomes a variation).
function childFor(node, move) {
  const pos = positionAt(node);
  const uci = moveToUci(pos, move, tree.chess960);
  const known = node.children.find(c => c.uci === uci);
  if (known) return known;
  const san = makeSanAndPlay(pos, move);
  const child = newNode(node, san, uci, makeFen(pos.toSetup()));
  node.children.push(child);
  return child;
}

function pathTo(node) {
  const path = [];
  for (let n = node; n.parent; n = n.parent) path.unshift(n);
  return path;
}

function mainline() {
  const line = [];
  for (let n = tree.root; n.children.length; n = n.children[0]) line.push(n.children[0]);
  return line;
}

// The tree as PGN: variations, evals and marks as they are.
function treePgn() {
  const convert = (from, to) => {
    for (const child of from.children) {
      const comment = child.eval ? `[%eval ${child.eval}]` : null;
      const out = new ChildNode({ san: child.san, comments: comment ? [comment] : undefined, nags: child.nags.length ? child.nags : undefined });
      to.children.push(out);
      convert(child, out);
    }
  };
  const moves = new Node();
  convert(tree.root, moves);
  const headers = new Map([...defaultHeaders(), ...tree.headers]);
  if (tree.root.fen !== STANDARD_FEN || tree.chess960) {
    headers.set('SetUp', '1');
    headers.set('FEN', tree.root.fen);
  }
  if (tree.chess960) headers.set('Variant', 'Chess960');
  return makePgn({ headers, moves });
}

// Loads the first game of a PGN, variations and all. The main line is read
// by the review module first, which names a bad move.
function loadPgn(text) {
  const parsed = parsePgn(text, emptyHeaders)[0];
  if (parsed && !parsed.moves.children.length && parsed.headers.has('FEN')) {
    // A position without moves.
    const game = gameFromMoves(parsed.headers.get('FEN'), [], { chess960: /960/.test(parsed.headers.get('Variant') ?? '') || undefined });
    setGame(game.fen, { chess960: game.chess960, headers: parsed.headers });
    return;
  }
  const [game] = readGames(text);
  setGame(game.fen, { chess960: game.chess960, headers: parsed.headers });
  const build = (from, node) => {
    for (const child of from.children) {
      const pos = positionAt(node);
      const move = parseSan(pos, child.data.san);
      if (!move) continue; // an illegal variation is left out
      const made = childFor(node, move);
      const comment = (child.data.comments ?? []).map(parseComment).find(c => c.evaluation);
      if (comment) made.eval = evalText(comment.evaluation.mate !== undefined
        ? { kind: 'mate', value: comment.evaluation.mate } : { kind: 'cp', value: Math.round(comment.evaluation.pawns * 100) });
      made.nags = (child.data.nags ?? []).filter(n => CLASSES.some(c => c.nag === n));
      build(child, made);
    }
  };
  build(parsed.moves, tree.root);
}

// A pasted text: a FEN if it reads as one, else PGN.
function importText(text) {
  const trimmed = text.trim();
  if (!trimmed) throw new ReviewInputError('nothing to load');
  if (!/[[\]{}]/.test(trimmed) && trimmed.split(/\s+/).length >= 2 && trimmed.split(/\s+/).length <= 6 && trimmed.includes('/')) {
    const pos = positionOf(trimmed);
    if (!pos) throw new ReviewInputError(`not a legal position: ${trimmed}`);
    const game = gameFromMoves(trimmed);
    setGame(game.fen, { chess960: game.chess960 });
    return 'position loaded';
  }
  loadPgn(trimmed);
  const count = mainline().length;
  return `game loaded: ${count} move${count === 1 ? '' : 's'}`;
}

// ---------------------------------------------------------------------------
// Keeping the last game across reloads

function save() {
  try {
    const path = [];
    for (let n = current; n.parent; n = n.parent) path.unshift(n.parent.children.indexOf(n));
    const kept = review ? { ...review, game: { ...review.game, headers: [...review.game.headers] } } : null;
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ pgn: treePgn(), path, orientation, review: kept }));
  } catch { /* storage full or refused: the page works without it */ }
}

function restore() {
  let saved;
  try {
    saved = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
    if (!saved || typeof saved.pgn !== 'string') return false;
    loadPgn(saved.pgn);
  } catch {
    return false;
  }
  for (const index of Array.isArray(saved.path) ? saved.path : []) {
    const next = current.children[index];
    if (!next) break;
    current = next;
  }
  orientation = saved.orientation === 'black' ? 'black' : 'white';
  if (saved.review && Array.isArray(saved.review.moves)) {
    review = { ...saved.review, game: { ...saved.review.game, headers: new Map(saved.review.game.headers) } };
    if (!reviewFits()) review = null;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The engine's side. What the user asked for is in `want`; sync() brings the
// engine in line with it.

const want = { analyse: false, play: false, multipv: Number($('multipv').value), threads: 1 };
const engine = {
  worker: null,
  ready: false,
  dead: false,
  search: null, // {id, mode, node, fen, cancelled, stopSent}
  searches: 0,
  sent: { multipv: null, threads: null, chess960: null },
  newGame: true,
  lines: new Map(), // multipv -> line shown
  linesFen: null,   // the position the lines belong to
  summary: null,
  reviewing: null,  // the review's engine while one runs
  idle: [],         // called once no search runs
};

// The last lines to and from the engine, for the page test and for debugging.
const log = [];
const LOG_LINES = 5000;
function record(line) {
  log.push(line);
  if (log.length > LOG_LINES) log.splice(0, log.length - LOG_LINES);
}

function send(line) {
  if (engine.dead) return;
  record('> ' + line);
  engine.worker.postMessage(line);
}

const board = Chessground($('board'), {
  coordinates: true,
  movable: { free: false, color: 'both', showDests: true, events: { after: (from, to) => userMove(from, to) } },
  premovable: { enabled: false },
  draggable: { showGhost: true },
});

function refreshBoard() {
  const pos = positionAt(current);
  const last = current.uci;
  const end = pos.isEnd();
  board.set({
    fen: current.fen,
    orientation,
    turnColor: pos.turn,
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    check: pos.isCheck() ? pos.turn : false,
    movable: { color: end || engine.reviewing ? undefined : 'both', dests: end ? new Map() : chessgroundDests(pos, { chess960: tree.chess960 }) },
  });
  let status = (pos.turn === 'white' ? 'White' : 'Black') + ' to move.';
  if (pos.isCheckmate()) status = (pos.turn === 'white' ? 'Black' : 'White') + ' wins by checkmate.';
  else if (pos.isStalemate()) status = 'Draw by stalemate.';
  else if (pos.isInsufficientMaterial()) status = 'Draw: neither side can mate.';
  $('game-status').textContent = status;
  document.body.classList.toggle('flipped', orientation === 'black');
  renderMoves();
  renderEvalBar();
  renderGraphCursor();
}

function goTo(node) {
  if (!node || node === current) return;
  current = node;
  want.play = false;
  refreshBoard();
  positionChanged();
  save();
}

function playMove(move) {
  goTo(childFor(current, move));
}

function isPromotion(pos, from, to) {
  const piece = pos.board.get(parseSquare(from));
  return piece?.role === 'pawn' && (to[1] === '8' || to[1] === '1');
}

function userMove(from, to) {
  const pos = positionAt(current);
  if (isPromotion(pos, from, to)) return askPromotion(from, to);
  const move = uciToMove(pos, from + to);
  if (!move) return refreshBoard();
  playMove(move);
}

// The choice of piece for a pawn on the last rank; Escape takes it back.
function askPromotion(from, to) {
  const dialog = $('promotion');
  dialog.hidden = false;
  dialog.classList.toggle('black', positionAt(current).turn === 'black');
  const choose = role => {
    dialog.hidden = true;
    dialog.onclick = dialog.onkeydown = null;
    const move = role && uciToMove(positionAt(current), from + to + { queen: 'q', rook: 'r', bishop: 'b', knight: 'n' }[role]);
    if (move) playMove(move);
    else refreshBoard();
  };
  dialog.onclick = e => {
    const button = e.target.closest('button[data-role]');
    if (button) choose(button.dataset.role);
  };
  dialog.onkeydown = e => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      choose(null);
    }
  };
  dialog.querySelector('button').focus();
}

function positionChanged() {
  cancelSearch();
  sync();
  renderLines();
}

function cancelSearch() {
  if (engine.search) engine.search.cancelled = true;
}

function positionCommand(node) {
  const moves = pathTo(node).map(n => n.uci);
  return `position fen ${tree.root.fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`;
}

// Stops a search that no longer fits and, once idle, sends changed options
// and starts the search wanted.
function sync() {
  if (!engine.ready || engine.reviewing || engine.dead) return;
  const s = engine.search;
  if (s) {
    if (s.cancelled && !s.stopSent) {
      s.stopSent = true;
      send('stop');
    }
    return;
  }
  const options = [['Threads', 'threads', want.threads], ['MultiPV', 'multipv', want.multipv],
    ['UCI_Chess960', 'chess960', tree.chess960 ? 'true' : 'false']];
  for (const [name, key, value] of options) {
    if (engine.sent[key] !== value) {
      send(`setoption name ${name} value ${value}`);
      engine.sent[key] = value;
    }
  }
  if (engine.newGame) {
    send('ucinewgame');
    engine.newGame = false;
  }
  if (positionAt(current).isEnd()) want.play = false;
  const mode = positionAt(current).isEnd() ? null : want.play ? 'play' : want.analyse ? 'analyse' : null;
  if (!mode) {
    renderSummary();
    return;
  }
  engine.search = { id: ++engine.searches, mode, node: current, fen: current.fen, cancelled: false, stopSent: false };
  engine.summary = null;
  if (engine.linesFen !== current.fen) {
    engine.lines.clear();
    engine.linesFen = current.fen;
  }
  send(positionCommand(current));
  send(mode === 'play' ? 'go movetime ' + PLAY_MOVETIME_MS : 'go infinite');
  renderLines();
  renderSummary();
}

function onEngineLine(line) {
  record(line);
  if (engine.reviewing) return engine.reviewing.onLine?.(line);
  if (line.startsWith('id name ')) {
    $('engine-name').textContent = line.slice(8);
  } else if (line === 'uciok') {
    send('setoption name UCI_ShowWDL value true');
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
    engine.lines.set(info.multipv ?? 1, { ...info, san, fen: s.fen });
    engine.summary = info;
    renderSoon();
  } else if (line.startsWith('bestmove')) {
    const s = engine.search;
    engine.search = null;
    const best = parseBestMove(line);
    if (s && s.mode === 'play' && !s.cancelled) {
      want.play = false;
      const move = best && uciToMove(positionAt(s.node), best.move);
      if (move && s.node === current) playMove(move);
    }
    for (const f of engine.idle.splice(0)) f();
    sync();
    renderSummary();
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

// The lines as they come, drawn at most ten times a second: a search
// writes several lines in a burst, and drawing each would keep the page's
// thread busy beside the engine's.
let renderPending = null;
function renderSoon() {
  if (renderPending) return;
  renderPending = setTimeout(() => {
    renderPending = null;
    renderLines();
    renderSummary();
    renderEvalBar();
  }, 100);
}

// The lines stay after a search ends, until the position changes.
function renderLines() {
  const list = $('lines');
  list.replaceChildren();
  if (engine.linesFen !== current.fen) return;
  const whiteToMove = positionAt(current).turn === 'white';
  const slots = [...engine.lines.keys()].filter(k => k <= want.multipv).sort((a, b) => a - b);
  for (const slot of slots) {
    const line = engine.lines.get(slot);
    const item = document.createElement('li');
    item.dataset.multipv = slot;
    item.dataset.depth = line.depth ?? 0;
    item.dataset.pv = line.pv.join(' ');
    item.dataset.san = line.san.join(' ');
    const button = document.createElement('button');
    button.type = 'button';
    button.title = 'Play ' + line.san[0];
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = formatScore(line.score, whiteToMove);
    const depth = document.createElement('span');
    depth.className = 'depth';
    depth.textContent = 'd' + (line.depth ?? '?') + (line.seldepth ? '/' + line.seldepth : '');
    const pv = document.createElement('span');
    pv.className = 'pv';
    pv.textContent = numberMoves(line.fen, line.san);
    button.append(score, depth, pv);
    button.addEventListener('click', () => {
      const move = uciToMove(positionAt(current), line.pv[0]);
      if (move && line.fen === current.fen) playMove(move);
    });
    item.append(button);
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
  if (engine.dead) ; // the reason it stopped stays
  else if (!engine.ready) el.textContent = 'engine starting…';
  else if (engine.reviewing) el.textContent = 'reviewing the game…';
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
  for (const id of ['analyse', 'play-move', 'review']) $(id).disabled = !engine.ready || engine.dead || !!engine.reviewing;
}

// White's expected score: from the live line, else the node's eval.
function renderEvalBar() {
  const pos = positionAt(current);
  const ply = (pos.fullmoves - 1) * 2 + (pos.turn === 'black' ? 1 : 0);
  let white = null, text = '';
  const line = engine.linesFen === current.fen ? engine.lines.get(1) : null;
  if (line?.score) {
    const mover = expectedScore(line, ply);
    white = pos.turn === 'white' ? mover : 1 - mover;
    text = formatScore(line.score, pos.turn === 'white');
  } else if (current.eval) {
    const mate = /^#([+-]?)(\d+)$/.exec(current.eval);
    const score = mate ? { kind: 'mate', value: (mate[1] === '-' ? -1 : 1) * Number(mate[2]) } : { kind: 'cp', value: Math.round(Number(current.eval) * 100) };
    white = mate && Number(mate[2]) === 0 ? (mate[1] === '-' ? 0 : 1) : expectedScore({ score }, ply);
    text = current.eval;
  } else if (pos.isCheckmate()) {
    white = pos.turn === 'white' ? 0 : 1;
    text = '#';
  }
  const percent = white === null ? 50 : Math.round(white * 100);
  $('eval-bar-white').style.height = percent + '%';
  $('eval-bar').setAttribute('aria-valuenow', String(percent));
  $('eval-bar').title = text ? `${text} (White's expected score ${percent}%)` : 'no evaluation yet';
  $('eval-bar-text').textContent = text;
}

// ---------------------------------------------------------------------------
// The move list

function glyphOf(node) {
  const mark = CLASSES.find(c => node.nags.includes(c.nag));
  return mark ? mark : null;
}

function moveButton(node, withNumber) {
  const pos = positionAt(node.parent);
  const frag = document.createDocumentFragment();
  if (withNumber || pos.turn === 'white') {
    const number = document.createElement('span');
    number.className = 'number';
    number.textContent = pos.fullmoves + (pos.turn === 'white' ? '.' : '...');
    frag.append(number);
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'move';
  button.dataset.id = node.id;
  button.dataset.ply = node.ply;
  const mark = glyphOf(node);
  button.textContent = node.san + (mark ? mark.glyph : '');
  if (mark) button.classList.add('mark', mark.name);
  if (node.eval) button.title = `${node.san}${mark ? mark.glyph : ''} ${node.eval}${mark ? ' (' + mark.name + ')' : ''}`;
  if (node === current) {
    button.classList.add('current');
    button.setAttribute('aria-current', 'true');
  }
  frag.append(button);
  return frag;
}

function renderLine(start, into, numberFirst) {
  let node = start;
  let withNumber = numberFirst;
  while (node.children.length) {
    const [main, ...others] = node.children;
    into.append(moveButton(main, withNumber));
    withNumber = false;
    for (const other of others) {
      const variation = document.createElement('span');
      variation.className = 'variation';
      variation.append(moveButton(other, true));
      renderLine(other, variation, false);
      into.append(variation);
      withNumber = true;
    }
    node = main;
  }
}

function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  renderLine(tree.root, list, true);
  if (!tree.root.children.length) list.textContent = 'No moves yet: play one on the board, or load a game below.';
  list.querySelector('.current')?.scrollIntoView?.({ block: 'nearest' });
}

// ---------------------------------------------------------------------------
// The review

function whenIdle() {
  return new Promise(resolve => (engine.search ? engine.idle.push(resolve) : resolve()));
}

// Whether the review is of the main line as it stands.
function reviewFits() {
  const line = mainline();
  return !!review && review.moves.length === line.length && review.moves.every((m, i) => m.uci === line[i].uci);
}

function applyReview() {
  const line = mainline();
  if (!reviewFits()) review = null;
  for (const node of line) {
    node.nags = node.nags.filter(n => !CLASSES.some(c => c.nag === n));
  }
  if (review) {
    review.moves.forEach((m, i) => {
      const node = line[i];
      node.eval = evalText(m.score);
      if (m.mark) node.nags.push(CLASSES.find(c => c.name === m.mark).nag);
    });
  }
  renderGraph();
}

function renderGraph() {
  const graph = $('graph');
  if (!review) {
    graph.replaceChildren();
    $('review-summary').textContent = '';
    return;
  }
  graph.innerHTML = evalGraphSvg(review, { width: 600, height: 140 });
  const svg = graph.querySelector('svg');
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  const s = review.summary;
  const side = (name, x) => `${name}: ${x.inaccuracy} ?!, ${x.mistake} ?, ${x.blunder} ??, average loss ${(x.averageLoss * 100).toFixed(1)}%`;
  $('review-summary').textContent = `${side('White', s.white)} · ${side('Black', s.black)} (${review.limit})`;
  renderGraphCursor();
}

function renderGraphCursor() {
  const onMain = mainline().includes(current) || current === tree.root;
  for (const point of $('graph').querySelectorAll('g[data-ply]')) {
    point.classList.toggle('current', onMain && Number(point.dataset.ply) === current.ply);
  }
}

async function startReview() {
  const line = mainline();
  if (!line.length || engine.reviewing || !engine.ready) return;
  const game = gameFromMoves(tree.root.fen, line.map(n => n.uci), { chess960: tree.chess960, headers: tree.headers });
  want.analyse = false;
  want.play = false;
  cancelSearch();
  sync();
  await whenIdle();
  const reviewEngine = { send, onLine: null, session: null };
  engine.reviewing = reviewEngine;
  refreshBoard();
  renderSummary();
  $('review-progress').hidden = false;
  const depth = Number($('review-depth').value);
  const progress = (i, n) => {
    $('review-bar').max = n;
    $('review-bar').value = i;
    $('review-text').textContent = `position ${i} of ${n}`;
  };
  progress(0, line.length + 1);
  try {
    const session = new UciSession(reviewEngine);
    reviewEngine.session = session;
    await session.start();
    review = await reviewGame(session, game, { depth, threads: want.threads, multipv: 1 }, progress);
    $('review-text').textContent = `reviewed: ${line.length + 1} positions at depth ${depth}`;
    applyReview();
    document.body.dataset.review = 'done';
  } catch (e) {
    $('review-text').textContent = 'The review failed: ' + e.message;
  } finally {
    engine.reviewing = null;
    // The review changed options; send them again before the next search.
    engine.sent = { multipv: null, threads: null, chess960: null };
    engine.newGame = true;
    send('setoption name UCI_ShowWDL value true');
    refreshBoard();
    renderSummary();
    save();
    sync();
  }
}

function exportPgn() {
  return reviewFits() ? annotatedPgn(review) : treePgn();
}

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// ---------------------------------------------------------------------------
// Loading the engine: its 21 MB module with a progress bar, then the worker.

async function prefetch(url) {
  const response = await fetch(url);
  if (!response.ok || !response.body) return;
  const total = Number(response.headers.get('Content-Length')) || 0;
  $('download').hidden = false;
  const reader = response.body.getReader();
  let got = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    got += value.length;
    if (total) $('download-bar').value = got / total;
    $('download-text').textContent = `engine ${(got / 1e6).toFixed(1)}${total ? ' of ' + (total / 1e6).toFixed(1) : ''} MB`;
  }
  $('download').hidden = true;
}

// The engine cannot go on: the worker did not load ('failed'), or its last
// message says why the engine ended ('ended': a network that did not load).
// It gets nothing more; the reason is shown with a fresh start.
function engineFailed(message, state = 'failed') {
  if (engine.dead) return;
  engine.dead = true;
  engine.ready = false;
  engine.search = null;
  want.analyse = want.play = false;
  engine.reviewing?.session?.fail(new Error('the engine has stopped'));
  document.body.dataset.engine = state;
  renderSummary();
  $('search-summary').textContent = (state === 'ended' ? 'The engine has stopped: ' : 'The engine failed: ') + message;
  $('reload').hidden = false;
  $('new-game').disabled = true;
}

async function startEngine() {
  $('isolation').textContent = crossOriginIsolated
    ? 'Cross-origin isolated: the engine can run several threads.'
    : 'Not cross-origin isolated: the engine runs one thread.';
  const cores = navigator.hardwareConcurrency || 1;
  const maxThreads = crossOriginIsolated ? Math.min(cores, 32) : 1;
  for (let t = 1; t <= maxThreads; t++) $('threads').append(new Option(String(t), String(t)));
  want.threads = Math.min(maxThreads, Math.max(1, Math.floor(cores / 2)));
  $('threads').value = String(want.threads);
  $('threads').disabled = maxThreads === 1;

  // The worker fetches the same files, then from the browser's cache: the
  // module and the network beside it, which is most of the download.
  try {
    await prefetch(engineBase + (crossOriginIsolated ? 'trelwick.wasm' : 'trelwick-single.wasm'));
    await prefetch(engineBase + 'vi-62va826v1e6z.nnue');
  } catch {
    $('download').hidden = true;
  }
  try {
    engine.worker = new Worker(engineBase + 'trelwick-worker.js');
  } catch (e) {
    engineFailed(e.message);
    return;
  }
  // One line a message; a report of several lines, should one come whole, is split.
  engine.worker.onmessage = e => {
    if (engine.dead) return;
    if (e.data?.type === 'error') return engineFailed(e.data.message || 'no reason given', 'ended');
    for (const line of String(e.data).replace(/\r?\n$/, '').split(/\r?\n/)) onEngineLine(line);
  };
  engine.worker.onerror = e => engineFailed(e.message || 'could not load ' + engineBase);
  send('uci');
}

// ---------------------------------------------------------------------------
// Controls

function step(where) {
  const target = {
    first: () => tree.root,
    prev: () => current.parent,
    next: () => current.children[0],
    last: () => { let n = current; while (n.children.length) n = n.children[0]; return n; },
  }[where]();
  goTo(target);
}

function flip() {
  orientation = orientation === 'white' ? 'black' : 'white';
  refreshBoard();
  save();
}

function takeback() {
  const node = current;
  if (!node.parent || engine.reviewing) return;
  const siblings = node.parent.children;
  siblings.splice(siblings.indexOf(node), 1);
  if (review && !reviewFits()) applyReview();
  goTo(node.parent);
}

function load(text) {
  if (engine.reviewing) {
    $('import-status').textContent = 'Not loaded: a review is running';
    return;
  }
  try {
    $('import-status').textContent = importText(text);
    $('import-status').className = '';
    want.play = false;
    renderGraph();
    refreshBoard();
    positionChanged();
    save();
  } catch (e) {
    $('import-status').textContent = e instanceof ReviewInputError ? 'Not loaded: ' + e.message : 'Not loaded: ' + e;
    $('import-status').className = 'error';
  }
}

for (const where of ['first', 'prev', 'next', 'last']) $(where).addEventListener('click', () => step(where));
$('flip').addEventListener('click', flip);
$('takeback').addEventListener('click', takeback);
$('moves').addEventListener('click', e => {
  const button = e.target.closest('button.move');
  if (button) goTo(tree.byId.get(Number(button.dataset.id)));
});
$('graph').addEventListener('click', e => {
  const point = e.target.closest('g[data-ply]');
  if (!point) return;
  const ply = Number(point.dataset.ply);
  goTo(ply === 0 ? tree.root : mainline()[ply - 1]);
});
$('new-game').addEventListener('click', () => {
  if (engine.reviewing) return;
  setGame(STANDARD_FEN);
  want.play = false;
  renderGraph();
  refreshBoard();
  positionChanged();
  save();
});
$('analyse').addEventListener('click', () => {
  want.analyse = !want.analyse;
  cancelSearch();
  sync();
  renderSummary();
});
$('play-move').addEventListener('click', () => {
  if (positionAt(current).isEnd()) return;
  want.play = true;
  cancelSearch();
  sync();
});
$('multipv').addEventListener('change', () => {
  want.multipv = Number($('multipv').value);
  engine.lines.clear();
  positionChanged();
});
$('threads').addEventListener('change', () => {
  want.threads = Number($('threads').value);
  positionChanged();
});
$('review').addEventListener('click', startReview);
$('export').addEventListener('click', () => download('trelwick-review.pgn', exportPgn()));
$('import').addEventListener('click', () => load($('import-text').value));
$('import-file').addEventListener('change', async e => {
  const file = e.target.files[0];
  if (file) load(await file.text());
});
for (const target of [$('import-text'), document.querySelector('.board-side')]) {
  target.addEventListener('dragover', e => e.preventDefault());
  target.addEventListener('drop', async e => {
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    e.preventDefault();
    const text = await file.text();
    $('import-text').value = text;
    load(text);
  });
}
$('reload').addEventListener('click', () => location.reload());

document.addEventListener('keydown', e => {
  if (e.target.closest?.('textarea, input, select') || e.altKey || e.ctrlKey || e.metaKey) return;
  if (!$('promotion').hidden) return;
  const action = { ArrowLeft: 'prev', ArrowRight: 'next', ArrowUp: 'first', Home: 'first', ArrowDown: 'last', End: 'last' }[e.key];
  if (action) {
    e.preventDefault();
    step(action);
    // Keep the focus in the move list when it was there.
    if (document.activeElement?.classList.contains('move')) $('moves').querySelector('.current')?.focus();
  } else if (e.key === 'f') {
    flip();
  } else if (e.key === 'Backspace' && !e.target.closest?.('button')) {
    e.preventDefault();
    takeback();
  }
});

window.trelwickDemo = {
  log,
  want,
  engine,
  fen: () => current.fen,
  sans: () => pathTo(current).map(n => n.san),
  mainline: () => mainline().map(n => n.san),
  orientation: () => orientation,
  review: () => review,
  exportPgn,
};

setGame(STANDARD_FEN);
if (restore()) $('import-status').textContent = 'the last game, as you left it';
applyReview();
refreshBoard();
renderSummary();
startEngine();
