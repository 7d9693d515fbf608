#!/usr/bin/env bash
# Sets up the test data sources, builds, and runs every test.
#   tools/run-tests.sh              normal build (build/release)
#   tools/run-tests.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer (build/sanitize)
#   tools/run-tests.sh --tsan       ThreadSanitizer (build/tsan): the tests that run threads only
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash "$top/tools/install-packages.sh"

mode=release
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ ${1:-} == --sanitize ]]; then
  mode=sanitize
  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DKESTRION_SANITIZE=ON)
fi
# The threaded read and the statement worker, and only the programs that hold them.
targets=(all)
tests=()
if [[ ${1:-} == --tsan ]]; then
  mode=tsan
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRION_TSAN=ON)
  targets=(vallomir_tests integration_tests platform_tests)
  tests=(-R '(ThreadedRead|YotPartition|WorkerStop|WorkerRoutine|Handoff|WorkerSubmit|ExternalLoad|NamedPipe)\.')
fi
build=$top/build/$mode
jobs=$(nproc)

bash "$top/tools/test-env/setup.sh"
# shellcheck disable=SC1091
source "${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}/env.sh"

cmake -S "$top" -B "$build" "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export TSAN_OPTIONS="suppressions=$top/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "${tests[@]}"
