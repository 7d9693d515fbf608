#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does
# nothing when they are all there. Needs root (or sudo) only to install.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(build-essential cmake g++ git libgtest-dev googletest unixodbc unixodbc-dev odbc-postgresql
          libsqliteodbc sqlite3 postgresql-15 postgresql-client-15 libpq-dev
          mariadb-server mariadb-client odbc-mariadb
          libssl-dev zlib1g-dev nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
[[ $(id -u) == 0 ]] || sudo=(sudo)
# Keep the package scripts from starting the default database server.
policy=/usr/sbin/policy-rc.d
had_policy=0
[[ -e $policy ]] && had_policy=1
if [[ $had_policy == 0 ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee $policy >/dev/null
  "${sudo[@]}" chmod +x $policy
fi
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
if [[ $had_policy == 0 ]]; then "${sudo[@]}" rm -f $policy; fi
