#!/usr/bin/env bash
# The main job: builds the engine, creates an embedded SQLite data source
# with a small table, and runs the zor command against it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash "$top/tools/install-packages.sh"
build=$top/build/release

# The same folder as the tests' (tools/test-env/setup.sh's default).
export KESTRION_ENV_DIR=${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}
bash "$top/tools/test-env/setup.sh" --no-postgres --no-mariadb
# shellcheck disable=SC1091
source "$KESTRION_ENV_DIR/env.sh"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zor kestrion vallomir dravello

sqlite3 "$KESTRION_TEST_SQLITE_DB" <<'SQL'
DROP TABLE IF EXISTS cars;
CREATE TABLE cars (make VARCHAR(20), model VARCHAR(30), year INTEGER, price NUMERIC(10,2));
INSERT INTO cars VALUES ('Volvo', 'XC90', 2021, 52000.50), ('Saab', '9-3', 2008, 7400), ('Kia', 'Ceed', 2019, 14999.99);
SQL

zor=$build/bin/zor
set -x
"$zor" --version
"$zor" sources
"$zor" options "DSN=$KESTRION_TEST_SQLITE_DSN READBUFF=250 SCHEMA=main AUTOCOMMIT=YES" "BULKLOAD=YES INSERTBUFF=100"
"$zor" connect --info "DB=$KESTRION_TEST_SQLITE_DSN"
"$zor" describe "DB=$KESTRION_TEST_SQLITE_DSN" cars
"$zor" read "DB=$KESTRION_TEST_SQLITE_DSN" cars
"$zor" read "DB=$KESTRION_TEST_SQLITE_DSN" cars --csv --obs 2

# The main job's round trip: a CSV file written into a new table of the
# SQLite source, read back, and copied to another table.
demo_csv=$(mktemp --suffix=.csv)
trap 'rm -f "$demo_csv"' EXIT
printf 'make,sold,at,price,note\nVolvo,2021-03-04,2021-03-04T10:11:12.5,52000.5,"a,b"\nK\303\266ln,1959-12-31,,-3,"say ""hi"""\n' >"$demo_csv"
"$zor" write "DB=$KESTRION_TEST_SQLITE_DSN" sales "$demo_csv" --replace
"$zor" read "DB=$KESTRION_TEST_SQLITE_DSN" sales --csv
"$zor" copy "DB=$KESTRION_TEST_SQLITE_DSN" sales "DB=$KESTRION_TEST_SQLITE_DSN" sales_copy --replace
"$zor" sql "DB=$KESTRION_TEST_SQLITE_DSN" "SELECT make, price FROM sales_copy ORDER BY price"
"$zor" sql "DB=$KESTRION_TEST_SQLITE_DSN" "DELETE FROM sales_copy WHERE price < 0"
set +x

echo
echo "zor is at $zor; to use it in this shell on the demo's data source:"
echo "  source $KESTRION_ENV_DIR/env.sh"
echo "  $zor read \"DB=\$KESTRION_TEST_SQLITE_DSN\" cars"
