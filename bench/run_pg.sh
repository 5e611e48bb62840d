#!/usr/bin/env bash
# The PostgreSQL side of the scale benchmark; bench/run.sh --engine postgres|both runs it.
#
#   bench/run_pg.sh BENCH SIZES REPEATS OPS NAME DOCS [--reuse]
#
# The server is the one R7M_PG_CONNECT names (its role must be allowed to create
# databases); without it a private cluster is started for the run (scripts/pg_cluster.sh)
# and stopped afterwards. Account sets are generated once per size into template databases
# r7mb_items_N (--reuse keeps those of an earlier run on the same server, with the
# generation figures kept in $R7M_BENCH_WORK/pg). Results: bench/results/NAME_pg.{md,json};
# with DOCS=1 the tables also replace the PostgreSQL measured section of docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$1" sizes="$2" repeats="$3" ops="$4" name="$5" docs="$6"
shift 6

if [ -z "${R7M_PG_CONNECT:-}" ]; then
  pg_dir=$(mktemp -d /tmp/r7m_bench_pg.XXXXXX)
  trap 'scripts/pg_cluster.sh stop "$pg_dir"' EXIT
  eval "$(scripts/pg_cluster.sh start "$pg_dir")"
  export R7M_PG_CONNECT
fi

work="${R7M_BENCH_WORK:-/tmp/r7m_bench}/pg"
mkdir -p bench/results "$work"
"$bench" pg-suite --sizes "$sizes" --repeats "$repeats" --ops "$ops" "$@" \
  --work "$work" --floor-dir bench/floor_pg \
  --json "bench/results/${name}_pg.json" --markdown "bench/results/${name}_pg.md"

if [ "$docs" = 1 ] && [ -f docs/performance.md ]; then
  python3 bench/replace_section.py docs/performance.md "bench/results/${name}_pg.md" measured-pg
fi
