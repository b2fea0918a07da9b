// Run by the module before it starts (emcc --pre-js; cmake/wasm.cmake fills
// in the network's name).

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

// The default network is a file of its own beside the modules, shared by the
// builds with and without threads; the engine takes it from
// Module.defaultNetwork when it starts (host_network_wasm.cpp). Threads need
// neither it nor the module's bytes: they get the compiled module from the
// main thread.
const trelwickNetworkName = '@TRELWICK_NETWORK_NAME@';
// Without it the engine does not start: the module's promise is rejected
// with the reason, and main never runs (its run dependency stays).
function trelwickNoNetwork(message) {
  readyPromiseReject(new Error(message));
}
if (typeof process === 'object' && process.versions && process.versions.node) {
  if (!Module['ENVIRONMENT_IS_PTHREAD']) {
    // Node 20 has fetch, which the loader takes for a browser's and fails to
    // read the module with: the bytes are read from the files beside this
    // script. The Node loader trelwick-node.js shares trelwick.wasm with
    // the browsers' trelwick.js.
    const fs = require('fs');
    const here = require('path').dirname(__filename);
    if (!Module['wasmBinary']) {
      Module['wasmBinary'] = fs.readFileSync(__filename.replace(/(-node)?\.js$/, '.wasm'));
    }
    const network = require('path').join(here, trelwickNetworkName);
    try {
      if (!Module['defaultNetwork']) Module['defaultNetwork'] = fs.readFileSync(network);
    } catch (error) {
      const message = 'cannot read the network ' + network + ': ' + error.message;
      Module['preRun'] = [].concat(Module['preRun'] || [], () => {
        addRunDependency('trelwick-network');
        trelwickNoNetwork(message);
      });
    }
  }
} else {
  // Pages fetch it next to the module, while the module compiles.
  Module['preRun'] = [].concat(Module['preRun'] || [], () => {
    if (Module['defaultNetwork']) return;
    addRunDependency('trelwick-network');
    fetch(locateFile(trelwickNetworkName))
      .then(reply => {
        if (!reply.ok) throw new Error('HTTP ' + reply.status);
        return reply.arrayBuffer();
      })
      .then(bytes => {
        Module['defaultNetwork'] = new Uint8Array(bytes);
        removeRunDependency('trelwick-network');
      })
      .catch(error => trelwickNoNetwork('cannot fetch the network ' + trelwickNetworkName + ': ' + error.message));
  });
}

// Each line comes as its bytes.
if (!Module['onOutput']) Module['onOutput'] = line => console.log(new TextDecoder().decode(line));
