#!/usr/bin/env bash
# Sets up the data sources the tests and the demo use, all private to one
# folder: a PostgreSQL 15 cluster and a MariaDB server on 127.0.0.1
# (non-default ports, their own user and a password made up for this folder),
# an SQLite database, and the ODBC drivers and DSNs in private ini files
# (never /etc, never ~/.odbc.ini). Writes $KESTRION_ENV_DIR/env.sh, which the
# test and demo commands source.
#
# Usage: tools/test-env/setup.sh [--no-postgres] [--no-mariadb]   (idempotent)
#        tools/test-env/setup.sh --stop                           (stops the servers)
# --no-postgres and --no-mariadb start no such server; a server the folder
# was set up with before keeps its data source in the ini files.
set -euo pipefail

ENV_DIR=${KESTRION_ENV_DIR:-/tmp/kestrion-test-env}
PG_PORT=${KESTRION_PG_PORT:-55432}
PG_BIN=${KESTRION_PG_BIN:-/usr/lib/postgresql/15/bin}
ODBC_LIB=${KESTRION_ODBC_LIB:-/usr/lib/x86_64-linux-gnu/odbc}
PG_DIR=$ENV_DIR/pgdata
MA_PORT=${KESTRION_MARIA_PORT:-53306}
MA_DIR=$ENV_DIR/mariadb
WITH_PG=1
WITH_MA=1

# Every temporary file of a server and of its tools stays in this folder, in
# one owned by the server's user: the caller's TMPDIR may be shared with
# another set-up, or one that user cannot write.
PG_TMP=$ENV_DIR/pg_tmp
MA_TMP=$MA_DIR/tmp
as_postgres() { runuser -u postgres -- env TMPDIR="$PG_TMP" "$@"; }
pg_ctl_as_postgres() { as_postgres "$PG_BIN/pg_ctl" "$@"; }

# A step that fails says what failed, why (the last lines of its log) and
# where the whole log is; any other failing command says its line.
failed_step() {
  local what=$1 log=$2
  echo "setup.sh: $what failed; its log is $log, ending:" >&2
  tail -n 15 "$log" 2>/dev/null | sed 's/^/  /' >&2
  exit 1
}
# (-E: in functions too; once, not again in each caller.)
set -E
trap 'setup_rc=$?; [[ -n ${said_failure:-} ]] || { said_failure=1; echo "setup.sh: line $LINENO: \"$BASH_COMMAND\" failed (exit $setup_rc)" >&2; }' ERR

# Whether a server answers on the port.
port_taken() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

# The MariaDB server of this folder answers on its own socket.
maria_up() { mariadb-admin --no-defaults --socket="$MA_DIR/mysqld.sock" -u root ping >/dev/null 2>&1; }
maria_stop() {
  local pid
  [[ -f $MA_DIR/mysqld.pid ]] || return 0
  pid=$(cat "$MA_DIR/mysqld.pid")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
}

if [[ ${1:-} == --stop ]]; then
  if [[ -f $PG_DIR/postmaster.pid ]]; then
    pg_ctl_as_postgres -D "$PG_DIR" -m fast -w stop >/dev/null || true
  fi
  maria_stop || true
  exit 0
fi
for arg in "$@"; do
  case $arg in
    --no-postgres) WITH_PG=0 ;;
    --no-mariadb) WITH_MA=0 ;;
    *) trap - ERR; echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

mkdir -p "$ENV_DIR/odbc"
chmod 755 "$ENV_DIR"

# A password made up for this folder, owner-only. It holds a `;`, a `}` and
# a blank, so every connect string the tests build must quote it by the
# brace rule; no quote or backslash, so SQL and shell quoting stay plain.
make_password() {
  local file=$1 word
  [[ -f $file ]] && grep -q '; .*}' "$file" && return 0
  word=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  (umask 077 && printf '%s\n' "${word:0:6}; ${word:6:6}}${word:12}" >"$file")
  chmod 600 "$file"
}

