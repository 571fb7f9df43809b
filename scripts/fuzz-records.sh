#!/usr/bin/env bash
# Writes fuzz/records.inc: every record of the library that declares its JSON form, for
# the record-decoding fuzz target. Run it after adding records.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  echo "// Written by scripts/fuzz-records.sh; do not edit."
  for h in tarnhold/*.hpp; do [[ $h == *_test.hpp ]] || echo "#include \"$h\""; done
  echo "#define TARN_FUZZ_RECORDS(X) \\"
  grep -ho 'jsonFields(const [A-Za-z_:]*\*)' tarnhold/*.hpp | sed 's/jsonFields(const \(.*\)\*)/  X(tarnhold::\1) \\/' | sort -u
  echo ""
} > fuzz/records.inc
