'use strict';
// Feeds the engine module one command line at a time, for the Node module
// (engine.js) and the Web Worker (trelwick-worker.js) alike.
//
// Lines are handed over as their bytes, split only at line feeds, as the
// native engine reads its input: a NUL, a carriage return or invalid UTF-8
// reach the engine as they came and get the native engine's reply.
//
// With threads, each command is a call that returns at once: a search runs on
// the module's own threads. Without them, a search runs inside its "go" call,
// which gives the host a turn every 20 ms (Asyncify). A line that arrives
// meanwhile runs at once if the engine's rule for commands during a search
// lets it ("stop", "isready", "ponderhit", ...); otherwise it waits, in
// order, until the search has ended, which it is told to do, as the native
// engine stops a search for such a line.
//
// `onEnd(status)` is called once when the engine has ended: status 0 after
// "quit", 1 when it cannot go on (its last line says why). Lines sent after
// that are ignored.
const encoder = new TextEncoder();

// White space as the engine's command reader knows it.
const isSpace = b => b === 32 || (b >= 9 && b <= 13);

// The first word of a line, enough of it to tell the few words the host
// looks at.
function firstWord(bytes) {
  let i = 0;
  while (i < bytes.length && isSpace(bytes[i])) ++i;
  let j = i;
  while (j < bytes.length && !isSpace(bytes[j]) && j - i <= 8) ++j;
  return String.fromCharCode(...bytes.subarray(i, j));
}

// The lines of a text or of bytes, without their line feeds.
function splitLines(text) {
  const bytes = typeof text === 'string' ? encoder.encode(text)
    : text instanceof Uint8Array ? text : encoder.encode(String(text));
  const lines = [];
  for (let start = 0; start <= bytes.length;) {
    let end = bytes.indexOf(10, start);
    if (end < 0) end = bytes.length;
    lines.push(bytes.subarray(start, end));
    start = end + 1;
  }
  return lines;
}

function trelwickHost(module, onEnd) {
  const threaded = typeof module.PThread === 'object';
  const queued = [];
  let inside = false;   // a reply delivered inside a call may send the next line
  let pending = false;  // a call without threads is running a search
  let running = true;

  // Calls an export with a line's bytes (pointer and length), not through
  // ccall, which cannot tell a call made while another is suspended from
  // that one.
  function raw(name, bytes) {
    const text = module._malloc(bytes.length + 1);
    module.writeArrayToMemory(bytes, text);
    try {
      return module['_' + name](text, bytes.length);
    } finally {
      module._free(text);
    }
  }

  function end(status) {
    if (!running) return;
    running = false;
    queued.length = 0;
    if (threaded) module.PThread.terminateAllThreads();
    if (onEnd) onEnd(status);
  }
  // The benchmark's thread ended the engine.
  module.onEnd = end;

  function pump() {
    if (inside || pending) return;
    inside = true;
    try {
      while (running && !pending && queued.length) {
        const item = queued.shift();
        const word = typeof item === 'function' ? null : firstWord(item);
        if (word === null) {
          item();
        } else if (threaded || (word !== 'go' && word !== 'bench')) {
          const status = raw('trelwick_command', item);
          if (status >= 0) end(status);
        } else {
          // Only these search, and may return before they have ended.
          pending = true;
          const text = module._malloc(item.length + 1);
          module.writeArrayToMemory(item, text);
          module.ccall('trelwick_command', 'number', ['number', 'number'], [text, item.length],
            {async: true}).then(status => {
            module._free(text);
            pending = false;
            if (status >= 0) end(status);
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
    if (!running) return;
    if (queued.length || typeof line === 'function') return queued.push(line);
    if (firstWord(line) === 'quit') {
      raw('trelwick_command', encoder.encode('stop'));  // then quits once the search has answered
      return queued.push(line);
    }
    if (raw('trelwick_must_wait', line)) return queued.push(line);
    const status = raw('trelwick_command', line);
    if (status >= 0) end(status);
  }

  return {
    get running() { return running; },
    // One line or several (split at line feeds), as text or bytes.
    send(text) {
      if (!running) return;
      for (const line of splitLines(text)) {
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
