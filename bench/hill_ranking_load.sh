#!/usr/bin/env bash
# The hill's ranking under load, on loopback only: a server on SQLite with
# a hill filled with the thirty programs of bench_hill_service (the
# examples and bench/hill_programs) at 200 rounds a pair, played on two of
# its threads, so that a challenge plays all along, and wrk's 200
# connections on GET /api/v1/hills/examples for ten seconds (wrk -t4
# -c200 -d10s --latency). Prints wrk's latency figures, how far
# the hill got meanwhile and the server's waits for its database.
#   bench/hill_ranking_load.sh [BUILD_DIR] [CONNECTIONS] [SECONDS]
# (LOAD_PATH=/healthz asks that instead.)
set -euo pipefail
build=${1:-build}
connections=${2:-200}
seconds=${3:-10}
hill=$build/bin/kvirlan-hill
dir=$(mktemp -d /tmp/kvirlan-hill-load.XXXXXX)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
db="sqlite:$dir/hill.db"
"$hill" admin --db "$db" create-hill examples --rounds 200 --max-rounds 200 >/dev/null
"$hill" admin --db "$db" submit examples --author bench "$(dirname "$0")"/../examples/*.prg \
  "$(dirname "$0")"/hill_programs/*.prg >/dev/null
"$hill" serve --db "$db" --listen 127.0.0.1:0 --workers 2 2>"$dir/serve.log" &
server=$!
for _ in $(seq 300); do
  grep -q '^listening on ' "$dir/serve.log" && break
  sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$dir/serve.log" | head -n 1)
# Until the third challenge plays, so that the answer has a ranking to show.
for _ in $(seq 600); do
  members=$(curl -s "$url/api/v1/hills/examples" | jq '.members')
  [ "$members" -ge 2 ] && break
  sleep 0.1
done
before=$(curl -s "$url/api/v1/hills/examples" | jq -c '[.members, .challenge.rounds_done]')
wrk -t4 -c"$connections" -d"${seconds}s" --latency "$url${LOAD_PATH:-/api/v1/hills/examples}"
after=$(curl -s "$url/api/v1/hills/examples" | jq -c '[.members, .challenge.rounds_done]')
echo "members and the challenge's rounds done, before and after: $before $after"
# How often the server's transactions waited for its database connection.
curl -s "$url/metrics" | grep '^kvirlan_hill_store_'
