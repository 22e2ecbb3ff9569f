#!/usr/bin/env bash
# Builds the data and window tests with ThreadSanitizer in build-tsan/ and runs them (the window
# tests offscreen): the helper threads of the store, the files, cleaning, search, sorting and
# the Excel export against the job's thread. Extra arguments go to cmake, e.g.
# -DJOBCOLLECTOR_WERROR=ON. Qt itself is not instrumented: what it does inside its own threads is
# left out by scripts/tsan-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOBCOLLECTOR_TSAN=ON -DJOBCOLLECTOR_BENCH=OFF "$@"
targets=(data_tests app_tests data_flow_tests statistics_window_tests)
started=$SECONDS
cmake --build build-tsan -j"$(nproc)" --target "${targets[@]}"
echo "thread-sanitized build: $((SECONDS - started)) s"
export QT_QPA_PLATFORM=offscreen
# die_after_fork=0: the snapshot tests fork a child that dies on purpose (a program killed while
# it held a file); the child starts no threads of its own.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan-suppressions.txt"
# The data tests and the window tests (the ctest entries of those binaries). A test that hangs
# fails after five minutes rather than holding up the run for ctest's default 25.
started=$SECONDS
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" --timeout 300 \
  -R '^(JobPacer|JobTable|FileIo|DataFile|CsvExport|XlsxExport|Dedupe|DataCleaning|Cleaning|CellRules|TableSnapshot|RowSearch|JobTableModel|JobTableView|JobCellDelegate|MainWindow|Host|JobSession|TableDocument|ActivityLog|DataDirectory|DataFileList|StatisticsWindow|data_flow_tests)'
echo "thread-sanitized tests: $((SECONDS - started)) s"
