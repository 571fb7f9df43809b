#!/usr/bin/env bash
# Writes fuzz/records.inc: every record of the library that declares its JSON form, for
# the record-decoding fuzz target. Run it after adding records.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  echo "// Written by scripts/fuzz-records.sh; do not edit."
  for h in tarnhold/*.hpp; do [[ $h == *_test.hpp ]] || echo "#include \"$h\""; done
  echo "#define TARN_FUZZ_RECORDS(X) \\"
  # Each field list is a template constrained to its record, on the line before it.
  grep -h -B1 '^constexpr auto jsonFields(' tarnhold/*.hpp |
    sed -n 's/^template <std::same_as<\([A-Za-z_:]*\)> .*/  X(tarnhold::\1) \\/p' | sort -u
  echo ""
} > fuzz/records.inc
