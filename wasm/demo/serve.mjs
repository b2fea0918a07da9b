// A small static server for the analysis page: the page at /, the engine's
// files at /engine/, every answer cross-origin isolated (COOP same-origin and
// COEP require-corp), so that the engine may run threads. Loopback only.
//
//   node serve.mjs [--page DIR] [--engine DIR] [--port N] [--host H]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// A file under `root` for a URL path, or null when the path leaves it.
function inside(root, urlPath) {
  const path = normalize(join(root, decodeURIComponent(urlPath)));
  return path === root || path.startsWith(root + sep) ? path : null;
}

async function answer(req, res, pageDir, engineDir, isolate) {
  const headers = { 'Cache-Control': 'no-cache', 'Cross-Origin-Resource-Policy': 'same-origin' };
  if (isolate) {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
  }
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, headers).end();
    return;
  }
  let urlPath;
  try {
    urlPath = new URL(req.url, 'http://localhost').pathname;
  } catch {
    res.writeHead(400, headers).end();
    return;
  }
  let file = null;
  try {
    file = urlPath.startsWith('/engine/')
      ? inside(engineDir, urlPath.slice('/engine/'.length))
      : inside(pageDir, urlPath === '/' ? 'index.html' : urlPath);
  } catch {
    file = null; // a malformed escape in the path
  }
  try {
    const info = file && (await stat(file));
    if (!info || !info.isFile()) throw new Error('not a file');
    // Revalidation: the page fetches the engine's module once with a progress
    // bar, and the worker then gets it from the cache.
    headers['Last-Modified'] = info.mtime.toUTCString();
    const since = Date.parse(req.headers['if-modified-since'] ?? '');
    if (Number.isFinite(since) && Math.floor(info.mtimeMs / 1000) * 1000 <= since) {
      res.writeHead(304, headers).end();
      return;
    }
    const body = await readFile(file);
    headers['Content-Type'] = TYPES[extname(file)] ?? 'application/octet-stream';
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    headers['Content-Type'] = 'text/plain; charset=utf-8';
    res.writeHead(404, headers).end('not found: ' + urlPath + '\n');
  }
}

// Starts the server; resolves to {server, url} once it listens. Port 0 picks
// a free port.
export function serve({ pageDir, engineDir, port = 0, host = '127.0.0.1', isolate = true }) {
  const page = resolve(pageDir);
  const engine = resolve(engineDir);
  const server = createServer((req, res) => {
    answer(req, res, page, engine, isolate).catch(() => res.destroy());
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      const { port: bound } = server.address();
      ok({ server, url: `http://${host === '127.0.0.1' ? 'localhost' : host}:${bound}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = dirname(fileURLToPath(import.meta.url));
  const args = { page: join(here, 'dist'), engine: 'build-wasm/dist', port: '8024', host: '127.0.0.1' };
  for (let i = 2; i < process.argv.length; i += 2) {
    const key = process.argv[i].replace(/^--/, '');
    if (!(key in args) || process.argv[i + 1] === undefined) {
      console.error('usage: node serve.mjs [--page DIR] [--engine DIR] [--port N] [--host H]');
      process.exit(2);
    }
    args[key] = process.argv[i + 1];
  }
  try {
    await stat(join(args.engine, 'trelwick-worker.js'));
  } catch {
    console.error(`warning: ${join(args.engine, 'trelwick-worker.js')} is missing; run "make wasm" first`);
  }
  const { url } = await serve({ pageDir: args.page, engineDir: args.engine, port: Number(args.port), host: args.host });
  console.log(`Trelwick analysis page: ${url}  (Ctrl-C stops the server)`);
}