# ---- PostgreSQL --------------------------------------------------------
PG_USER=kestrion
PG_DB=kestrion
if [[ $WITH_PG == 1 ]]; then
  make_password "$ENV_DIR/pg_password"
  PG_PASSWORD=$(cat "$ENV_DIR/pg_password")
  [[ -f $ENV_DIR/pg_port ]] && PG_PORT=$(cat "$ENV_DIR/pg_port")
  if [[ ! -f $PG_DIR/PG_VERSION ]]; then
    rm -rf "$PG_DIR"
    install -d -o postgres -g postgres -m 700 "$PG_DIR" "$PG_TMP"
    as_postgres "$PG_BIN/initdb" -D "$PG_DIR" -A trust -U postgres >"$ENV_DIR/initdb.log" 2>&1 ||
      failed_step "initdb of the PostgreSQL cluster $PG_DIR" "$ENV_DIR/initdb.log"
    cat >>"$PG_DIR/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$PG_DIR'
fsync = off
synchronous_commit = off
full_page_writes = off
password_encryption = 'scram-sha-256'
include_if_exists = 'port.conf'
CONF
    cat >"$PG_DIR/pg_hba.conf" <<HBA
local all postgres trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  fi
  if ! pg_ctl_as_postgres -D "$PG_DIR" status >/dev/null 2>&1; then
    install -d -o postgres -g postgres -m 700 "$PG_TMP"
    # A port another server holds, or takes between the look and the bind
    # (a set-up beside this one), is passed by; the folder keeps the port
    # only once its server listens on it.
    for attempt in $(seq 20); do
      while port_taken "$PG_PORT"; do PG_PORT=$((PG_PORT + 1)); done
      echo "port = $PG_PORT" | as_postgres tee "$PG_DIR/port.conf" >/dev/null
      install -o postgres -g postgres -m 644 /dev/null "$ENV_DIR/postgres.log"
      if pg_ctl_as_postgres -D "$PG_DIR" -l "$ENV_DIR/postgres.log" -w -t 60 start >>"$ENV_DIR/postgres.log" 2>&1; then
        echo "$PG_PORT" >"$ENV_DIR/pg_port"
        break
      fi
      grep -q "Address already in use" "$ENV_DIR/postgres.log" && [[ $attempt -lt 20 ]] ||
        failed_step "starting PostgreSQL on port $PG_PORT" "$ENV_DIR/postgres.log"
      PG_PORT=$((PG_PORT + 1))
    done
  fi
  psql_admin() { as_postgres psql -h "$PG_DIR" -p "$PG_PORT" -U postgres -v ON_ERROR_STOP=1 -qAt "$@"; }
  if [[ -z $(psql_admin -c "SELECT 1 FROM pg_roles WHERE rolname = '$PG_USER'") ]]; then
    psql_admin -c "CREATE ROLE $PG_USER LOGIN PASSWORD '$PG_PASSWORD'"
  else
    psql_admin -c "ALTER ROLE $PG_USER PASSWORD '$PG_PASSWORD'"
  fi
  if [[ -z $(psql_admin -c "SELECT 1 FROM pg_database WHERE datname = '$PG_DB'") ]]; then
    psql_admin -c "CREATE DATABASE $PG_DB OWNER $PG_USER"
  fi
fi

# A folder whose server was set up before keeps its data sources when the
# demo sets it up again without PostgreSQL.
PG_KNOWN=0
if [[ $WITH_PG == 0 && -f $ENV_DIR/pg_port && -f $ENV_DIR/pg_password ]]; then
  PG_KNOWN=1
  PG_PORT=$(cat "$ENV_DIR/pg_port")
fi

# ---- MariaDB -----------------------------------------------------------
MA_USER=kestrion
MA_DB=kestrion
if [[ $WITH_MA == 1 ]] && ! command -v mariadbd >/dev/null; then
  echo "setup.sh: mariadbd not found (tools/install-packages.sh installs it); no MariaDB data source" >&2
  WITH_MA=0
