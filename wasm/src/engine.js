'use strict';
// The engine as a Node module: lines in through send(), lines out through
// onLine (text, or with options.bytes the line's bytes as the engine wrote
// them). A search runs on the module's own threads, so "stop", "isready"
// and "quit" act at once while it runs. onExit(status) is called when the
// engine has ended: 0 after "quit", 1 when it cannot go on (a network that
// did not load, named by its last lines).
const path = require('path');
const { trelwickHost } = require('./host.js');

function createEngine(options = {}) {
  // The one-thread build is the browsers' without shared memory; Node runs it
  // only to test it.
  const script = options.singleThread ? 'trelwick-single.js' : 'trelwick-node.js';
  const factory = require(path.join(__dirname, script));
  let onLine = null;
  const early = [];  // replies written before onLine was set
  let host = null;
  const engine = {
    get onLine() { return onLine; },
    set onLine(callback) {
      onLine = callback;
      while (onLine && early.length) onLine(early.shift());
    },
    onExit: null,
    module: null,
    get running() { return host.running; },
    send(text) { host.send(text); },
    // The native engine's rule for input that ends: a count or benchmark runs
    // to its end, then the engine quits. Resolves with whether the last
    // command succeeded (the native exit status for a command-line command).
    finish() {
      return new Promise(resolve => {
        const poll = () => {
          if (!host.running) return resolve(true);
          if (host.busy()) return setTimeout(poll, 20);
          resolve(host.succeeded());
          // After the caller has seen the result (it may set the exit status).
          setTimeout(() => host.send('quit'), 0);
        };
        poll();
      });
    },
  };
  const decoder = new TextDecoder();
  const deliver = bytes => {
    const line = options.bytes ? bytes : decoder.decode(bytes);
    return onLine ? onLine(line) : early.push(line);
  };
  return factory({ threads: options.threads, onOutput: deliver }).then(m => {
    engine.module = m;  // m.FS: the module's file system, the host's own under Node
    host = trelwickHost(m, status => engine.onExit && engine.onExit(status));
    return engine;
  });
}

module.exports = { createEngine };
