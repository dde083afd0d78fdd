#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the hill's tests: "start FILE" makes
# one in a new temporary folder (initdb and pg_ctl from Debian's
# postgresql, run as an unprivileged user where the tests run as root),
# listening only on a socket in that folder, and writes its address into
# FILE; "stop FILE" stops it and removes the folder.
set -euo pipefail
action=$1
file=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
  echo "postgresql.sh: no PostgreSQL server (Debian's postgresql package)" >&2
  exit 1
fi
run=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  id "$owner" >/dev/null 2>&1 || owner=nobody
  run=(runuser -u "$owner" --)
fi

case $action in
  start)
    if [ -f "$file" ]; then
      "$0" stop "$file" || true
    fi
    dir=$(mktemp -d /tmp/kvirlan-hill-pg.XXXXXX)
    chmod 700 "$dir"
    chown "$owner" "$dir"
    "${run[@]}" "$bin/initdb" -D "$dir/data" -U kvirlan --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k $dir -p 5432 -c fsync=off -c max_connections=200" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    # The tests' processes reach the socket as root or as the owner.
    chmod 711 "$dir"
    echo "$dir" >"$file.dir"
    echo "postgresql:///postgres?host=$dir&port=5432&user=kvirlan" >"$file"
    ;;
  stop)
    [ -f "$file.dir" ] || exit 0
    dir=$(cat "$file.dir")
    "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$file" "$file.dir"
    ;;
  restart)
    dir=$(cat "$file.dir")
    "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m immediate -w restart >/dev/null
    ;;
  *)
    echo "usage: postgresql.sh start|stop|restart FILE" >&2
    exit 2
    ;;
esac
