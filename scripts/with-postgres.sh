#!/usr/bin/env bash
# Runs a command with a PostgreSQL server of its own (Debian's postgresql
# package), then stops it and removes its data:
#   scripts/with-postgres.sh COMMAND [ARGUMENTS...]
# The server keeps its data and its socket in a scratch folder and listens
# on no network port. It runs as the user "postgres" (it refuses to run as
# root). The command sees:
#   SKAVIX_TEST_POSTGRES_URL     a superuser's URL (local trust login)
#   SKAVIX_TEST_POSTGRES_BAD_URL a role with a password, given the wrong one
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; then
  echo "$0: no PostgreSQL server found (apt-get install postgresql)" >&2
  exit 1
fi
USER_NAME=postgres
if [ "$(id -u)" -ne 0 ]; then USER_NAME=$(id -un); fi
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$USER_NAME" -- "$@"; else "$@"; fi
}

SCRATCH=$(mktemp -d /tmp/skavix-postgres-XXXXXX)
chmod 755 "$SCRATCH"
if [ "$(id -u)" -eq 0 ]; then chown "$USER_NAME" "$SCRATCH"; fi
stop() {
  as_server_user "$BIN/pg_ctl" -D "$SCRATCH/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$SCRATCH"
}
trap stop EXIT

as_server_user "$BIN/initdb" -D "$SCRATCH/data" -U postgres --auth-local=trust \
  --auth-host=reject >"$SCRATCH/initdb.log" 2>&1 || {
  cat "$SCRATCH/initdb.log" >&2
  exit 1
}
# The role with a password logs in with it only; everyone else locally without.
{
  echo "local all skavix_password scram-sha-256"
  echo "local all all trust"
} >"$SCRATCH/data/pg_hba.conf"
as_server_user "$BIN/pg_ctl" -D "$SCRATCH/data" -l "$SCRATCH/server.log" -w -t 60 \
  -o "-c listen_addresses='' -k $SCRATCH -c fsync=off -c max_connections=200" start >/dev/null || {
  cat "$SCRATCH/server.log" >&2
  exit 1
}
as_server_user "$BIN/psql" -h "$SCRATCH" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
  -c "CREATE ROLE skavix_password LOGIN PASSWORD 'right-password'" >/dev/null

export SKAVIX_TEST_POSTGRES_URL="postgresql://postgres@/postgres?host=$SCRATCH"
export SKAVIX_TEST_POSTGRES_BAD_URL="postgresql://skavix_password:wrong-password@/postgres?host=$SCRATCH"
status=0
"$@" || status=$?
exit "$status"
