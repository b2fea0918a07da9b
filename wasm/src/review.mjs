// Game review: every position of a game searched by a UCI engine, each move
// judged by how much of its expected score the side that moved gave away,
// and the result as an annotated PGN, a summary per side and an evaluation
// graph. Shared by the command ("trelwick review") and the analysis page, so
// it knows nothing of processes or documents: the engine is any object with
// send(line) and an onLine callback it calls with each line it writes (the
// Node module's engine, a Web Worker wrapped by workerEngine, or a process).
import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { ChildNode, Node, defaultHeaders, emptyHeaders, makePgn, parseComment, parsePgn } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { kingCastlesTo, makeUci, parseUci, squareFile } from 'chessops/util';

// The drop in expected score (0 to 1) at which a move is marked, with its
// PGN glyph and NAG. The engine's model is steep: from an equal position at
// move 15 a drop of 0.15 is about 0.8 of a pawn, 0.25 about 1.25 pawns and
// 0.35 about 1.7 pawns; a win of +2 let go to a draw is a drop of 0.41.
export const CLASSES = [
  { name: 'blunder', drop: 0.35, glyph: '??', nag: 4 },
  { name: 'mistake', drop: 0.25, glyph: '?', nag: 2 },
  { name: 'inaccuracy', drop: 0.15, glyph: '?!', nag: 6 },
];

// Allowing a forced mate is a blunder unless the game was lost anyway (about
// three pawns down or worse).
const LOST = 0.02;

// The class of a move (null when unmarked) from the expected scores of the
// side that moved before and after it, and whether it let a forced mate in.
export function classify(before, after, allowsMate) {
  if (allowsMate && before >= LOST) return CLASSES[0];
  return CLASSES.find(c => before - after >= c.drop) ?? null;
}

export const STANDARD_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// A fault in the input, with the game (1-based) and, when one is to blame,
// the move ("23." or "23...") it concerns.
export class ReviewInputError extends Error {
  constructor(message, gameNumber = null) {
    super(message);
    this.name = 'ReviewInputError';
    this.gameNumber = gameNumber;
  }
}

function moveLabel(pos) {
  return pos.fullmoves + (pos.turn === 'white' ? '.' : '...');
}

function gameName(headers, number) {
  const white = headers.get('White'), black = headers.get('Black');
  const players = white && black && white !== '?' && black !== '?' ? ` (${white} - ${black})` : '';
  return `game ${number}${players}`;
}

// A castling rook square written as the king's two-square move in standard
// chess, as UCI expects there; in Chess960 the king moves onto its rook.
export function moveToUci(pos, move, chess960) {
  if (!chess960 && pos.board.get(move.from)?.role === 'king') {
    const rook = pos.board.get(move.to);
    if (rook && rook.role === 'rook' && rook.color === pos.turn) {
      const side = squareFile(move.to) > squareFile(move.from) ? 'h' : 'a';
      return makeUci({ from: move.from, to: kingCastlesTo(pos.turn, side) });
    }
  }
  return makeUci(move);
}

// The legal move a UCI text names in `pos`, in either castling form; null
// for anything else.
export function uciToMove(pos, uci) {
  const parsed = parseUci(uci);
  if (!parsed || !('from' in parsed)) return null;
  const move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : null;
}

function positionFrom(fen) {
  const setup = parseFen(fen.trim());
  if (setup.isErr) return null;
  const pos = Chess.fromSetup(setup.value);
  return pos.isErr ? null : pos.value;
}

// Whether a FEN's castling rights need Chess960 (a king or rook off its
// standard square).
function needsChess960(pos) {
  for (const color of ['white', 'black']) {
    const rank = color === 'white' ? 0 : 56;
    const rooks = pos.castles.rook[color];
    const king = pos.board.kingOf(color);
    const hasRights = rooks.a !== undefined || rooks.h !== undefined;
    if (!hasRights) continue;
    if (king !== rank + 4) return true;
    if ((rooks.a !== undefined && rooks.a !== rank) || (rooks.h !== undefined && rooks.h !== rank + 7)) return true;
  }
  return false;
}

