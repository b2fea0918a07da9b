#!/bin/sh
# Installs the build into a staging folder as `make install DESTDIR=... PREFIX=/usr`
# does, then starts the installed engine through PATH from another folder and
# has it play with its built-in network, and renders the manual page.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
test -x "$stage/usr/bin/trelwick"
test -f "$stage/usr/share/man/man6/trelwick.6"

mkdir "$stage/elsewhere"
cd "$stage/elsewhere"
out=$(printf 'position startpos moves e2e4\ngo depth 6\n' | PATH="$stage/usr/bin:$PATH" trelwick)
echo "$out" | grep -q '^info string NNUE evaluation using vi-62va826v1e6z.nnue enabled$'
echo "$out" | grep -q '^bestmove [a-h][1-8][a-h][1-8]'

page="$stage/usr/share/man/man6/trelwick.6"
if command -v groff >/dev/null 2>&1; then
  # Unknown macros and bad escapes are warnings on standard error.
  warnings=$(groff -man -ww -z "$page" 2>&1)
  test -z "$warnings" || { echo "$warnings"; exit 1; }
fi
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS'
fi
echo "installed, started from $stage/elsewhere and rendered the manual page"
