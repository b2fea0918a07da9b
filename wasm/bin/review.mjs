// trelwick review: the games of a PGN file searched position by position,
// written back to standard output with an eval on every move, the marks and
// the better moves; progress on standard error. Run by bin/trelwick.js.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { annotatedPgn, evalGraphSvg, readGames, reviewGame, summaryText, ReviewInputError, UciSession } from '../dist/review.mjs';

const USAGE = `Usage: trelwick review GAMES.pgn [options]   ("-" reads standard input)
  --depth N       search every position to depth N (default 12)
  --movetime MS   or for MS milliseconds
  --threads N     engine threads (default 1)
  --hash MB       engine hash table (default 64)
  --multipv N     1 or 2 lines per position (default 1)
  --engine CMD    any UCI engine command instead of the WebAssembly engine
  --svg FILE      the evaluation graph (FILE-2.svg, ... for later games)
Writes the annotated PGN to standard output.
`;

class UsageError extends Error {}

function parseArgs(argv) {
  const opts = { file: null, depth: null, movetime: null, threads: 1, hash: 64, multipv: 1, engine: null, svg: null };
  const number = (name, value, min, max) => {
    const n = Number(value);
    if (value === undefined || !Number.isInteger(n) || n < min || n > max) {
      throw new UsageError(`--${name} needs a whole number from ${min} to ${max}`);
    }
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const next = () => argv[++i];
    switch (arg) {
      case '--depth': opts.depth = number('depth', next(), 1, 99); break;
      case '--movetime': opts.movetime = number('movetime', next(), 1, 3600000); break;
      case '--threads': opts.threads = number('threads', next(), 1, 512); break;
      case '--hash': opts.hash = number('hash', next(), 1, 65536); break;
      case '--multipv': opts.multipv = number('multipv', next(), 1, 2); break;
      case '--engine':
        opts.engine = next();
        if (!opts.engine) throw new UsageError('--engine needs a command');
        break;
      case '--svg':
        opts.svg = next();
        if (!opts.svg) throw new UsageError('--svg needs a file name');
        break;
      case '-h': case '--help': opts.help = true; break;
      default:
        if (arg.startsWith('--')) throw new UsageError(`unknown option ${arg}`);
        if (opts.file !== null) throw new UsageError(`one PGN file only, not also ${arg}`);
        opts.file = arg;
    }
  }
  if (!opts.help && opts.file === null) throw new UsageError('no PGN file given');
  if (opts.depth !== null && opts.movetime !== null) throw new UsageError('--depth or --movetime, not both');
  return opts;
}

// A UCI engine process as the review's engine.
function processEngine(command, onEnd) {
  const child = spawn(command, { shell: true, stdio: ['pipe', 'pipe', 'inherit'] });
  let callback = null;
  createInterface({ input: child.stdout }).on('line', line => callback && callback(line));
  child.on('error', e => onEnd(`cannot start ${command}: ${e.message}`));
  child.on('exit', (code, signal) => onEnd(`the engine "${command}" ended (${signal ?? 'status ' + code})`));
  child.stdin.on('error', () => {}); // the exit above says what went wrong
  return {
    send: line => child.stdin.writable && child.stdin.write(line + '\n'),
    set onLine(f) { callback = f; },
    get onLine() { return callback; },
    close: () => child.stdin.end(),
  };
}

async function wasmEngine(onEnd) {
  const { createEngine } = createRequire(import.meta.url)('..');
  const engine = await createEngine();
  engine.onExit = status => onEnd(`the engine ended (status ${status})`);
  return engine;
}

function svgName(file, index) {
  return index === 0 ? file : file.replace(/(\.svg)?$/i, m => `-${index + 1}${m || ''}`);
}

// Progress on standard error: a bar on a terminal, a line now and then elsewhere.
function progress(label) {
  const tty = process.stderr.isTTY;
  let shown = -1;
  return (i, n) => {
    if (tty) {
      const width = 30, filled = Math.round((i / n) * width);
      process.stderr.write(`\r${label}: [${'#'.repeat(filled)}${'.'.repeat(width - filled)}] position ${i} of ${n}`);
      if (i === n) process.stderr.write('\n');
    } else {
      const tenth = Math.floor((i * 10) / n);
      if (tenth !== shown || i === n) {
        shown = tenth;
        process.stderr.write(`${label}: position ${i} of ${n}\n`);
      }
    }
  };
}

export async function main(argv) {
  // A reader that stops early (| head) ends the review quietly.
  process.stdout.on('error', e => process.exit(e.code === 'EPIPE' ? 0 : 1));
  let opts;
  try {
    opts = parseArgs(argv);
  } catch (e) {
    process.stderr.write(`trelwick review: ${e.message}\n\n${USAGE}`);
    return 2;
  }
  if (opts.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  let games;
  try {
    const text = readFileSync(opts.file === '-' ? 0 : opts.file, 'utf8');
    if (text.includes('\0')) throw new ReviewInputError('the input is not PGN (it is binary)');
    games = readGames(text);
  } catch (e) {
    const where = opts.file === '-' ? 'standard input' : opts.file;
    const message = e instanceof ReviewInputError ? e.message : e.code === 'ENOENT' ? 'no such file' : e.message;
    process.stderr.write(`trelwick review: ${where}: ${message}\n`);
    return 1;
  }

  let session = null;
  let ended = false;
  const onEnd = reason => {
    if (ended) return;
    ended = true;
    session?.fail(new Error(reason));
  };
  let engine;
  try {
    engine = opts.engine ? processEngine(opts.engine, onEnd) : await wasmEngine(onEnd);
    session = new UciSession(engine, opts.engine ? { name: `the engine "${opts.engine}"` } : {});
    await session.start();
    for (let g = 0; g < games.length; g++) {
      const game = games[g];
      const label = games.length > 1 ? `${game.name} (${g + 1} of ${games.length})` : game.name;
      const review = await reviewGame(session, game, {
        depth: opts.depth ?? (opts.movetime ? null : 12), movetime: opts.movetime,
        threads: opts.threads, hash: opts.hash, multipv: opts.multipv,
      }, progress(label));
      process.stdout.write(annotatedPgn(review) + '\n');
      process.stderr.write(`${label}: ${summaryText(review.summary)}\n`);
      if (opts.svg) writeFileSync(svgName(opts.svg, g), evalGraphSvg(review));
    }
  } catch (e) {
    process.stderr.write(`trelwick review: ${e.message}\n`);
    return 1;
  } finally {
    ended = true;
    if (engine) {
      if (session) session.quit();
      engine.close?.();
    }
  }
  return 0;
}
