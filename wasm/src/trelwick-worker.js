// The engine in a Web Worker:
//   const engine = new Worker('trelwick-worker.js');
//   engine.onmessage = e => console.log(e.data);  // one engine line per message
//   engine.postMessage('go depth 12');            // one UCI line per message
// A message {path, data} (data an ArrayBuffer or typed array) writes a file
// into the engine's file system first, for "EvalFile" or "SyzygyPath".
// Where the page is cross-origin isolated the engine runs with threads,
// elsewhere with one.
'use strict';
const threaded = typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated !== false;
const script = threaded ? 'trelwick.js' : 'trelwick-single.js';
importScripts(script);

let module = null;
let inside = false;  // a reply delivered inside a call must not start the next one
const queued = [];

function run() {
  if (!module || inside) return;
  inside = true;
  try {
    while (module && queued.length) {
      const item = queued.shift();
      if (typeof item === 'string') {
        if (!module.ccall('trelwick_command', 'number', ['string'], [item])) quit();
      } else {
        write_file(item);
      }
    }
  } finally {
    inside = false;
  }
}

function write_file({path, data}) {
  const bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : data;
  const parts = String(path).split('/').filter(Boolean);
  for (let i = 1, dir = ''; i < parts.length; ++i) {
    dir += '/' + parts[i - 1];
    try { module.FS.mkdir(dir); } catch (e) { /* it exists */ }
  }
  module.FS.writeFile(path, bytes);
}

function quit() {
  const m = module;
  module = null;
  if (m.PThread) m.PThread.terminateAllThreads();
  close();
}

onmessage = event => {
  const data = event.data;
  if (typeof data === 'string') {
    for (const line of data.split(/\r?\n/)) queued.push(line);
  } else if (data && typeof data.path === 'string' && data.data) {
    queued.push(data);
  } else {
    return;
  }
  run();
};

TrelwickModule({
  // The threads load the engine's script, not this one.
  mainScriptUrlOrBlob: new URL(script, self.location.href).href,
  onOutput: line => postMessage(line),
}).then(m => {
  module = m;
  run();
});