fi
if [[ $WITH_MA == 1 ]]; then
  make_password "$ENV_DIR/maria_password"
  MA_PASSWORD=$(cat "$ENV_DIR/maria_password")
  [[ -f $ENV_DIR/maria_port ]] && MA_PORT=$(cat "$ENV_DIR/maria_port")
  if [[ ! -d $MA_DIR/data/mysql ]]; then
    rm -rf "$MA_DIR"
    install -d -o mysql -g mysql -m 750 "$MA_DIR"
    install -d -o mysql -g mysql -m 700 "$MA_TMP"
    TMPDIR=$MA_TMP mariadb-install-db --no-defaults --user=mysql --datadir="$MA_DIR/data" --tmpdir="$MA_TMP" \
      --skip-test-db --auth-root-authentication-method=socket --skip-name-resolve \
      >"$ENV_DIR/mariadb-install.log" 2>&1 ||
      failed_step "mariadb-install-db of $MA_DIR/data" "$ENV_DIR/mariadb-install.log"
  fi
  if ! maria_up; then
    # Its temporary tables in a folder of its own: a cleaner of /tmp cannot
    # take them from under a running statement.
    install -d -o mysql -g mysql -m 700 "$MA_TMP"
    # A session of its own, so the server outlives the shell that started it.
    # local-infile: bench/insert_rows measures LOAD DATA LOCAL INFILE.
    # As for PostgreSQL: a port taken before the bind is passed by.
    for attempt in $(seq 20); do
      while port_taken "$MA_PORT"; do MA_PORT=$((MA_PORT + 1)); done
      rm -f "$MA_DIR/error.log"
      TMPDIR=$MA_TMP setsid mariadbd --no-defaults --user=mysql --datadir="$MA_DIR/data" --tmpdir="$MA_TMP" --bind-address=127.0.0.1 \
        --port="$MA_PORT" --socket="$MA_DIR/mysqld.sock" --pid-file="$MA_DIR/mysqld.pid" \
        --log-error="$MA_DIR/error.log" --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
        --innodb-buffer-pool-size=64M --max-connections=500 --local-infile=1 </dev/null >/dev/null 2>&1 &
      ma_pid=$!
      for _ in $(seq 600); do maria_up && break; kill -0 "$ma_pid" 2>/dev/null || break; sleep 0.1; done
      if maria_up; then
        echo "$MA_PORT" >"$ENV_DIR/maria_port"
        break
      fi
      grep -q "already in use" "$MA_DIR/error.log" 2>/dev/null && [[ $attempt -lt 20 ]] ||
        failed_step "starting MariaDB on port $MA_PORT" "$MA_DIR/error.log"
      MA_PORT=$((MA_PORT + 1))
    done
  fi
  maria_admin() { mariadb --no-defaults --socket="$MA_DIR/mysqld.sock" -u root -B -N "$@"; }
  maria_admin -e "CREATE DATABASE IF NOT EXISTS $MA_DB CHARACTER SET utf8mb4;
    CREATE USER IF NOT EXISTS '$MA_USER'@'127.0.0.1' IDENTIFIED BY '$MA_PASSWORD';
    ALTER USER '$MA_USER'@'127.0.0.1' IDENTIFIED BY '$MA_PASSWORD';
    GRANT ALL ON $MA_DB.* TO '$MA_USER'@'127.0.0.1';"
  # The mariadb client's own settings for the tests, which read with it what
  # the driver wrote; the password stays out of every command line.
  (umask 077 && cat >"$ENV_DIR/maria_client.cnf" <<CNF
[client]
host = 127.0.0.1
port = $MA_PORT
user = $MA_USER
password = "$MA_PASSWORD"
database = $MA_DB
CNF
  )
fi

# The same for a MariaDB server of this folder set up before: the demo, which
# starts no server, leaves the tests' data sources as they were.
MA_KNOWN=0
if [[ $WITH_MA == 0 && -f $ENV_DIR/maria_port && -f $ENV_DIR/maria_password && -f $ENV_DIR/maria_client.cnf ]]; then
  MA_KNOWN=1
  MA_PORT=$(cat "$ENV_DIR/maria_port")
fi

# ---- SQLite ------------------------------------------------------------
SQLITE_DB=$ENV_DIR/kestrion.sqlite
touch "$SQLITE_DB"