// A game from a start FEN and its moves (SAN or UCI texts), as the page has
// it: {headers, fen, chess960, moves: [{san, uci}]}. Throws ReviewInputError
// at the first move that is not legal.
export function gameFromMoves(fen = STANDARD_FEN, moveTexts = [], { chess960, headers } = {}) {
  const pos = positionFrom(fen);
  if (!pos) throw new ReviewInputError(`not a legal position: ${fen}`);
  const is960 = chess960 ?? needsChess960(pos);
  const moves = [];
  for (const text of moveTexts) {
    const move = uciToMove(pos, text) ?? parseSan(pos, text);
    if (!move) throw new ReviewInputError(`illegal move ${moveLabel(pos)} ${text}`);
    const uci = moveToUci(pos, move, is960);
    moves.push({ san: makeSanAndPlay(pos, move), uci });
  }
  return { headers: headers ?? new Map(), fen: makeFen(positionFrom(fen).toSetup()), chess960: is960, moves };
}

// The move tokens of PGN movetext, as the parser finds them; the text
// between two tokens may hold only move numbers.
const TOKEN = /(?:[NBKRQ]?[a-h]?[1-8]?[-x]?[a-h][1-8](?:=?[nbrqkNBRQK])?|[O0o][-–—][O0o](?:[-–—][O0o])?)[+#]?|--|Z0|0000|\{|;|\$\d{1,4}|[?!]{1,2}|\(|\)|\*|1[-–—]0|0[-–—]1|1\/2[-–—]1\/2/g;
const HEADER = /^\s*\[([A-Za-z0-9][A-Za-z0-9_+#=:-]*)\s+"((?:[^"\\]|\\"|\\\\)*)"\]/;

// The parser skips text it cannot read, so that "Nxz8" would silently end a
// game: this finds the first such text, as {game (0-based), plies (main-line
// moves before it), text}, following the parser's split into games (a blank
// line after the moves ends one).
function unreadText(text) {
  let game = 0, plies = 0, depth = 0, state = 'pre', inComment = false;
  for (let line of text.replace(/^\ufeff/, '').split(/\r?\n/)) {
    if (inComment) {
      const end = line.indexOf('}');
      if (end < 0) continue;
      line = line.slice(end + 1);
      inComment = false;
    } else {
      if (/^\s*$/.test(line)) {
        if (state === 'moves') [game, plies, depth, state] = [game + 1, 0, 0, 'pre'];
        continue;
      }
      if (/^%/.test(line)) continue;
      if (state !== 'moves') {
        state = 'headers';
        let match;
        while ((match = HEADER.exec(line))) line = line.slice(match[0].length);
        if (/^\s*$/.test(line)) continue;
        state = 'moves';
      }
    }
    let at = 0;
    for (;;) {
      TOKEN.lastIndex = at;
      const match = TOKEN.exec(line);
      const gap = line.slice(at, match ? match.index : line.length);
      const stray = gap.replace(/\d+\s*\.+|\.+|\s+/g, '');
      if (stray) return { game, plies, text: gap.split(/\s+/).find(w => w.replace(/^\d*\.*/, '')).replace(/^\d+\.+/, '') };
      if (!match) break;
      const token = match[0];
      at = match.index + token.length;
      if (token === ';') break;
      if (token === '{') {
        const end = line.indexOf('}', at);
        if (end < 0) {
          inComment = true;
          break;
        }
        at = end + 1;
      } else if (token === '(') depth++;
      else if (token === ')') depth = Math.max(0, depth - 1);
      else if (depth === 0 && /^[NBKRQa-hO0o-]|^Z0/.test(token)) plies++;
    }
  }
  return null;
}

// "23." or "23..." for the move after `plies` moves from a FEN.
function labelAfter(fen, plies) {
  const [, turn, , , , full] = fen.trim().split(/\s+/);
  const ply = (turn === 'b' ? 1 : 0) + plies;
  return (Math.floor(ply / 2) + (Number(full) || 1)) + (ply % 2 ? '...' : '.');
}

// Every game of a PGN text, checked move by move before anything is
// searched. Throws ReviewInputError naming the game and the move.
export function readGames(text) {
  if (!text.trim()) throw new ReviewInputError('the input is empty');
  const games = parsePgn(text, emptyHeaders);
  const unread = unreadText(text);
  if (unread) {
    const number = unread.game + 1;
    const headers = games[unread.game]?.headers ?? new Map();
    const name = gameName(headers, number);
    if (unread.plies === 0 && !headers.size) {
      throw new ReviewInputError(`${name}: "${unread.text}" is not PGN movetext (is this a PGN file?)`, number);
    }
    const label = labelAfter(headers.get('FEN') ?? STANDARD_FEN, unread.plies);
    throw new ReviewInputError(`${name}: move ${label} "${unread.text}" is not a move`, number);
  }
  const result = [];
  games.forEach((game, index) => {
    const number = index + 1;
    const name = gameName(game.headers, number);
    const variant = (game.headers.get('Variant') ?? 'standard').toLowerCase();
    const chess960Header = /960|fischer/.test(variant);
    if (!chess960Header && !['standard', 'chess', 'from position', 'normal'].includes(variant)) {
      throw new ReviewInputError(`${name}: variant "${game.headers.get('Variant')}" is not chess or Chess960`, number);
    }
    const fen = game.headers.get('FEN') ?? STANDARD_FEN;
    const start = positionFrom(fen);
    if (!start) throw new ReviewInputError(`${name}: the FEN "${fen}" is not a legal position`, number);
    const chess960 = chess960Header || needsChess960(start);
    const sans = [...game.moves.mainline()].map(node => node.san);
    if (!sans.length) {
      const hint = game.headers.size ? 'has no moves' : 'has no moves (is this PGN?)';
      throw new ReviewInputError(`${name} ${hint}`, number);
    }
    const pos = start.clone();
    const moves = [];
    for (const san of sans) {
      const move = parseSan(pos, san);
      if (!move) throw new ReviewInputError(`${name}: illegal move ${moveLabel(pos)} ${san}`, number);
      const uci = moveToUci(pos, move, chess960);
      moves.push({ san: makeSanAndPlay(pos, move), uci });
    }
    result.push({ headers: game.headers, fen: makeFen(start.toSetup()), chess960, moves, name });
  });
  return result;
}

// ---------------------------------------------------------------------------
// Scores

// The engine's own win rate (per mille) for a score in centipawns at a game
// ply: the model behind its "wdl" output, for engines that give none.
export function winRatePermille(cp, ply) {
  const m = Math.min(ply, 240) / 64;
  const a = ((-8.24404295 * m + 64.23892342) * m - 95.73056462) * m + 153.86478679;
  const b = ((-3.37154371 * m + 28.44489198) * m - 56.67657741) * m + 72.05858751;
  const x = Math.max(-1000, Math.min(1000, cp));
  return Math.trunc(0.5 + 1000 / (1 + Math.exp((a - x) / b)));
}

// Expected score (0 to 1) for the side to move from a search line: its
// "wdl" when given, else the model above, 1 or 0 for a mate.
export function expectedScore({ score, wdl }, ply) {
  if (wdl && wdl.length === 3 && wdl.every(Number.isFinite)) {
    const total = wdl[0] + wdl[1] + wdl[2];
    if (total > 0) return (wdl[0] + wdl[1] / 2) / total;
  }
  if (score.kind === 'mate') return score.value > 0 ? 1 : 0;
  const w = winRatePermille(score.value, ply), l = winRatePermille(-score.value, ply);
  return (w + (1000 - w - l) / 2) / 1000;
}

function gamePly(pos) {
  return (pos.fullmoves - 1) * 2 + (pos.turn === 'black' ? 1 : 0);
}

// Fields of an "info" line that carry one number.
const NUMBER_FIELDS = new Set([
  'depth', 'seldepth', 'multipv', 'nodes', 'nps', 'hashfull', 'tbhits', 'time',
  'currmovenumber',
]);

// One "info" line as an object: numeric fields, score {kind: 'cp'|'mate',
// value, bound}, wdl [w, d, l], pv (UCI moves), string (the free text of an
// "info string" line). Returns null for anything that is not an "info" line.
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = {};
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (word === 'string') {
      info.string = words.slice(i + 1).join(' ');
      break;
    }
    if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
    if (NUMBER_FIELDS.has(word)) {
      const n = Number(words[i + 1]);
      if (Number.isFinite(n)) info[word] = n;
      i++;
    } else if (word === 'score') {
      const kind = words[i + 1];
      const value = Number(words[i + 2]);
      if ((kind === 'cp' || kind === 'mate') && Number.isFinite(value)) {
        info.score = { kind, value, bound: null };
        i += 2;
      }
    } else if (word === 'lowerbound' || word === 'upperbound') {
      if (info.score) info.score.bound = word === 'lowerbound' ? 'lower' : 'upper';
    } else if (word === 'wdl') {
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (word === 'currmove') {
      info.currmove = words[i + 1];
      i++;
    }
  }
  return info;
}

// A score for the side to move as White sees it.
function whiteScore(score, turn) {
  return turn === 'white' ? score : { kind: score.kind, value: -score.value };
}

// The PGN eval of a White-relative score: 0.17, or #-3 (Black mates in 3).
export function evalText(score) {
  // Mate on the board: "#+0" when White has given it, "#-0" when Black has.
  if (score.kind === 'mate' && score.value === 0) return score.mated === 'white' ? '#-0' : '#+0';
  if (score.kind === 'mate') return '#' + score.value;
  return (score.value / 100).toFixed(2);
}

// ---------------------------------------------------------------------------
// The engine conversation

// The Web Worker of the engine (one line a message each way) as an engine.
// Its last message when the engine cannot go on, {type: 'error', message},
// fails the session given (or set later as engine.session).
export function workerEngine(worker, session = null) {
  let callback = null;
  const engine = {
    session,
    send: line => worker.postMessage(line),
    set onLine(f) { callback = f; },
    get onLine() { return callback; },
  };
  worker.addEventListener('message', e => {
    if (typeof e.data !== 'string') {
      if (e.data?.type === 'error') engine.session?.fail(new Error('the engine has stopped: ' + e.data.message));
      return;
    }
    if (callback) for (const line of e.data.split(/\r?\n/)) callback(line);
  });
  return engine;
}

// How long "uci" and "isready" may take: the WebAssembly engine in a page
// answers "uci" once its 21 MB module has loaded.
const HANDSHAKE_MS = 60000;

// Speaks UCI to an engine: the handshake, options, and one search at a time.
export class UciSession {
  constructor(engine, { name = 'the engine', handshakeMs = HANDSHAKE_MS } = {}) {
    this.engine = engine;
    this.name = name;
    this.handshakeMs = handshakeMs;
    this.options = new Set();
    this.waiting = null; // {test, resolve}
    this.lines = [];
    this.failed = null;
    engine.onLine = line => this.#line(line);
  }

  #line(line) {
    if (line.startsWith('id name ')) this.name = line.slice(8).trim();
    const option = /^option name (.+?) type /.exec(line);
    if (option) this.options.add(option[1].toLowerCase());
    if (this.waiting) {
      this.lines.push(line);
      if (this.waiting.test(line)) {
        const { resolve } = this.waiting;
        this.waiting = null;
        resolve(this.lines.splice(0));
      }
    }
  }

  // Fails every wait from now on (the engine ended, say).
  fail(error) {
    this.failed = error;
    if (this.waiting) {
      const { reject } = this.waiting;
      this.waiting = null;
      reject(error);
    }
  }

  // The lines up to one that passes `test`; with `ms`, fails after that
  // long without it (an engine that never answers must not hang the review).
  #until(test, ms = 0, what = '') {
    if (this.failed) return Promise.reject(this.failed);
    return new Promise((resolve, reject) => {
      let timer = null;
      if (ms) {
        timer = setTimeout(() => this.fail(new Error(`${this.name} did not answer "${what}" within ${ms / 1000} s`)), ms);
      }
      const done = f => value => {
        clearTimeout(timer);
        f(value);
      };
      this.waiting = { test, resolve: done(resolve), reject: done(reject) };
    });
  }

  async start() {
    const answer = this.#until(line => line.trim() === 'uciok', this.handshakeMs, 'uci');
    this.engine.send('uci');
    await answer;
  }

  setOption(name, value) {
    if (!this.options.has(name.toLowerCase())) return false;
    this.engine.send(`setoption name ${name} value ${value}`);
    return true;
  }

  async ready() {
    const answer = this.#until(line => line.trim() === 'readyok', this.handshakeMs, 'isready');
    this.engine.send('isready');
    await answer;
  }

  // Searches a position (start FEN and UCI moves) to `go`, and resolves with
  // the final line of each multipv slot (score for the side to move).
  async search(fen, moves, go) {
    const answer = this.#until(line => line.startsWith('bestmove'));
    this.engine.send(`position fen ${fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`);
    this.engine.send('go ' + go);
    const lines = await answer;
    const slots = new Map();
    for (const line of lines) {
      const info = parseInfo(line);
      if (!info || !info.score) continue;
      const slot = info.multipv ?? 1;
      const kept = slots.get(slot);
      // A line without a bound replaces any; a bounded one only another bounded one.
      if (!kept || !info.score.bound || kept.score.bound) slots.set(slot, info);
    }
    const best = lines.at(-1).trim().split(/\s+/)[1];
    return { lines: [...slots.keys()].sort((a, b) => a - b).map(k => slots.get(k)), best };
  }

  quit() {
    this.engine.send('quit');
  }
}

// ---------------------------------------------------------------------------
// The review

// Searches every position of `game` and judges every move. Options: depth or
// movetime (ms), threads, hash (MB), multipv (1 or 2); onProgress(i, n) after
// each position. `session` is a started UciSession.
export async function reviewGame(session, game, options = {}, onProgress = () => {}) {
  const go = options.movetime ? `movetime ${options.movetime}` : `depth ${options.depth ?? 12}`;
  const multipv = options.multipv === 2 ? 2 : 1;
  if (options.threads) session.setOption('Threads', options.threads);
  if (options.hash) session.setOption('Hash', options.hash);
  session.setOption('MultiPV', multipv);
  session.setOption('UCI_ShowWDL', 'true');
  session.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
  session.engine.send('ucinewgame');
  await session.ready();

  const pos = positionFrom(game.fen);
  const positions = [];
  const played = [];
  for (let i = 0; i <= game.moves.length; i++) {
    positions.push(pos.clone());
    if (i < game.moves.length) {
      pos.play(uciToMove(pos, game.moves[i].uci));
      played.push(game.moves[i].uci);
    }
  }

  // Each position's expected score for its side to move, White-relative score and best line.
  const judged = [];
  for (let i = 0; i < positions.length; i++) {
    const p = positions[i];
    const outcome = p.outcome();
    if (outcome) {
      const mated = p.isCheckmate();
      const score = mated ? { kind: 'mate', value: 0, mated: p.turn } : { kind: 'cp', value: 0 };
      judged.push({ expected: mated ? 0 : 0.5, score, lines: [], best: null, end: mated ? 'checkmate' : 'draw' });
    } else {
      const { lines, best } = await session.search(game.fen, played.slice(0, i), go);
      if (!lines.length) throw new Error(`${session.name} gave no score for position ${i + 1} (${makeFen(p.toSetup())})`);
      const first = lines[0];
      judged.push({
        expected: expectedScore(first, gamePly(p)),
        score: whiteScore(first.score, p.turn),
        depth: first.depth,
        lines: lines.map(line => ({ score: whiteScore(line.score, p.turn), pv: sanLine(p, line.pv ?? []) })),
        best: best && uciToMove(p, best) ? best : null,
      });
    }
    onProgress(i + 1, positions.length);
  }

  const moves = game.moves.map((move, i) => {
    const before = judged[i], after = judged[i + 1];
    const mover = positions[i].turn;
    const loss = Math.max(0, before.expected - (1 - after.expected));
    const bestUci = before.best;
    const isBest = bestUci !== null && uciToMove(positions[i], bestUci) !== null &&
      moveToUci(positions[i], uciToMove(positions[i], bestUci), game.chess960) === move.uci;
    const against = s => s.kind === 'mate' && s.value !== 0 && (mover === 'white' ? s.value < 0 : s.value > 0);
    const allowsMate = against(after.score) && !against(before.score);
    // The engine's own first choice is never marked, whatever the next search thinks of it.
    const mark = isBest ? null : classify(before.expected, 1 - after.expected, allowsMate);
    // For a marked move, the engine's lines that begin with another move
    // (two with MultiPV 2), the first of them its best.
    const better = mark ? before.lines.filter(l => l.pv.length && l.pv[0] !== move.san)
      .map(l => ({ san: l.pv[0], line: l.pv, score: l.score })) : [];
    return {
      ply: i + 1,
      moveNumber: positions[i].fullmoves,
      color: mover,
      san: move.san,
      uci: move.uci,
      score: after.score,
      expectedWhite: mover === 'white' ? 1 - after.expected : after.expected,
      loss,
      mark: mark?.name ?? null,
      glyph: mark?.glyph ?? '',
      best: better[0] ?? null,
      better,
    };
  });
  const first = judged[0];
  return {
    game,
    engine: session.name,
    limit: go,
    start: { score: first.score, expectedWhite: positions[0].turn === 'white' ? first.expected : 1 - first.expected },
    moves,
    summary: summarise(moves),
  };
}

// The SAN of a UCI line from `pos`, up to the first move that is not legal.
function sanLine(pos, pv) {
  const p = pos.clone();
  const san = [];
  for (const uci of pv.slice(0, 12)) {
    const move = uciToMove(p, uci);
    if (!move) break;
    san.push(makeSanAndPlay(p, move));
  }
  return san;
}

function summarise(moves) {
  const side = color => {
    const own = moves.filter(m => m.color === color);
    const counts = Object.fromEntries(CLASSES.map(c => [c.name, own.filter(m => m.mark === c.name).length]));
    const averageLoss = own.length ? own.reduce((sum, m) => sum + m.loss, 0) / own.length : 0;
    return { moves: own.length, averageLoss, ...counts };
  };
  return { white: side('white'), black: side('black') };
}

// "White: average loss 3.1%, 1 inaccuracy, 0 mistakes, 1 blunder"
export function summaryText(summary) {
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const one = (name, s) => `${name}: average loss ${(s.averageLoss * 100).toFixed(1)}%, ` +
    `${plural(s.inaccuracy, 'inaccuracy', 'inaccuracies')}, ${plural(s.mistake, 'mistake', 'mistakes')}, ` +
    plural(s.blunder, 'blunder', 'blunders');
  return `${one('White', summary.white)}; ${one('Black', summary.black)}`;
}

const CLASS_TEXT = { inaccuracy: 'Inaccuracy', mistake: 'Mistake', blunder: 'Blunder' };

// The game with an eval comment on every move, the marks as NAGs, the better
// move as a variation, and the summary as the game's comment.
export function annotatedPgn(review) {
  const { game } = review;
  const headers = new Map([...defaultHeaders(), ...game.headers]);
  if (!headers.has('Result')) headers.set('Result', '*');
  if (game.fen !== STANDARD_FEN || game.chess960) {
    headers.set('SetUp', '1');
    headers.set('FEN', game.fen);
  }
  if (game.chess960) headers.set('Variant', 'Chess960');
  headers.set('Annotator', `${review.engine}, ${review.limit}`);
  const root = new Node();
  let parent = root;
  for (const move of review.moves) {
    const texts = [];
    if (move.mark && move.best) texts.push(`${CLASS_TEXT[move.mark]}. ${move.best.san} was best.`);
    const node = new ChildNode({
      san: move.san,
      comments: [[`[%eval ${evalText(move.score)}]`, ...texts].join(' ')],
      nags: move.mark ? [CLASSES.find(c => c.name === move.mark).nag] : undefined,
    });
    parent.children.push(node);
    for (const line of move.better ?? (move.best ? [move.best] : [])) {
      let at = parent;
      line.line.forEach((san, k) => {
        const child = new ChildNode({ san, comments: k === 0 ? [`[%eval ${evalText(line.score)}]`] : undefined });
        at.children.push(child);
        at = child;
      });
    }
    parent = node;
  }
  return wrapMovetext(makePgn({ headers, comments: [summaryText(review.summary)], moves: root }));
}

// PGN's export form: movetext lines of at most 79 characters, broken only
// between words, never inside a "[%eval ...]" command, next to a brace or
// after a move number.
function wrapMovetext(pgn, width = 79) {
  return pgn.split('\n').map(line => {
    if (line.length <= width || line.startsWith('[')) return line;
    const words = line.split(' ').reduce((list, word) => {
      const last = list[list.length - 1];
      const glued = last !== undefined && (/\[%[^\]]*$/.test(last) || /^\d+\.+$|\{$/.test(last) || word === '}');
      if (glued) list[list.length - 1] += ' ' + word;
      else list.push(word);
      return list;
    }, []);
    const out = [];
    let current = '';
    for (const word of words) {
      if (current && current.length + 1 + word.length > width) {
        out.push(current);
        current = word;
      } else {
        current = current ? current + ' ' + word : word;
      }
    }
    if (current) out.push(current);
    return out.join('\n');
  }).join('\n');
}

// The evals of an annotated PGN's main line (White-relative, pawns or mate),
// for reading a review back.
export function readEvals(pgnText) {
  return parsePgn(pgnText).map(g => [...g.moves.mainline()].map(node => {
    const evaluation = (node.comments ?? []).map(parseComment).find(c => c.evaluation)?.evaluation;
    return { san: node.san, nags: node.nags ?? [], evaluation };
  }));
}

// ---------------------------------------------------------------------------
// The evaluation graph

const MARK_COLOURS = { inaccuracy: '#d9a400', mistake: '#e07000', blunder: '#d02020' };

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, c => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);
}

