// Run by the module before it starts (emcc --pre-js).

// The thread pool: "threads" given to the module, else one per processor
// core, plus one for the benchmark's thread. Called by the module itself.
function trelwickPoolSize(module) {
  let cores = 4;
  if (typeof navigator === 'object' && navigator.hardwareConcurrency) {
    cores = navigator.hardwareConcurrency;
  } else if (typeof process === 'object' && process.versions && process.versions.node) {
    cores = require('os').cpus().length;
  }
  const threads = module['threads'] || cores;
  return Math.max(1, Math.min(threads, 256)) + 1;
}

// Node 20 has fetch, which the loader takes for a browser's and fails to
// read the module with: on Node the module's bytes are read from the file
// beside this script. Threads get the compiled module from the main thread.
if (typeof process === 'object' && process.versions && process.versions.node &&
    !Module['ENVIRONMENT_IS_PTHREAD'] && !Module['wasmBinary']) {
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
}

// Each line comes as its bytes.
if (!Module['onOutput']) Module['onOutput'] = line => console.log(new TextDecoder().decode(line));
