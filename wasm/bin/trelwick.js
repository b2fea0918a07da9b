#!/usr/bin/env node
'use strict';
// Trelwick on standard input and output, as the native engine: a user
// interface or match runner starts this program as it starts the other, and
// every line gets the same reply, byte for byte. Input is split at line
// feeds only and handed over as bytes; replies are written as the engine's
// bytes. The engine's end is the program's: status 0 after "quit" and at the
// end of input, 1 when it cannot go on (after its last lines are written).
const { createEngine } = require('..');

const args = process.argv.slice(2);

// "review GAMES.pgn": game review (bin/review.mjs) rather than an engine command.
if (args[0] === 'review') {
  import('./review.mjs').then(review => review.main(args.slice(1))).then(code => process.exit(code));
  return;
}

// A reader that went away ends the native engine by SIGPIPE, silently: so
// here, where Node would report an uncaught EPIPE with a stack trace.
process.stdout.on('error', error => {
  if (error.code !== 'EPIPE') throw error;
  // Node ignores SIGPIPE; a listener added and removed gives it back its
  // default action.
  process.on('SIGPIPE', () => {});
  process.removeAllListeners('SIGPIPE');
  process.kill(process.pid, 'SIGPIPE');
  process.exit(128 + 13);  // the status a shell reports for it, should the signal not come
});

function writeLine(bytes) {
  const out = Buffer.allocUnsafe(bytes.length + 1);
  out.set(bytes);
  out[bytes.length] = 10;
  process.stdout.write(out);
}

// TRELWICK_WASM_SINGLE=1 runs the build for browsers without threads (tests).
createEngine({ singleThread: process.env.TRELWICK_WASM_SINGLE === '1', bytes: true }).then(engine => {
  // Commands never begin with a dash, so a first word that does is a flag.
  if (args.length && args[0].startsWith('-')) {
    const usage = engine.module.UTF8ToString(engine.module._trelwick_usage());
    if (args[0] === '-h' || args[0] === '--help') {
      process.stdout.write(usage);
    } else if (args[0] === '--version') {
      engine.onLine = writeLine;  // the identity line
      engine.onLine = null;
    } else {
      process.stderr.write('Unknown option ' + args[0] + '\n\n' + usage);
      process.exitCode = 2;
    }
    if (engine.module.PThread) engine.module.PThread.terminateAllThreads();
    return;
  }
  engine.onLine = writeLine;
  // Once what was written has gone out.
  engine.onExit = status => process.stdout.write('', () => process.exit(status || process.exitCode || 0));
  if (args.length) {
    // One command from the command line, its words joined as the native
    // engine joins them, run to its end.
    engine.send(args.map(word => word + ' ').join(''));
    engine.finish().then(ok => { process.exitCode = ok ? 0 : 1; });
    return;
  }
  let rest = Buffer.alloc(0);  // a line begun, not yet ended
  process.stdin.on('data', chunk => {
    const bytes = rest.length ? Buffer.concat([rest, chunk]) : chunk;
    const last = bytes.lastIndexOf(10);
    if (last < 0) {
      rest = bytes;
      return;
    }
    engine.send(bytes.subarray(0, last));
    rest = Buffer.from(bytes.subarray(last + 1));
  });
  // A last line without its line feed still counts, as natively.
  let done = false;
  const ended = () => {
    if (done) return;
    done = true;
    if (rest.length) engine.send(rest);
    rest = Buffer.alloc(0);
    engine.finish();
  };
  process.stdin.on('end', ended);
  process.stdin.on('error', ended);
}, error => {
  // The module did not start (its network file is missing, say).
  process.stderr.write('trelwick: ' + error.message + '\n');
  process.exit(1);
});
