#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: its own data folder, its own port on the
# loopback address, gone when stopped. Nothing of the machine's own clusters is touched.
#
#   eval "$(scripts/pg_cluster.sh start DIR)"   initdb in DIR, start, print the exports
#   scripts/pg_cluster.sh stop DIR              stop the cluster and remove DIR
#
# The cluster runs as the `postgres` user when started by root (PostgreSQL refuses to run
# as root), as the caller otherwise. It trades durability for speed (fsync off): it holds
# test data only. `start` prints R7M_PG_CONNECT, an ODBC connection string of the data
# access layer for the database r7m owned by the role r7m, which may create further
# databases (the tests make one each). The logins r7m_app and r7m_reader (same password)
# have no rights until a database's owner grants them some. The citext extension sits in template1, so every
# database made afterwards has it.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

pg_bin() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  if [ -z "$bin" ]; then
    echo "PostgreSQL server binaries not found (install postgresql)" >&2
    exit 1
  fi
  echo "$bin"
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  local port
  for port in $(seq 55432 55532); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "no free port between 55432 and 55532" >&2
  exit 1
}

case "$cmd" in
  start)
    bin=$(pg_bin)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"
    password="r7m$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    port=$(free_port)
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --no-sync \
      --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "$port" >"$dir/port"
    psql() { as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres "$@"; }
    psql -d template1 -c "CREATE EXTENSION IF NOT EXISTS citext" >/dev/null
    psql -d postgres -c "CREATE ROLE r7m LOGIN CREATEDB PASSWORD '$password'" >/dev/null
    psql -d postgres -c "CREATE DATABASE r7m OWNER r7m" >/dev/null
    # Two logins with no rights of their own, for the least-privilege tests: a database's
    # owner grants r7m_app read and write rights on its tables, r7m_reader read rights.
    psql -d postgres -c "CREATE ROLE r7m_app LOGIN PASSWORD '$password'" >/dev/null
    psql -d postgres -c "CREATE ROLE r7m_reader LOGIN PASSWORD '$password'" >/dev/null
    echo "export R7M_PG_CONNECT='Provider=MSDASQL;Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=r7m;Uid=r7m;Pwd=$password'"
    ;;
  stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
      bin=$(pg_bin)
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
