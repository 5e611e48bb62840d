#!/usr/bin/env bash
# The program against the library: every writing command of `stdcost`, change report
# included, beside the same library call made through `stdcost call`, on SQLite and
# PostgreSQL in one run (bench/program/measure.py).
#
#   bench/run_program.sh                        50,000 and 300,000 items, both engines, 3 runs
#   bench/run_program.sh --sizes 50000 --repeats 2 --engines sqlite
#   bench/run_program.sh --commands make-request,close-period
#   bench/run_program.sh --reuse                keep the account sets of an earlier run
#   bench/run_program.sh --no-docs              leave docs/performance.md as it is
#
# The release build with the benchmarks (build-bench/, as bench/run.sh) provides the program.
# PostgreSQL: the server R7M_PG_CONNECT names (its role must be allowed to create
# databases); without it a private cluster is started for the run and stopped afterwards.
# Results: bench/results/program.{md,json}; the table also replaces the section between
# the markers "program:begin" and "program:end" of docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="50000,300000" repeats=3 engines="sqlite,postgres" commands=all docs=1 reuse=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift ;;
    --repeats) repeats="$2"; shift ;;
    --engines) engines="$2"; shift ;;
    --commands) commands="$2"; shift ;;
    --reuse) reuse=(--reuse) ;;
    --no-docs) docs=0 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

build_dir="${R7M_BENCH_BUILD:-build-bench}"
work="${R7M_BENCH_WORK:-/tmp/r7m_bench}/program"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DR7M_BUILD_BENCH=ON \
  -DR7M_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target stdcost r7m_suite

if [[ "$engines" == *postgres* ]] && [ -z "${R7M_PG_CONNECT:-}" ]; then
  pg_dir=$(mktemp -d /tmp/r7m_bench_pg.XXXXXX)
  trap 'scripts/pg_cluster.sh stop "$pg_dir"' EXIT
  eval "$(scripts/pg_cluster.sh start "$pg_dir")"
  export R7M_PG_CONNECT
fi

mkdir -p bench/results "$work"
python3 bench/program/measure.py --stdcost "$build_dir/bin/stdcost" --sizes "$sizes" \
  --engines "$engines" --repeats "$repeats" --commands "$commands" --work "$work" \
  --json bench/results/program.json --markdown bench/results/program.md "${reuse[@]}"

if [ "$docs" = 1 ] && [ -f docs/performance.md ]; then
  python3 bench/replace_section.py docs/performance.md bench/results/program.md program
fi
