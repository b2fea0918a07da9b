#!/usr/bin/env bash
# Installs the packed npm package into an empty folder, as a user would, and
# runs the README's Node example (it must end with a bestmove), the same
# through an ES module import, the package's command-line program and its
# game review.
#   tests/wasm/npm_install_test.sh TARBALL
set -euo pipefail
tarball=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
npm init -y >/dev/null
npm install --no-audit --no-fund --silent "$tarball"

# The code block after the README's "example: node" marker.
sed -n '/<!-- example: node -->/,/^```$/p' "$root/README.md" | sed '1,2d;$d' >example.js
[ -s example.js ] || { echo "no Node example in README.md" >&2; exit 1; }
timeout 120 node example.js >example.out
grep -q '^bestmove [a-h][1-8][a-h][1-8]' example.out || { cat example.out; echo "the example printed no bestmove" >&2; exit 1; }

sed 's/^const { createEngine } = require(.trelwick.);.*/import { createEngine } from "trelwick";/' example.js >example.mjs
timeout 120 node example.mjs >module.out
grep -q '^bestmove ' module.out || { cat module.out; echo "the ES module form printed no bestmove" >&2; exit 1; }

printf 'uci\nisready\ngo depth 8\n' | timeout 120 npx --no-install trelwick >cli.out
grep -q '^uciok$' cli.out && grep -q '^readyok$' cli.out && grep -q '^bestmove ' cli.out ||
  { cat cli.out; echo "npx trelwick did not answer uci, isready and go" >&2; exit 1; }
printf '1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *\n' >game.pgn
timeout 120 npx --no-install trelwick review game.pgn --depth 6 >review.out 2>review.err
tr '\n' ' ' <review.out | grep -q 'Qxe5+ \$4 { \[%eval' ||
  { cat review.out review.err; echo "npx trelwick review marked no blunder" >&2; exit 1; }
echo "npm package $(basename "$tarball"): installed, the README example and npx trelwick answer with a bestmove, review marks a blunder"
