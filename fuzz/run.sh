#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (instrumented, ASan + UBSan) and runs each
# for a bounded time, starting from the kept inputs of fuzz/corpus/<target>/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]     default: 60 s, every target
#
# Targets: cparse, connection_string, tsql, json_args. New interesting inputs go to
# build-fuzz/corpus/<target>/ (not into the source tree); a crash or a broken
# invariant stops that target, leaves its input in build-fuzz/crashes/ and makes the
# script exit 1. Keep such an input in fuzz/corpus/<target>/ once it is fixed: the
# regression test (tests/reliability/fuzz_regression_test.cc) replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(cparse connection_string tsql json_args)

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "Installing clang and its fuzzer runtime"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang >/dev/null
  rt_pkg=$(apt-cache search --names-only '^libclang-rt-[0-9]+-dev$' | awk '{print $1}' | sort -V | tail -1)
  [ -n "$rt_pkg" ] && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$rt_pkg" >/dev/null
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DR7M_FUZZ=ON -DR7M_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/crashes"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "== $t: ${seconds}s"
  if ! "$build/bin/${t}_fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" "$work" "fuzz/corpus/$t" 2>"$build/$t.log"; then
    echo "!! $t found a failure; see $build/$t.log and $build/crashes/"
    tail -40 "$build/$t.log"
    status=1
  else
    grep -E "DONE|stat::number_of_executed_units|stat::new_units_added" "$build/$t.log" | sed "s/^/   /"
  fi
done
exit $status
