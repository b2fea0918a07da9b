'use strict';
// The engine as a Node module: lines in through send(), lines out through
// onLine. Each command is a call into the module, which returns at once (a
// search runs on the module's own threads), so "stop", "isready" and "quit"
// act at once during a search.
const path = require('path');

function createEngine(options = {}) {
  const factory = require(path.join(__dirname, 'trelwick-node.js'));
  let onLine = null;
  let running = true;
  let inside = false;  // a reply delivered inside a call may send the next line
  const early = [];    // replies written before onLine was set
  const queued = [];
  const engine = {
    get onLine() { return onLine; },
    set onLine(callback) {
      onLine = callback;
      while (onLine && early.length) onLine(early.shift());
    },
    onExit: null,
    get running() { return running; },
    send(text) {
      for (const line of String(text).split(/\r?\n/)) queued.push(line);
      if (inside) return;
      inside = true;
      try {
        while (running && queued.length) {
          if (!module.ccall('trelwick_command', 'number', ['string'], [queued.shift()])) stop();
        }
      } finally {
        inside = false;
      }
    },
    // The engine's own rule for input that ends: a count or benchmark runs to
    // its end, then the engine quits. Resolves with whether the last command
    // succeeded (the native engine's exit status for a command-line command).
    finish() {
      return new Promise(resolve => {
        const poll = () => {
          if (!running) return resolve(true);
          if (module._trelwick_busy()) return setTimeout(poll, 20);
          const ok = module._trelwick_succeeded() !== 0;
          engine.send('quit');
          resolve(ok);
        };
        poll();
      });
    },
  };
  let module;
  const stop = () => {
    running = false;
    module.PThread.terminateAllThreads();
    if (engine.onExit) engine.onExit();
  };
  const deliver = line => (onLine ? onLine(line) : early.push(line));
  return factory({ threads: options.threads, onOutput: deliver }).then(m => {
    module = m;
    engine.module = m;  // its file system: module.FS
    return engine;
  });
}

module.exports = { createEngine };
