#!/usr/bin/env bash
# Every command the README shows runs as written. The lines of its "sh"
# blocks that start the engine run here, from the source tree, with the
# build's engine first on PATH as "trelwick"; "make" lines are dry-run (the
# target and its variables exist; CI runs the targets themselves); the
# package installs are run by the checks named below, and here the names the
# packaging gives must match them. The polyglot file is played through
# polyglot, and the python-chess example runs where python-chess is
# installed. A line no check runs fails the test.
#   readme_commands_test.sh ENGINE SOURCE_DIR
set -euo pipefail
engine=$(realpath "$1")
root=$(realpath "$2")
readme=$root/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$engine" "$work/bin/trelwick"
export PATH="$work/bin:$PATH:/usr/games"  # Debian puts polyglot there
failed=0
fail() { echo "README: $*"; failed=1; }

# The lines of every block of one language, comments after two spaces cut.
lines_of() {
  awk -v lang="$1" '/^```/ { if (inside) inside = 0; else if ($0 == "```" lang) inside = 1; next }
    inside' "$readme" | sed 's/  *#.*$//' | grep -v '^ *$' || true
}
# The block after an "example: NAME" marker.
example() { sed -n "/<!-- example: $1 -->/,/^\`\`\`\$/p" "$readme" | sed '1,2d;$d'; }

debian=$(cmake -DFORM=debian -P "$root/cmake/version.cmake")
npm=$(cmake -DFORM=npm -P "$root/cmake/version.cmake")
count=0
while IFS= read -r line; do
  count=$((count + 1))
  case $line in
    trelwick*|*"| trelwick")
      (cd "$root" && timeout 300 bash -c "$line" >"$work/out" 2>&1) || { cat "$work/out"; fail "'$line' failed"; } ;;
    make*|"sudo make"*)
      args=${line#sudo }
      (cd "$root" && make -n ${args#make} >/dev/null) || fail "'$line': make does not know it" ;;
    "sudo apt-get install ./build-deb/"*)
      # make package-test installs the package so.
      [[ ./build-deb/trelwick_${debian}_amd64.deb == ${line#sudo apt-get install } ]] ||
        fail "'$line' does not name trelwick_${debian}_amd64.deb" ;;
    "npm install ./build-wasm/"*)
      # tests/wasm/npm_install_test.sh (make wasm-check) installs the package so.
      [[ ./build-wasm/trelwick-$npm.tgz == ${line#npm install } ]] ||
        fail "'$line' does not name trelwick-$npm.tgz" ;;
    *) fail "no check runs '$line'" ;;
  esac
done < <(lines_of sh)
echo "README: $count command lines checked"

# The polyglot file: xboard's side of a game through polyglot.
if command -v polyglot >/dev/null; then
  example polyglot >"$work/trelwick.ini"
  [ -s "$work/trelwick.ini" ] || fail "no polyglot example"
  (cd "$work" && { printf 'xboard\nprotover 2\nnew\nst 1\ngo\n'; sleep 5; printf 'quit\n'; } |
    timeout 60 polyglot trelwick.ini >polyglot.out 2>&1) || true
  grep -q '^move [a-h][1-8][a-h][1-8]' "$work/polyglot.out" ||
    { cat "$work/polyglot.out"; fail "polyglot trelwick.ini made no move"; }
  echo "README: polyglot trelwick.ini plays"
else
  echo "README: polyglot example skipped: polyglot is not installed (scripts/setup polyglot)"
fi

if python3 -c 'import chess.engine' 2>/dev/null; then
  example python >"$work/example.py"
  (cd "$work" && timeout 300 python3 example.py >python.out 2>&1) ||
    { cat "$work/python.out"; fail "the python-chess example failed"; }
  echo "README: the python-chess example runs"
else
  echo "README: python-chess example skipped: python-chess is not installed"
fi
exit "$failed"
