#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan in build-fuzz/, then fuzzes
# each for 60 seconds from its checked-in corpus. Fails on the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQMR_BUILD_FUZZERS=ON -DQMR_SANITIZE=ON >/dev/null

# Every libFuzzer target that a component declares: fuzz_<component>_<what>, without "_replay".
mapfile -t targets < <(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' \
  | grep -v '_replay$' | sort -u)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets" >&2
  exit 1
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  component=${target#fuzz_}; component=${component%%_*}
  what=${target#fuzz_${component}_}
  seeds=fuzz/$component/corpus/$what
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  log=build-fuzz/$target.log
  echo "== $target"
  if ! build-fuzz/bin/"$target" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/"$target"- "$work" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    status=1
  fi
  # The last status line of libFuzzer carries the executions per second.
  grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n "s/.*exec\/s: \([0-9]*\).*/$target: \1 exec\/s/p"
done
exit $status
