// Drives the analysis page in headless Chromium: plays 1.e4 with the mouse,
// waits for a line of depth 12 or more, checks its first move is legal after
// 1.e4, checks that "Threads" 2 really runs two busy threads in the page's
// process and runs searches with "Threads" changing between them. Then uses
// it as an analysis board: keeps lines after analysis stops and plays one,
// pastes a FEN and promotes to a knight, drops a PGN file on the board, steps
// through it with the buttons and the arrow keys, reviews it, clicks the
// graph, exports, flips, fits a phone's 390 px (screenshots at 1280 and 390
// px), reloads and finds the game again. Last, served without the isolation
// headers, that the page offers one thread and still analyses.
//
//   node page-check.mjs [--engine DIR] [--page DIR] [--shots DIR]
import puppeteer from 'puppeteer-core';
import { Chess } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { parsePgn, parseComment } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = { engine: 'build-wasm/dist', page: join(here, 'dist'), shots: 'build-wasm' };
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const MIN_DEPTH = 12;
const REVIEW_DEPTH = 10;
// A short game with a variation, a knight lost on move 4 and a mate.
const GAME = '[White "Ann"]\n[Black "Bob"]\n\n1. e4 e5 2. Nf3 Nc6 (2... d6 3. d4) 3. Bc4 Nd4 4. Nxe5 Qg5 ' +
  '5. Nxf7 Qxg2 6. Rf1 Qxe4+ 7. Be2 Nf3# 0-1\n';
const SAMPLE_MS = 1500;
const results = [];

function check(name, ok, detail = '') {
  results.push(ok);
  console.log(`${ok ? 'ok' : 'FAILED'} - ${name}${detail ? ': ' + detail : ''}`);
  return ok;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const file = join(dir, name);
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {}
  }
  return null;
}

// CPU ticks (user + system) of every thread of `pid` and its descendants,
// keyed by "pid/tid".
function threadTicks(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {} // gone meanwhile
  }
  const ticks = new Map();
  const pending = [rootPid];
  while (pending.length) {
    const pid = pending.pop();
    pending.push(...(children.get(pid) ?? []));
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        ticks.set(`${pid}/${tid}`, { name, ticks: Number(fields[11]) + Number(fields[12]) });
      } catch {}
    }
  }
  return ticks;
}

// CPU seconds the browser's processes have used so far, with their reaped
// children (exited threads count in their process).
function browserSeconds(rootPid) {
  let ticks = 0;
  const pids = new Set([...threadTicks(rootPid).keys()].map(key => key.split('/')[0]));
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
    } catch {}
  }
  return ticks / 100;
}

// Threads of the browser that were busy over `ms`: those that used at least
// a third of what the busiest used. A search thread runs flat out, so with
// N search threads there are N such threads, whatever the machine's load.
async function busyThreads(rootPid, ms) {
  const before = threadTicks(rootPid);
  await new Promise(r => setTimeout(r, ms));
  const after = threadTicks(rootPid);
  const used = [];
  for (const [key, { name, ticks }] of after) used.push({ key, name, ticks: ticks - (before.get(key)?.ticks ?? 0) });
  const most = Math.max(0, ...used.map(u => u.ticks));
  return used.filter(u => u.ticks >= most / 3 && u.ticks > 0).sort((a, b) => b.ticks - a.ticks);
}

// The FEN after SAN moves from a FEN.
function fenAfter(sans, fen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1') {
  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  for (const san of sans) makeSanAndPlay(pos, parseSan(pos, san));
  return makeFen(pos.toSetup());
}

// Drags a piece with the mouse from one square to another, the board seen
// from `orientation`.
async function drag(page, from, to, orientation = 'white') {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const size = box.width / 8;
  const centre = sq => {
    const file = sq.charCodeAt(0) - 97, rank = Number(sq[1]) - 1;
    const col = orientation === 'white' ? file : 7 - file, row = orientation === 'white' ? 7 - rank : rank;
    return { x: box.x + (col + 0.5) * size, y: box.y + (row + 0.5) * size };
  };
  const a = centre(from), b = centre(to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 8 });
  await page.mouse.up();
}

const fenIs = (page, fen, timeout = 10000) =>
  page.waitForFunction(f => window.trelwickDemo.fen() === f, { timeout }, fen).then(() => true, () => false);

