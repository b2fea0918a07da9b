#!/usr/bin/env node
'use strict';
// Trelwick on standard input and output, as the native engine: a user
// interface or match runner starts this program as it starts the other.
const readline = require('readline');
const { createEngine } = require('..');

const args = process.argv.slice(2);
if (args[0] === '-h' || args[0] === '--help') {
  process.stdout.write('Usage: trelwick [--version] [command ...]\n\n' +
    'Speaks UCI on standard input and output until "quit" or end of input. With a\n' +
    'command (for example "bench" or "go perft 5"), runs it once, waits for what it\n' +
    'started and exits: 0 if it succeeded, 1 if it failed.\n');
  process.exit(0);
}

createEngine().then(engine => {
  if (args[0] === '--version') {
    // The engine's first line names it and its version.
    engine.onLine = line => { process.stdout.write(line + '\n'); process.exit(0); };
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
