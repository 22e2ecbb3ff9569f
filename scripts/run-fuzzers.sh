#!/usr/bin/env bash
# Builds every libFuzzer target with clang (AddressSanitizer and UBSan on) in build-fuzz/ and runs
# each for a while: ./scripts/run-fuzzers.sh [seconds per target, default 30]
# A target that finds a crash, a leak, undefined behaviour or a failed check stops the script
# with its output; the input that did it is kept under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJOBCOLLECTOR_FUZZ=ON -DJOBCOLLECTOR_APP=OFF -DJOBCOLLECTOR_BENCH=OFF \
  -DJOBCOLLECTOR_WERROR="${JOBCOLLECTOR_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

targets=$(sed -n 's/^jc_add_fuzzer(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
mkdir -p "$build/artifacts" "$build/corpus"
for target in $targets; do
  corpus="$build/corpus/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus"
  if ! "$build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$target-" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target FAILED (log: $log)"
    exit 1
  fi
  echo "fuzz target $target: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)"
done
