#!/bin/sh
# The default binary must run on any x86-64 with SSE2 and SSSE3: only the
# network's AVX2 and AVX-512 kernels may contain VEX or EVEX instructions, and
# only they and the classical evaluator's POPCNT copy may contain POPCNT; all
# of them run only where the processor reports those instruction sets.
# Usage: instruction_isolation_test.sh ENGINE
set -eu
engine=$1
report=$(objdump -d --no-show-raw-insn "$engine" | c++filt | awk -F'\t' '
  /^[0-9a-f]+ <.*>:$/ { name = $0; avx = name ~ /Avx2|Avx512/; pop = avx || name ~ /[Pp]opcnt/; next }
  NF >= 2 {
    split($2, word, " ")
    if (word[1] ~ /^v/) { if (avx) wide++; else if (!(name in seen)) { seen[name] = 1; print "VEX/EVEX in " name } }
    if (word[1] == "popcnt") { if (pop) counts++; else if (!(name in seen)) { seen[name] = 1; print "POPCNT in " name } }
  }
  END { print "kernel instructions: " wide + 0 " " counts + 0 }')
echo "$report"
case "$report" in
  "kernel instructions: 0 "*) echo "no AVX kernels found"; exit 1 ;;
  "kernel instructions: "*" 0") echo "no POPCNT copy of the classical evaluator found"; exit 1 ;;
  "kernel instructions: "*) exit 0 ;;
  *) echo "instructions outside their copies (above)"; exit 1 ;;
esac
