#!/usr/bin/env bash
# Sets up the test data sources, builds, and runs every test.
#   tools/run-tests.sh              normal build (build/release)
#   tools/run-tests.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer (build/sanitize)
#   tools/run-tests.sh --tsan       ThreadSanitizer (build/tsan): the tests that run threads only
#   --no-setup (with any of them)   the packages and the test set-up are there already
#                                   (.ci/run makes them once for all its builds)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=tools/phase.sh
source "$top/tools/phase.sh"

mode=release
setup=1
for arg in "$@"; do
  case $arg in
    --sanitize) mode=sanitize ;;
    --tsan) mode=tsan ;;
    --no-setup) setup=0 ;;
    *) echo "usage: tools/run-tests.sh [--sanitize | --tsan] [--no-setup]" >&2; exit 2 ;;
  esac
done

cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=(all)
tests=()
case $mode in
  sanitize) cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DKESTRION_SANITIZE=ON -DKESTRION_BENCHMARKS=OFF) ;;
  tsan)
    # The threaded read, the statement worker, the loads and the pipes: only
    # the programs that hold them, and of those only the files of these suites.
    suites='ThreadedRead|YotPartition|WorkerStop|WorkerRoutine|Handoff|WorkerSubmit|ExternalLoad|NamedPipe|ZorSignalWindow'
    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRION_TSAN=ON "-DKESTRION_TEST_SUITES=$suites")
    targets=(vallomir_tests integration_tests platform_tests)
    tests=(-R "($suites)\.")
    ;;
esac
build=$top/build/$mode
jobs=$(nproc)

if [[ $setup == 1 ]]; then
  phase "package check" bash "$top/tools/install-packages.sh"
  phase "test set-up" bash "$top/tools/test-env/setup.sh"
fi
# shellcheck disable=SC1091
source "${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}/env.sh"

phase "configure $mode" cmake -S "$top" -B "$build" "${cmake_args[@]}" >/dev/null
phase "build $mode" cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# The tests' own temporary files (testing::TempDir()) in a folder of this
# build's: a test that gives its file a fixed name meets no other run on the
# machine that shares TMPDIR. Open to all, as /tmp is.
export TEST_TMPDIR=$build/test-tmp/
mkdir -p "$TEST_TMPDIR"
chmod 1777 "$TEST_TMPDIR"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export TSAN_OPTIONS="suppressions=$top/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
# A fresh build folder has no times of its own yet: ctest starts the tests
# longest first from the committed times of a whole release run
# (tools/ctest-costs.txt; the other builds' tests are as long in proportion),
# so no long test starts last and holds the run's end on one core.
costs=$build/Testing/Temporary/CTestCostData.txt
if [[ ! -f $costs && -f $top/tools/ctest-costs.txt ]]; then
  mkdir -p "$(dirname "$costs")"
  cp "$top/tools/ctest-costs.txt" "$costs"
fi
# Twice as many tests as cores: many wait on a server, a client or a watchdog.
phase "tests $mode" ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 600 "${tests[@]}"
