// The engine in a Web Worker:
//   const engine = new Worker('trelwick-worker.js');
//   engine.onmessage = e => console.log(e.data);  // one engine line per message
//   engine.postMessage('go depth 12');            // one UCI line per message
// A message {path, data} (data an ArrayBuffer or typed array) writes a file
// into the engine's file system first, for "EvalFile" or "SyzygyPath".
// When the engine cannot go on (a search or "eval" without the network the
// options name), its last lines come as usual, then one final message
//   {type: 'error', status: 1, message}
// where message holds the text of the error lines it ended with ("info
// string ERROR: " left out);
// the worker then takes no more messages. A module that cannot start (its
// network file not served beside it) ends the same way at once. The page
// shows it and offers to start again (reload).
// Where the page is cross-origin isolated the engine runs with threads,
// elsewhere with one.
'use strict';
const threaded = typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated !== false;
const script = threaded ? 'trelwick.js' : 'trelwick-single.js';
importScripts(script, 'host.js');

let engineModule = null;
let host = null;
const early = [];  // messages before the module is ready
const decoder = new TextDecoder();
let errors = [];  // the error lines written last, one after the other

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
  onOutput: bytes => {
    const line = decoder.decode(bytes);
    // The run of error lines written last; one that starts again (the
    // same lines when the option was set, then at the search) starts anew.
    const error = line.startsWith('info string ERROR: ') ? line.slice(19) : null;
    if (error === null) errors = [];
    else if (errors.length && error === errors[0]) errors = [error];
    else errors.push(error);
    postMessage(line);
  },
}).then(m => {
  engineModule = m;
  host = trelwickHost(m, status => {
    if (status !== 0) postMessage({type: 'error', status, message: errors.join('\n')});
    close();
  });
  while (early.length) handle(early.shift());
}, error => {
  // The module did not start (its network could not be fetched, say).
  postMessage({type: 'error', status: 1, message: String(error && error.message || error)});
  close();
});
