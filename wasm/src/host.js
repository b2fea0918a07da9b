'use strict';
// Feeds the engine module one command line at a time, for the Node module
// (engine.js) and the Web Worker (trelwick-worker.js) alike.
//
// With threads, each command is a call that returns at once: a search runs on
// the module's own threads. Without them, a search runs inside its "go" call,
// which gives the host a turn every 20 ms (Asyncify). A line that arrives
// meanwhile runs at once if the engine's rule for commands during a search
// lets it ("stop", "isready", "ponderhit", ...); otherwise it waits, in
// order, until the search has ended, which it is told to do, as the native
// engine stops a search for such a line.
function trelwickHost(module, onQuit) {
  const threaded = typeof module.PThread === 'object';
  const queued = [];
  let inside = false;   // a reply delivered inside a call may send the next line
  let pending = false;  // a call without threads is running a search
  let running = true;

  // Calls an export with one string argument, not through ccall, which
  // cannot tell a call made while another is suspended from that one.
  function raw(name, line) {
    const size = module.lengthBytesUTF8(line) + 1;
    const text = module._malloc(size);
    module.stringToUTF8(line, text, size);
    try {
      return module['_' + name](text);
    } finally {
      module._free(text);
    }
  }

  function quit() {
    running = false;
    queued.length = 0;
    if (threaded) module.PThread.terminateAllThreads();
    if (onQuit) onQuit();
  }

  function pump() {
    if (inside || pending) return;
    inside = true;
    try {
      while (running && !pending && queued.length) {
        const item = queued.shift();
        if (typeof item === 'function') {
          item();
        } else if (threaded || !/^\s*(go|bench)(\s|$)/.test(item)) {
          if (!raw('trelwick_command', item)) quit();
        } else {
          // Only these search, and may return before they have ended.
          pending = true;
          module.ccall('trelwick_command', 'number', ['string'], [item], {async: true}).then(go_on => {
            pending = false;
            if (!go_on) quit();
            pump();
          });
          // The lines queued behind it meet the search as later ones will.
          for (const line of queued.splice(0)) during_search(line);
        }
      }
    } finally {
      inside = false;
    }
  }

  // A line while a search runs inside a call (no threads).
  function during_search(line) {
    if (queued.length || typeof line === 'function') return queued.push(line);
    if (/^\s*quit(\s|$)/.test(line)) {
      raw('trelwick_command', 'stop');  // then quits once the search has answered
      return queued.push(line);
    }
    if (raw('trelwick_must_wait', line)) return queued.push(line);
    if (!raw('trelwick_command', line)) quit();
  }

  return {
    get running() { return running; },
    send(text) {
      if (!running) return;
      for (const line of String(text).split(/\r?\n/)) {
        if (pending && !inside) during_search(line);
        else queued.push(line);
      }
      pump();
    },
    // Runs `task` (a file write, say) in its turn among the lines.
    then_run(task) {
      queued.push(task);
      pump();
    },
    // Whether a count or benchmark is still running (see trelwick_busy), or
    // lines wait their turn. A search inside a call is not: the end of the
    // input stops it, as "quit" does.
    busy() {
      if (!running) return false;
      return queued.length > 0 || module._trelwick_busy() !== 0;
    },
    succeeded() { return !running || module._trelwick_succeeded() !== 0; },
  };
}

if (typeof module === 'object' && module.exports) module.exports = { trelwickHost };