// The expected score for White after every move as an SVG area graph, the
// marked moves as dots. Every point carries data-ply (0 is the start) so
// that a page can go to that move on a click.
export function evalGraphSvg(review, { width = 600, height = 160 } = {}) {
  const pad = 6;
  const points = [{ ply: 0, e: review.start.expectedWhite, move: null }, ...review.moves.map(m => ({ ply: m.ply, e: m.expectedWhite, move: m }))];
  const n = Math.max(1, points.length - 1);
  const x = ply => (pad + (ply * (width - 2 * pad)) / n).toFixed(1);
  const y = e => (pad + (1 - e) * (height - 2 * pad)).toFixed(1);
  const line = points.map(p => `${x(p.ply)},${y(p.e)}`).join(' ');
  const area = `${x(0)},${y(0)} ${line} ${x(n)},${y(0)}`;
  const title = (p) => {
    if (!p.move) return 'Start';
    const m = p.move;
    return `${m.moveNumber}${m.color === 'white' ? '.' : '...'} ${m.san}${m.glyph} ${evalText(m.score)}` +
      (m.mark ? ` (${m.mark}${m.best ? ', best ' + m.best.san : ''})` : '');
  };
  const parts = [
    `<svg xmlns="http://www.w3.org/2000/svg" class="trelwick-graph" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img">`,
    `<title>Evaluation graph: expected score for White after each move</title>`,
    `<rect x="0" y="0" width="${width}" height="${height}" fill="#3a3a3a"/>`,
    `<polygon points="${area}" fill="#f2f2f2"/>`,
    `<line x1="0" y1="${y(0.5)}" x2="${width}" y2="${y(0.5)}" stroke="#888" stroke-dasharray="4 3"/>`,
    `<polyline points="${line}" fill="none" stroke="#4a90d9" stroke-width="1.5"/>`,
  ];
  for (const p of points) {
    const marked = p.move?.mark;
    const r = marked ? 4.5 : 2;
    const fill = marked ? MARK_COLOURS[marked] : '#4a90d9';
    const cls = marked ? `point mark ${marked}` : 'point';
    // A wide transparent target makes every point easy to click.
    parts.push(`<g class="${cls}" data-ply="${p.ply}"><title>${escapeXml(title(p))}</title>` +
      `<rect x="${(Number(x(p.ply)) - (width - 2 * pad) / n / 2).toFixed(1)}" y="0" width="${((width - 2 * pad) / n).toFixed(1)}" height="${height}" fill="transparent"/>` +
      `<circle cx="${x(p.ply)}" cy="${y(p.e)}" r="${r}" fill="${fill}"/></g>`);
  }
  parts.push('</svg>');
  return parts.join('\n') + '\n';
}
