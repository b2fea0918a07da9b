#!/usr/bin/env bash
# Installs the packed npm package into an empty folder, as a user would, and
# holds it to what a package people depend on must be: a semver version
# that package.json (reachable through "exports") states, a LICENSE, one
# copy of each module and of the network, packed and installed sizes within
# bounds, declarations under which the README's Node examples compile with
# "tsc --strict", and a clean "npm publish --dry-run". Then it runs the
# README's Node examples (each must end with a bestmove), the first again
# as an ES module, the package's command-line program and its game review,
# and last the program without its network file.
#   tests/wasm/npm_install_test.sh TARBALL
set -euo pipefail
tarball=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "npm package: $*" >&2; exit 1; }
npm init -y >/dev/null
npm install --no-audit --no-fund --silent "$tarball"
installed=node_modules/trelwick

# Version: semver (semver.org's expression), the one in the tarball's name.
version=$(node -p "require('trelwick/package.json').version")
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-((0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*)(\.(0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*))*))?(\+[0-9a-zA-Z-]+(\.[0-9a-zA-Z-]+)*)?$'
[[ $version =~ $semver ]] || fail "version $version is not semver"
[ "$(basename "$tarball")" = "trelwick-$version.tgz" ] || fail "version $version, tarball $(basename "$tarball")"
[ -s $installed/LICENSE ] || fail "no LICENSE"

# One copy of each file's bytes: the loaders share their module, the builds
# their network.
duplicates=$(cd $installed && find . -type f -size +100k -exec sha256sum {} + | sort | uniq -w 64 -D)
[ -z "$duplicates" ] || fail "the same bytes twice:"$'\n'"$duplicates"

packed=$(stat -c %s "$tarball")
unpacked=$(du -sb --apparent-size $installed | cut -f1)
echo "npm package $version: packed $packed bytes, installed $unpacked bytes"
[ "$packed" -le 15000000 ] || fail "packed $packed bytes, more than 15 MB"
[ "$unpacked" -le 30000000 ] || fail "installed $unpacked bytes, more than 30 MB"

# The code block after each "example: node..." marker of the README.
example() { sed -n "/<!-- example: $1 -->/,/^\`\`\`\$/p" "$root/README.md" | sed '1,2d;$d'; }
as_module() { sed 's/^const { createEngine } = require(.trelwick.);.*/import { createEngine } from "trelwick";/'; }
example node >example.js
example node-files >files.js
[ -s example.js ] && [ -s files.js ] || fail "README.md lacks its Node examples"

# The examples as TypeScript, in both module systems, against index.d.ts
# (Debian's node-typescript; without @types/node, which Debian lacks, they
# may use only what the language and the package declare).
as_module <example.js >example.mts
as_module <files.js >files.mts
as_module <example.js >example.ts
tsc --strict --noEmit --target es2020 --module nodenext --moduleResolution nodenext \
  example.mts files.mts example.ts || fail "the README's examples do not compile with tsc --strict"

# Publishing: nothing to warn of but the missing login of a dry run. A
# development version needs a tag other than "latest".
tag=()
[[ $version == *-* ]] && tag=(--tag dev)
npm publish --dry-run "${tag[@]}" "$tarball" >publish.out 2>&1 || { cat publish.out; fail "npm publish --dry-run failed"; }
if grep -i 'warn' publish.out | grep -v 'requires you to be logged in'; then
  fail "npm publish --dry-run warns"
fi

timeout 120 node example.js >example.out
grep -q '^bestmove [a-h][1-8][a-h][1-8]' example.out || { cat example.out; fail "the example printed no bestmove"; }
as_module <example.js >example.mjs
timeout 120 node example.mjs >module.out
grep -q '^bestmove ' module.out || { cat module.out; fail "the ES module form printed no bestmove"; }

# The file system example reads the tables in ./syzygy.
ln -s "$root/tests/data/syzygy" syzygy
timeout 120 node files.js >files.out
grep -q '^info string Found [1-9][0-9]* tablebases' files.out && grep -q '^bestmove ' files.out ||
  { cat files.out; fail "the file system example found no tablebases or printed no bestmove"; }

printf 'uci\nisready\ngo depth 8\n' | timeout 120 npx --no-install trelwick >cli.out
grep -q '^uciok$' cli.out && grep -q '^readyok$' cli.out && grep -q '^bestmove ' cli.out ||
  { cat cli.out; fail "npx trelwick did not answer uci, isready and go"; }
printf '1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *\n' >game.pgn
timeout 120 npx --no-install trelwick review game.pgn --depth 6 >review.out 2>review.err
tr '\n' ' ' <review.out | grep -q 'Qxe5+ \$4 { \[%eval' ||
  { cat review.out review.err; fail "npx trelwick review marked no blunder"; }

# The network is a file of its own: without it the engine says so and ends.
rm $installed/dist/*.nnue
status=0
timeout 60 npx --no-install trelwick --version >missing.out 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q '^trelwick: cannot read the network .*\.nnue' missing.out ||
  { cat missing.out; fail "without its network file npx trelwick exited with $status"; }
echo "npm package $(basename "$tarball"): semver, LICENSE, one copy of each module, tsc --strict," \
  "publish --dry-run clean; the README's examples and npx trelwick answer with a bestmove," \
  "review marks a blunder, and without the network it says so"