# ---- ODBC ini files ----------------------------------------------------
# Each file is written beside its place and renamed into it, so a test that
# runs meanwhile (the demo may set the folder up again) never reads half a file.
new_files=("$ENV_DIR/odbc/odbcinst.ini" "$ENV_DIR/odbc/odbc.ini" "$ENV_DIR/env.sh")
cat >"$ENV_DIR/odbc/odbcinst.ini.new.$$" <<INI
[PostgreSQL ANSI]
Description = psqlODBC ANSI
Driver = $ODBC_LIB/psqlodbca.so

[PostgreSQL Unicode]
Description = psqlODBC Unicode
Driver = $ODBC_LIB/psqlodbcw.so

[SQLite3]
Description = SQLite3 ODBC driver
Driver = $ODBC_LIB/libsqlite3odbc.so

[MariaDB]
Description = MariaDB Connector/ODBC
Driver = $ODBC_LIB/libmaodbc.so
INI
{
  # Each test process copies this entry onto a file of its own; the demo and
  # the benchmarks share this one, so Timeout (milliseconds) waits for its lock
  # rather than failing with "database is locked".
  cat <<INI
[kst_sqlite]
Driver = SQLite3
Database = $SQLITE_DB
StepAPI = 1
Timeout = 10000
INI
  if [[ $WITH_PG == 1 || $PG_KNOWN == 1 ]]; then
    for dsn in kst_pg:"PostgreSQL ANSI" kst_pgw:"PostgreSQL Unicode"; do
      cat <<INI

[${dsn%%:*}]
Driver = ${dsn#*:}
Servername = 127.0.0.1
Port = $PG_PORT
Database = $PG_DB
UseDeclareFetch = 1
Fetch = 1000
INI
    done
  fi
  if [[ $WITH_MA == 1 || $MA_KNOWN == 1 ]]; then
    # OPTION = 2 (found rows): SQLRowCount counts the rows an UPDATE matched,
    # not only those it changed, as the other drivers do.
    cat <<INI

[kst_maria]
Driver = MariaDB
Server = 127.0.0.1
Port = $MA_PORT
Database = $MA_DB
OPTION = 2

# The connector's default (no OPTION = 2): SQLRowCount counts the rows an
# UPDATE changed, so a new value equal to the stored one counts none.
[kst_maria_changed]
Driver = MariaDB
Server = 127.0.0.1
Port = $MA_PORT
Database = $MA_DB
INI
  fi
} >"$ENV_DIR/odbc/odbc.ini.new.$$"

env_file=$ENV_DIR/env.sh.new.$$
cat >"$env_file" <<ENV
# Generated by tools/test-env/setup.sh.
export KESTRION_ENV_DIR=$ENV_DIR
export ODBCSYSINI=$ENV_DIR/odbc
export ODBCINI=$ENV_DIR/odbc/odbc.ini
export LANG=C.UTF-8
export KESTRION_TEST_SQLITE_DSN=kst_sqlite
export KESTRION_TEST_SQLITE_DB=$SQLITE_DB
ENV
if [[ $WITH_PG == 1 || $PG_KNOWN == 1 ]]; then
  cat >>"$env_file" <<ENV
export KESTRION_TEST_PG_DSN=kst_pg
export KESTRION_TEST_PGW_DSN=kst_pgw
export KESTRION_TEST_PG_UID=$PG_USER
export KESTRION_TEST_PG_PWD_FILE=$ENV_DIR/pg_password
ENV
fi
if [[ $WITH_MA == 1 || $MA_KNOWN == 1 ]]; then
  cat >>"$env_file" <<ENV
export KESTRION_TEST_MARIA_DSN=kst_maria
export KESTRION_TEST_MARIA_CHANGED_DSN=kst_maria_changed
export KESTRION_TEST_MARIA_UID=$MA_USER
export KESTRION_TEST_MARIA_PWD_FILE=$ENV_DIR/maria_password
export KESTRION_TEST_MARIA_CLIENT_CNF=$ENV_DIR/maria_client.cnf
ENV
fi
for file in "${new_files[@]}"; do mv -f "$file.new.$$" "$file"; done
echo "test environment ready: source $ENV_DIR/env.sh"

