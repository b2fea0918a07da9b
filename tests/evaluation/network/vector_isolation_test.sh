#!/bin/sh
# The default binary must run on any x86-64 with SSE2 and SSSE3: only the
# network's AVX2 and AVX-512 kernels, which run where the processor reports
# those instruction sets, may contain VEX or EVEX instructions.
# Usage: vector_isolation_test.sh ENGINE
set -eu
engine=$1
report=$(objdump -d --no-show-raw-insn "$engine" | awk -F'\t' '
  /^[0-9a-f]+ <.*>:$/ { name = $0; kernel = name ~ /Avx2|Avx512/; next }
  NF >= 2 {
    split($2, word, " ")
    if (word[1] ~ /^v/) { if (kernel) wide++; else if (!(name in seen)) { seen[name] = 1; print name } }
  }
  END { print "kernel instructions: " wide + 0 }')
echo "$report"
case "$report" in
  "kernel instructions: 0") echo "no AVX kernels found"; exit 1 ;;
  "kernel instructions: "*) exit 0 ;;
  *) echo "wide instructions outside the kernels (above)"; exit 1 ;;
esac
