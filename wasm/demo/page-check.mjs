// Drives the analysis page in headless Chromium: plays 1.e4 with the mouse,
// waits for a line of depth 12 or more, checks its first move is legal after
// 1.e4, checks that "Threads" 2 really runs two busy threads in the page's
// process, saves a screenshot and runs searches with "Threads" changing
// between them; then, served without the isolation headers, that the page
// offers one thread and still analyses.
//
//   node page-check.mjs [--engine DIR] [--page DIR] [--screenshot FILE]
import puppeteer from 'puppeteer-core';
import { Chess } from 'chess.js';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = { engine: 'build-wasm/dist', page: join(here, 'dist'), screenshot: 'build-wasm/demo-check.png' };
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const MIN_DEPTH = 12;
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
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--window-size=1180,660',
  ];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args: flags });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1180, height: 660 });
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

    await page.select('#threads', '2');
    await page.click('#analyse');

    // 1.e4 by dragging the pawn with the mouse; White at the bottom.
    const box = await (await page.$('#board cg-board')).boundingBox();
    const size = box.width / 8;
    const centre = sq => ({
      x: box.x + (sq.charCodeAt(0) - 97 + 0.5) * size,
      y: box.y + (8 - Number(sq[1]) + 0.5) * size,
    });
    const from = centre('e2'), to = centre('e4');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    const afterE4 = new Chess();
    afterE4.move('e4');
    await page.waitForFunction(fen => window.trelwickDemo.game.fen() === fen, { timeout: 10000 }, afterE4.fen())
      .catch(() => {});
    const fen = await page.evaluate(() => window.trelwickDemo.game.fen());
    if (!check('1.e4 played by mouse on the board', fen === afterE4.fen(), fen)) return;

    const handle = await page.waitForFunction(min => {
      const item = document.querySelector('#lines li[data-multipv="1"]');
      return item && Number(item.dataset.depth) >= min && { depth: Number(item.dataset.depth), pv: item.dataset.pv, san: item.dataset.san, text: item.textContent };
    }, { timeout: 150000, polling: 100 }, MIN_DEPTH).catch(() => null);
    const line = handle && (await handle.jsonValue());
    if (!check(`a line of depth ${MIN_DEPTH} or more`, !!line, line ? `depth ${line.depth}: ${line.text}` : 'none came')) return;
    const shown = await page.$$eval('#lines li', items => items.length);
    check('MultiPV 3 shows three lines', shown === 3, `${shown} shown`);
    const first = line.san.split(' ')[0];
    const legal = afterE4.moves();
    check('its first move is legal after 1.e4', legal.includes(first), `${first} (${line.pv.split(' ')[0]})`);
    await page.screenshot({ path: args.screenshot });
    console.log('screenshot: ' + resolve(args.screenshot));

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

    // The engine answers 1.e4 on "Play a move"; "New game" sets the board back.
    await page.click('#play-move');
    const replied = await page.waitForFunction(() => window.trelwickDemo.game.history().length === 2,
      { timeout: 20000 }).then(() => true, () => false);
    const moves = await page.$eval('#moves', e => e.textContent);
    check('"Play a move" plays a reply for Black', replied, moves);
    await page.click('#new-game');
    const reset = await page.evaluate(() => window.trelwickDemo.game.history().length === 0);
    check('"New game" sets up the start position', reset);
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('search-summary').textContent === 'not analysing', { timeout: 10000 });
    const state = await page.evaluate(() => document.body.dataset.engine);
    check('no error on the page or in the engine', errors.length === 0 && state === 'ready', errors.join(' | '));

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
