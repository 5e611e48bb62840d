// The PostgreSQL side of the scale benchmark: the same operations through the library
// over ODBC, against hand-written PostgreSQL (bench/floor_pg/*.sql) run with psql.
//
//   scale_bench pg-suite --sizes 1000,50000 --work DIR --floor-dir bench/floor_pg
//                        [--repeats N] [--ops KEY,...] [--reuse] [--limit SECONDS]
//                        --json FILE --markdown FILE   (a run past the limit, default 120 s, is
//                        stopped)
//   scale_bench pg-generate --items N --db NAME     (the sample account set into database NAME)
//   scale_bench pg-prepare --db NAME                (the requisition made in database NAME)
//   scale_bench pg-child --op KEY --mode lib|floor --db NAME --floor-dir DIR
//   scale_bench pg-trace --op KEY --db NAME [--top N]   (the library's batches; give it a copy)
//
// The server is the one R7M_PG_CONNECT names (an ODBC connection string of the data
// access layer whose role may create databases). Account sets are generated once per
// size into template databases r7mb_items_N; every writing run gets a fresh copy
// (CREATE DATABASE ... TEMPLATE, not timed).
#pragma once

#include <string>

namespace bench {

// Runs one of the pg-* commands; `argv` from its first option on.
int PgMain(const std::string& command, int argc, char** argv);

}  // namespace bench
