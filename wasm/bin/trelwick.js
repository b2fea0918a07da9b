#!/usr/bin/env node
'use strict';
// Trelwick on standard input and output, as the native engine: a user
// interface or match runner starts this program as it starts the other.
const readline = require('readline');
const { createEngine } = require('..');

const args = process.argv.slice(2);

// "review GAMES.pgn": game review (bin/review.mjs) rather than an engine command.
if (args[0] === 'review') {
  import('./review.mjs').then(review => review.main(args.slice(1))).then(code => process.exit(code));
  return;
}

// TRELWICK_WASM_SINGLE=1 runs the build for browsers without threads (tests).
createEngine({ singleThread: process.env.TRELWICK_WASM_SINGLE === '1' }).then(engine => {
  // Commands never begin with a dash, so a first word that does is a flag.
  if (args.length && args[0].startsWith('-')) {
    const usage = engine.module.UTF8ToString(engine.module._trelwick_usage());
    if (args[0] === '-h' || args[0] === '--help') {
      process.stdout.write(usage);
    } else if (args[0] === '--version') {
      engine.onLine = line => process.stdout.write(line + '\n');  // the identity line
      engine.onLine = null;
    } else {
      process.stderr.write('Unknown option ' + args[0] + '\n\n' + usage);
      process.exitCode = 2;
    }
    if (engine.module.PThread) engine.module.PThread.terminateAllThreads();
    return;
  }
  engine.onLine = line => process.stdout.write(line + '\n');
  engine.onExit = () => process.exit(process.exitCode || 0);
  if (args.length) {
    // One command from the command line, run to its end, as the native engine does.
    engine.send(args.join(' '));
    engine.finish().then(ok => { process.exitCode = ok ? 0 : 1; });
    return;
  }
  const input = readline.createInterface({ input: process.stdin, terminal: false });
  input.on('line', line => engine.send(line));
  input.on('close', () => engine.finish());
});
