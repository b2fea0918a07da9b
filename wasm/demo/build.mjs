// Bundles the page into dist/ (or the folder given as the first argument):
// index.html, demo.js and demo.css. Needs only node_modules, no network.
// With "--stand-in DIR" it also writes DIR/trelwick-worker.js, a stand-in
// engine for working on the page without a WebAssembly build.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const standInAt = argv.indexOf('--stand-in');
const standIn = standInAt >= 0 ? argv.splice(standInAt, 2)[1] : null;
const out = resolve(argv[0] ?? join(here, 'dist'));
await mkdir(out, { recursive: true });
await build({
  entryPoints: { demo: join(here, 'src/main.js') },
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  sourcemap: true,
  legalComments: 'linked',
  outdir: out,
  logLevel: 'warning',
});
await build({
  entryPoints: { demo: join(here, 'src/style.css') },
  bundle: true,
  minify: true,
  outdir: out,
  logLevel: 'warning',
});
if (standIn) {
  await build({
    entryPoints: [join(here, 'stand-in/worker.js')],
    bundle: true,
    format: 'iife',
    outfile: join(resolve(standIn), 'trelwick-worker.js'),
    logLevel: 'warning',
  });
}
await copyFile(join(here, 'index.html'), join(out, 'index.html'));
console.log('page built in ' + out);