async function main() {
  const chromium = findOnPath('chromium');
  if (!check('chromium found on PATH', chromium !== null, chromium ?? 'install it with scripts/setup chromium')) return;
  try {
    accessSync(join(args.engine, 'trelwick-worker.js'));
  } catch {
    check('engine present', false, `${join(args.engine, 'trelwick-worker.js')} is missing (make wasm)`);
    return;
  }

  const { server, url } = await serve({ pageDir: args.page, engineDir: args.engine });
  const profile = mkdtempSync(join(tmpdir(), 'trelwick-page-check-'));
  const flags = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--window-size=1280,900',
    '--hide-scrollbars',
  ];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args: flags });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const errors = [];
    // Uncaught errors of the page and its workers (the engine's threads
    // included), and what they log as errors.
    page.on('pageerror', e => errors.push(String(e?.message ?? e)));
    page.on('console', m => {
      if (m.type() !== 'error') return;
      console.log('page console: ' + m.text());
      errors.push(m.text().split('\n')[0]);
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 90000 });
    check('engine answered uci and isready', true, await page.$eval('#engine-name', e => e.textContent));
    check('page is cross-origin isolated', await page.evaluate(() => crossOriginIsolated));
    const loads = kind => page.evaluate(kind => performance.getEntriesByType('resource')
      .filter(r => r.name.endsWith(kind)).map(r => r.transferSize), kind);
    const wasmLoads = await loads('.wasm');
    const networkLoads = await loads('.nnue');
    check('the engine module and its network are downloaded once (the worker revalidates)',
      wasmLoads.length >= 1 && networkLoads.filter(size => size > 1e6).length === 1,
      wasmLoads.concat(networkLoads).join(', '));

    await page.select('#threads', '2');
    await page.click('#analyse');

    // 1.e4 by dragging the pawn with the mouse; White at the bottom.
    await drag(page, 'e2', 'e4');
    const afterE4 = fenAfter(['e4']);
    if (!check('1.e4 played by mouse on the board', await fenIs(page, afterE4), await page.evaluate(() => window.trelwickDemo.fen()))) return;

    const handle = await page.waitForFunction(min => {
      const item = document.querySelector('#lines li[data-multipv="1"]');
      return item && Number(item.dataset.depth) >= min && { depth: Number(item.dataset.depth), pv: item.dataset.pv, san: item.dataset.san, text: item.textContent };
    }, { timeout: 150000, polling: 100 }, MIN_DEPTH).catch(() => null);
    const line = handle && (await handle.jsonValue());
    if (!check(`a line of depth ${MIN_DEPTH} or more`, !!line, line ? `depth ${line.depth}: ${line.text}` : 'none came')) return;
    const shown = await page.$$eval('#lines li', items => items.length);
    check('MultiPV 3 shows three lines', shown === 3, `${shown} shown`);
    const first = line.san.split(' ')[0];
    const posAfterE4 = Chess.fromSetup(parseFen(afterE4).unwrap()).unwrap();
    check('its first move is legal after 1.e4', !!parseSan(posAfterE4, first), `${first} (${line.pv.split(' ')[0]})`);

    // Threads 2 under isolation: two threads of the browser busy searching,
    // then with Threads 1 only one.
    const two = await busyThreads(browser.process().pid, SAMPLE_MS);
    const strings = await page.$$eval('#engine-strings li', items => items.map(i => i.textContent));
    check('no info string says the engine runs one thread', !strings.some(s => /\b(one|single|1) thread/i.test(s)),
      strings.join(' | '));
    await page.select('#threads', '1');
    await page.waitForFunction(() => window.trelwickDemo.log.includes('> setoption name Threads value 1'));
    await new Promise(r => setTimeout(r, 300));
    const one = await busyThreads(browser.process().pid, SAMPLE_MS);
    const show = list => list.map(u => `${u.name}:${u.ticks}`).join(' ');
    check('Threads 2 keeps two threads busy, Threads 1 one', two.length === 2 && one.length === 1,
      `Threads 2 [${show(two)}], Threads 1 [${show(one)}]`);

    // The lines stay when analysis stops, and a click plays a line's first move.
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('search-summary').textContent === 'not analysing', { timeout: 10000 });
    const kept = await page.$$eval('#lines li', items => items.map(i => i.dataset.san.split(' ')[0]));
    check('the lines stay after analysis stops', kept.length === 3, kept.join(', '));
    await page.click('#lines li[data-multipv="2"] button');
    const clicked = await fenIs(page, fenAfter(['e4', kept[1]]));
    check('a click on a line plays its first move', clicked, await page.evaluate(() => window.trelwickDemo.sans().join(' ')));

    // The engine answers on "Play a move"; "Takeback" takes it back.
    await page.click('#play-move');
    const replied = await page.waitForFunction(() => window.trelwickDemo.sans().length === 3, { timeout: 20000 })
      .then(() => true, () => false);
    check('"Play a move" plays a reply for White', replied, await page.evaluate(() => window.trelwickDemo.sans().join(' ')));
    await page.click('#takeback');
    check('"Takeback" takes the move back', await fenIs(page, fenAfter(['e4', kept[1]])));
    await page.click('#new-game');
    const reset = await page.evaluate(() => window.trelwickDemo.sans().length === 0 && window.trelwickDemo.mainline().length === 0);
    check('"New game" sets up the start position', reset);
    const state = await page.evaluate(() => document.body.dataset.engine);
    check('no error on the page or in the engine', errors.length === 0 && state === 'ready', errors.join(' | '));

    // A promotion asks for the piece: a knight.
    await page.$eval('#import-text', (e, fen) => { e.value = fen; }, '7k/P7/8/8/8/8/8/K7 w - - 0 1');
    await page.click('#import');
    await drag(page, 'a7', 'a8');
    const asked = await page.waitForSelector('#promotion:not([hidden])', { timeout: 5000 }).then(() => true, () => false);
    check('a pawn on the last rank asks for a piece', asked);
    await page.click('#promotion button[data-role="knight"]');
    const promoted = await page.evaluate(() => window.trelwickDemo.sans().join(' '));
    check('and promotes to the knight chosen', promoted === 'a8=N', promoted);

    // A PGN file dropped on the board, then stepped through.
    await page.evaluate(pgn => {
      const files = new DataTransfer();
      files.items.add(new File([pgn], 'game.pgn', { type: 'application/x-chess-pgn' }));
      document.querySelector('#board').dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, GAME);
    await page.waitForFunction(() => window.trelwickDemo.mainline().length === 14, { timeout: 5000 }).catch(() => {});
    const loaded = await page.evaluate(() => [window.trelwickDemo.mainline().length, document.getElementById('import-status').textContent]);
    check('a PGN file dropped on the board loads with its main line', loaded[0] === 14, loaded.join(': '));
    const variation = await page.$$eval('#moves .variation .move', items => items.map(i => i.textContent).join(' '));
    check('and its variation in the move list', variation === 'd6 d4', variation);
    const main = ['e4', 'e5', 'Nf3', 'Nc6', 'Bc4', 'Nd4', 'Nxe5', 'Qg5', 'Nxf7', 'Qxg2', 'Rf1', 'Qxe4+', 'Be2', 'Nf3#'];
    await page.click('#first');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const afterThree = await fenIs(page, fenAfter(main.slice(0, 3)));
    await page.click('#prev');
    const afterTwo = await fenIs(page, fenAfter(main.slice(0, 2)));
    await page.keyboard.press('End');
    const atEnd = await fenIs(page, fenAfter(main));
    await page.click('#moves .variation .move');
    const inVariation = await fenIs(page, fenAfter(['e4', 'e5', 'Nf3', 'd6']));
    check('step with the arrow keys, the buttons, End and a click on a variation',
      afterThree && afterTwo && atEnd && inVariation, [afterThree, afterTwo, atEnd, inVariation].join(' '));
    const status = await page.$eval('#game-status', e => e.textContent);
    await page.keyboard.press('Home');
    await page.keyboard.press('End');
    const mateShown = await page.$eval('#game-status', e => e.textContent);
    check('the end of the game is shown', mateShown === 'Black wins by checkmate.', `${status} / ${mateShown}`);

    // The review: progress, marks in the move list, the graph; a click on the graph goes to that move.
    await page.select('#review-depth', String(REVIEW_DEPTH));
    await page.click('#review');
    const progress = await page.waitForFunction(() => document.getElementById('review-bar').value > 0,
      { timeout: 30000, polling: 20 }).then(() => true, () => false);
    const reviewed = await page.waitForFunction(() => document.body.dataset.review === 'done', { timeout: 120000 })
      .then(() => true, () => false);
    const marks = await page.$$eval('#moves > .move.mark', items => items.map(i => i.textContent));
    check('"Review game" shows progress and marks the moves', progress && reviewed && marks.includes('Nxf7??'), marks.join(' '));
    const points = await page.$$eval('#graph g[data-ply]', items => items.length);
    const dots = await page.$$eval('#graph g.mark', items => items.length);
    check('the graph has a point per position and a dot per mark', points === 15 && dots === marks.length, `${points} points, ${dots} dots`);
    await page.click('#graph g[data-ply="9"] circle');
    check('a click on the graph goes to that move', await fenIs(page, fenAfter(main.slice(0, 9))));
    const exported = await page.evaluate(() => window.trelwickDemo.exportPgn());
    const nodes = [...parsePgn(exported)[0].moves.mainlineNodes()];
    const evals = nodes.filter(n => (n.data.comments ?? []).some(c => parseComment(c).evaluation)).length;
    check('the export has an eval on every move and the marks', nodes.length === 14 && evals === 14 && /Nxf7 \$4/.test(exported),
      `${evals} evals on ${nodes.length} moves`);

    // Flipped, the board shows Black at the bottom; the bar and the screenshot follow.
    await page.keyboard.press('Home');
    await page.click('#flip');
    const flipped = await page.evaluate(() => [window.trelwickDemo.orientation(),
      document.querySelector('#board').classList.contains('orientation-black')]);
    check('"Flip" turns the board', flipped.join() === 'black,true', flipped.join());
    await page.click('#flip');

    // Analysis at move 5 for the screenshot: the lines, the graph and the marks at once.
    await page.click('#graph g[data-ply="8"] circle');
    await page.select('#multipv', '2');
    await page.click('#analyse');
    await page.waitForFunction(() => Number(document.querySelector('#lines li')?.dataset.depth) >= 10, { timeout: 60000 }).catch(() => {});
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('search-summary').textContent === 'not analysing', { timeout: 10000 });
    await page.screenshot({ path: join(args.shots, 'analysis-1280.png') });

    // The phone's width: no horizontal scrolling, the whole board on screen.
    await page.setViewport({ width: 390, height: 844 });
    await new Promise(r => setTimeout(r, 300));
    const phone = await page.evaluate(() => {
      const box = document.querySelector('#board').getBoundingClientRect();
      const widest = Math.max(...[...document.querySelectorAll('.controls')].map(c => c.getBoundingClientRect().right));
      return { width: document.documentElement.scrollWidth, board: [Math.round(box.left), Math.round(box.right)], widest: Math.round(widest) };
    });
    check('at 390 px nothing overflows and the board fits', phone.width <= 390 && phone.board[0] >= 0 && phone.board[1] <= 390 &&
      phone.widest <= 390, JSON.stringify(phone));
    await page.screenshot({ path: join(args.shots, 'analysis-390.png'), fullPage: true });
    await page.setViewport({ width: 1280, height: 900 });

    // A reload finds the game, the move and the review again.
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 90000 });
    const again = await page.evaluate(() => [window.trelwickDemo.mainline().join(' '), window.trelwickDemo.sans().length,
      document.querySelectorAll('#graph g[data-ply]').length, document.querySelectorAll('#moves > .move.mark').length]);
    check('after a reload the game, the move and the review are back', again[0] === main.join(' ') && again[1] === 8 &&
      again[2] === 15 && again[3] === marks.length, again.join(' | '));
    console.log('screenshots: ' + resolve(args.shots, 'analysis-1280.png') + ', analysis-390.png');

    // "Threads" 2 and 1 in turn between searches of 0.3 s: each change starts
    // the search threads afresh, whose clocks must agree with the one that
    // read "go" (a thread behind it saw the search's time below zero and
    // divided by it). Every search answers, and no time passes the page's.
    const turns = await page.evaluate(async rounds => {
      const engine = new Worker('engine/trelwick-worker.js');
      let waiter = null;
      let lines = [];
      engine.onmessage = e => {
        lines.push(e.data);
        if (waiter && waiter.re.test(e.data)) waiter.resolve(true);
      };
      const reply = (re, ms) => new Promise(resolve => {
        waiter = { re, resolve };
        setTimeout(() => resolve(false), ms);
      });
      const faults = [];
      engine.postMessage('uci');
      if (!(await reply(/^uciok/, 60000))) return ['no uciok'];
      for (let i = 0; i < rounds && faults.length < 3; i++) {
        const threads = i % 2 ? 1 : 2;
        engine.postMessage(`setoption name Threads value ${threads}`);
        engine.postMessage('position startpos moves e2e4');
        lines = [];
        const sent = performance.now();
        engine.postMessage('go movetime 300');
        const answered = await reply(/^bestmove/, 5000);
        const wall = performance.now() - sent;
        const late = lines.map(l => / time (\d+)/.exec(l)).filter(m => m && Number(m[1]) > wall + 1000);
        if (!answered) faults.push(`search ${i + 1} (Threads ${threads}) gave no bestmove`);
        if (late.length) faults.push(`search ${i + 1} (Threads ${threads}) reported time ${late[0][1]}`);
      }
      engine.terminate();
      return faults;
    }, 40);
    check('Threads 2 and 1 in turn: 40 searches answer, with sane times', turns.length === 0 && errors.length === 0,
      turns.concat(errors).join(' | '));
    await page.close();

    // A network file that does not load: the engine ends at the search, the
    // page shows its reason and offers to reload, and the reload brings a
    // working engine back.
    const broken = await browser.newPage();
    await broken.setViewport({ width: 1180, height: 660 });
    broken.on('pageerror', e => errors.push(String(e?.message ?? e)));
    await broken.goto(url, { waitUntil: 'load' });
    await broken.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 90000 });
    await broken.evaluate(() => {
      const worker = window.trelwickDemo.engine.worker;
      worker.postMessage({ path: '/nets/bad.nnue', data: new Uint8Array(1000) });
      worker.postMessage('setoption name EvalFile value /nets/bad.nnue');
    });
    await broken.click('#analyse');
    const ended = await broken.waitForFunction(() => document.body.dataset.engine === 'ended',
      { timeout: 10000 }).then(() => true, () => false);
    const reason = await broken.$eval('#search-summary', e => e.textContent);
    check('a network that does not load: the page shows the engine\'s last error',
      ended && reason.includes('/nets/bad.nnue was not loaded successfully') &&
      reason.includes('The engine will be terminated now.'), reason);
    if (args.screenshot) await broken.screenshot({ path: args.screenshot.replace(/\.png$/, '-ended.png') });
    const offered = await broken.$('#reload');
    check('and offers to reload', offered !== null);
    if (offered) {
      await Promise.all([broken.waitForNavigation({ waitUntil: 'load' }), offered.click()]);
      const again = await broken.waitForFunction(() => document.body.dataset.engine === 'ready',
        { timeout: 90000 }).then(() => true, () => false);
      check('after the reload the engine answers again', again);
    }
    await broken.close();

    // Served without the isolation headers: no SharedArrayBuffer, so the
    // engine's one-thread build, and the page offers no more threads.
    const plain = await serve({ pageDir: args.page, engineDir: args.engine, isolate: false });
    try {
      const lone = await browser.newPage();
      lone.on('pageerror', e => errors.push(String(e?.message ?? e)));
      await lone.goto(plain.url, { waitUntil: 'load' });
      await lone.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 90000 });
      const threads = await lone.evaluate(() => [crossOriginIsolated, document.getElementById('threads').disabled,
        document.getElementById('threads').options.length]);
      check('without isolation the page offers one thread', threads.join() === 'false,true,1', threads.join());
      await lone.click('#new-game');
      await lone.click('#analyse');
      const analysed = await lone.waitForFunction(() => Number(document.querySelector('#lines li')?.dataset.depth) >= 8,
        { timeout: 60000 }).then(() => true, () => false);
      check('and the engine analyses on one thread', analysed);
      await lone.click('#analyse');
      check('no error without isolation', errors.length === 0, errors.join(' | '));
    } finally {
      plain.server.close();
    }
    console.log(`browser CPU time: ${browserSeconds(browser.process().pid).toFixed(1)} s`);
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const watchdog = setTimeout(() => {
  console.log('FAILED - the page check did not finish within 4 minutes');
  process.exit(1);
}, 240000);
watchdog.unref();
function finish() {
  const failed = results.filter(ok => !ok).length;
  console.log(`page check: ${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
process.on('uncaughtException', e => {
  check('page check ran', false, e?.stack ?? String(e));
  finish();
});
try {
  await main();
} catch (e) {
  check('page check ran', false, e?.stack ?? String(e));
}
finish();
