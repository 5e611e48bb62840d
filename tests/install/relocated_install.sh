#!/usr/bin/env bash
# relocated_install.sh BUILD_DIR SOURCE_DIR CXX EXTRA_FLAGS
# Installs the build into a scratch prefix, moves the prefix, and checks that what is
# there works from its new place and never reaches back into the build folder.
set -euo pipefail
build=$1 source=$2 cxx=$3 extra=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/r7m-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved
stdcost=$prefix/bin/stdcost
libdir=$(dirname "$(find "$prefix" -name 'libR7MStdCostPublic.so' | head -1)")

# Run paths are relative to the files themselves.
for f in "$stdcost" "$libdir"/libR7MStdCostPublic.so "$libdir"/r7mstdcost/libr7m_suite.so; do
  runpath=$(readelf -d "$f" | grep -E 'RUNPATH|RPATH' || true)
  case "$runpath" in *'$ORIGIN'*) ;; *) fail "$f has run path '$runpath'" ;; esac
  case "$runpath" in *"$build"*) fail "$f keeps the build's run path: $runpath" ;; esac
done

db=$work/acct.db
"$stdcost" --db "$db" init --sample 16 >/dev/null
"$stdcost" --db "$db" update-ic-profile >/dev/null
"$stdcost" --db "$db" start-std-cost >/dev/null
"$stdcost" --db "$work/refusal.db" init --sample 4 >/dev/null

# --lang en speaks English from the moved tree: the catalogues are found beside the plug-in.
"$stdcost" --db "$work/refusal.db" sql \
  "UPDATE t_ICItem SET FTrack = 80 WHERE FItemID = (SELECT MIN(FItemID) FROM t_ICItem)" >/dev/null
# Nothing the moved program loads comes from the build folder (libraries, the plug-in
# named by the registry file, which also reads the catalogues).
set +e
english=$(LD_DEBUG=files "$stdcost" --db "$work/refusal.db" --lang en start-std-cost 2>"$work/ld.log")
status=$?
set -e
[ "$status" -eq 3 ] || fail "start-std-cost refusal exited $status: $english $(tail -5 "$work/ld.log")"
grep -q "Standard costing was not enabled:" <<<"$english" || fail "no English: $english"
grep -q "not costed at planned price" <<<"$english" || fail "the reason is not in English: $english"
if grep -q "账套" <<<"$english"; then fail "Chinese in the English output: $english"; fi
if grep -F "$build" "$work/ld.log" | grep -q 'file='; then
  grep -F "$build" "$work/ld.log" | head -5 >&2
  fail "the installed program loaded files of the build folder"
fi
grep -q "file=$prefix/.*r7mstdcost/libr7m_suite.so" "$work/ld.log" ||
  fail "the plug-in was not loaded from the moved install"

# The example, built with find_package against the moved prefix.
cmake -S "$source/examples" -B "$work/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$work/example-cmake" >/dev/null
out=$("$work/example-cmake/make_requisition" "$db" 2)
grep -q "^made requisition 1, bill SXSQ000001, period 2011-09-01 to 2011-09-30$" <<<"$out" ||
  fail "find_package example: $out"
grep -Eq "^read back: bill SXSQ000001, cost type 2, [1-9][0-9]* entries$" <<<"$out" ||
  fail "find_package example read back: $out"

# The same example built with pkg-config; the identifier moves on.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" $extra "$source/examples/make_requisition.cc" $(pkg-config --cflags --libs R7MStdCostPublic) \
  -Wl,-rpath,"$libdir" -o "$work/make_requisition_pc"
out=$("$work/make_requisition_pc" "$db" 2)
grep -q "^made requisition 2, bill SXSQ000002" <<<"$out" || fail "pkg-config example: $out"
grep -Eq "^read back: bill SXSQ000002, cost type 2, [1-9][0-9]* entries$" <<<"$out" ||
  fail "pkg-config example read back: $out"

# The program sees what the example made.
"$stdcost" --db "$db" sql "SELECT FBillNo FROM StdCost_EffectRequisition ORDER BY FID" |
  grep -q SXSQ000002 || fail "the program does not see the example's requisition"
# The installed SQLite extension gives an ordinary client the account set's collation. (A
# sanitizer build's extension needs an instrumented client: not checked then.)
if [ -z "$extra" ] && command -v sqlite3 >/dev/null; then
  check=$(sqlite3 -cmd ".load $libdir/r7mstdcost/tsql" "$db" "PRAGMA integrity_check")
  [ "$check" = ok ] || fail "integrity_check with the installed extension: $check"
  year=$(sqlite3 -cmd ".load $libdir/r7mstdcost/tsql" "$db" \
    "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'stdcost ' AND FKey = 'currentyear'")
  [ "$year" = 2011 ] || fail "text query with the installed extension: '$year'"
fi
echo "install, move, example (find_package, pkg-config), --lang en: ok"
