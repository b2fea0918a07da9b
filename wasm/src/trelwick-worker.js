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
importScripts(script, 'host.js');

let engineModule = null;
let host = null;
const early = [];  // messages before the module is ready

function write_file({path, data}) {
  const bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : data;
  const parts = String(path).split('/').filter(Boolean);
  for (let i = 1, dir = ''; i < parts.length; ++i) {
    dir += '/' + parts[i - 1];
    try { engineModule.FS.mkdir(dir); } catch (e) { /* it exists */ }
  }
  engineModule.FS.writeFile(path, bytes);
}

onmessage = event => {
  if (!host) return early.push(event.data);
  handle(event.data);
};

function handle(data) {
  if (typeof data === 'string') host.send(data);
  else if (data && typeof data.path === 'string' && data.data) host.then_run(() => write_file(data));
}

TrelwickModule({
  // The threads load the engine's script, not this one.
  mainScriptUrlOrBlob: new URL(script, self.location.href).href,
  onOutput: line => postMessage(line),
}).then(m => {
  engineModule = m;
  host = trelwickHost(m, () => close());
  while (early.length) handle(early.shift());
});
