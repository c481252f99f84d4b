#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs every one of them. Each prints lines of the form
# "name: ratio" (a ratio against a reference measured in the same run), so runs can be compared.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)"
for b in build-bench/bin/bench_*; do
  [ -x "$b" ] || continue
  "$b" "$@"
done
