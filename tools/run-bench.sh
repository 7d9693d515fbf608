#!/usr/bin/env bash
# Sets up the test data sources, builds the release build and runs one
# benchmark program (bench/NAME.cpp), or every one, with the arguments given.
#   tools/run-bench.sh NAME [args]       e.g. tools/run-bench.sh datetime_convert --quick
#   tools/run-bench.sh --all [args]      every benchmark in turn, built at once (.ci/run: --all --quick);
#                                        fails when any one failed, after running the others
#   --no-setup (first)                   the packages and the test set-up are there already
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=tools/phase.sh
source "$top/tools/phase.sh"

all_names() { for source in "$top"/bench/*.cpp; do basename "$source" .cpp; done; }
setup=1
if [[ ${1:-} == --no-setup ]]; then
  setup=0
  shift
fi
name=${1:-}
if [[ $name == --all ]]; then
  mapfile -t names < <(all_names)
elif [[ $name =~ ^[A-Za-z0-9_]+$ && -f $top/bench/$name.cpp ]]; then
  names=("$name")
else
  echo "usage: tools/run-bench.sh [--no-setup] NAME|--all [args]; NAME is one of:" >&2
  all_names | sed 's/^/  /' >&2
  exit 2
fi
shift

build=$top/build/release
if [[ $setup == 1 ]]; then
  phase "package check" bash "$top/tools/install-packages.sh"
  phase "test set-up" bash "$top/tools/test-env/setup.sh"
fi
# shellcheck disable=SC1091
source "${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}/env.sh"

phase "configure release" cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
phase "build benchmarks" cmake --build "$build" -j "$(nproc)" --target "${names[@]}"
if ((${#names[@]} == 1)); then
  exec "$build/bin/${names[0]}" "$@"
fi
failed=()
for one in "${names[@]}"; do
  echo "== bench/$one $*"
  phase "benchmark $one" "$build/bin/$one" "$@" || failed+=("$one")
done
if ((${#failed[@]})); then
  echo "run-bench.sh: failed: ${failed[*]}" >&2
  exit 1
fi
