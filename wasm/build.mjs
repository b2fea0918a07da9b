// Bundles the game review (src/review.mjs with its rules and PGN library)
// into DIR/review.mjs for the npm package: the package then needs nothing
// from the registry at run time.
//   node wasm/build.mjs DIR
import { build } from 'esbuild';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node wasm/build.mjs DIR');
  process.exit(2);
}
await build({
  entryPoints: [join(here, 'src/review.mjs')],
  bundle: true,
  format: 'esm',
  platform: 'neutral',
  target: 'es2022',
  outfile: join(resolve(out), 'review.mjs'),
  legalComments: 'inline',
  banner: { js: '// Trelwick game review (GPL-3.0-or-later), bundled with chessops (GPL-3.0-or-later)\n' +
    '// and @badrap/result (MIT); the sources are in the Trelwick repository, wasm/src/review.mjs.' },
  logLevel: 'warning',
});
