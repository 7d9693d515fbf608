#!/usr/bin/env bash
# Sets up the test data sources, builds the release build and runs one
# benchmark program (bench/NAME.cpp) with the arguments given.
#   tools/run-bench.sh NAME [args]       e.g. tools/run-bench.sh datetime_convert --quick
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

name=${1:-}
if [[ ! $name =~ ^[A-Za-z0-9_]+$ || ! -f $top/bench/$name.cpp ]]; then
  echo "usage: tools/run-bench.sh NAME [args]; NAME is one of:" >&2
  for source in "$top"/bench/*.cpp; do echo "  $(basename "$source" .cpp)" >&2; done
  exit 2
fi
shift

bash "$top/tools/install-packages.sh"
build=$top/build/release

bash "$top/tools/test-env/setup.sh"
# shellcheck disable=SC1091
source "${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}/env.sh"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$name"
"$build/bin/$name" "$@"
