#!/usr/bin/env bash
# Installs what is missing and builds the release binary build/release/tarn.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
commit=$(git rev-parse --short HEAD 2>/dev/null || true)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF \
  -DTARN_COMMIT="$commit" -DTARN_DATE="$(date -u +%Y-%m-%d)" >/dev/null
cmake --build build/release --target tarn
