// Deterministic sample account sets: a seed and a number of items give always the same
// database content, on every engine and every build, from a dozen items for the demo
// to hundreds of thousands for benchmarks. The account set is one where standard
// costing is in use and the current period is open: items with plan prices, standard
// unit price bills of cost types 1 and 2, cost type 2 calculated with its own result
// tables, inventory balances and work in process of the current period, stock bills,
// operation-hours bills and rate sets, standard-data bills and standard-cost balances.
// README.md beside this file lists the proportions.
//
// All rows are written with prepared "?" commands, reused for every row of a table,
// inside one host transaction: a failure leaves nothing behind.
// Thread safety: functions only; a connection belongs to the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/data/ado.h"

namespace suite::setup {

inline constexpr char kSampleSource[] = "SuiteSetup.SampleGenerator";

struct SampleOptions {
  uint64_t seed = 20110901;
  int32_t item_count = 12;  // 1 to 1,000,000
  int32_t year = 2011;      // current period; 2010.02 to 2030.12 (the ledger calendar)
  int32_t period = 9;
};

// Rows written, per table, in the order the tables were filled.
struct SampleSummary {
  std::vector<std::pair<std::string, int64_t>> rows;
  int64_t Rows(std::string_view table) const;  // 0 for a table not written
  int64_t TotalRows() const;
};

// Fills a freshly installed suite database (InstallSuiteDatabase) with a sample account
// set. Atomic when the connection belongs to a host transaction. Raises 5 for options
// out of range, kErrNoSchema when the database has no suite schema, kErrNotNewAccountSet
// when it already holds items; the data layer's error when a statement fails.
SampleSummary GenerateSampleData(rt::data::Connection& connection, const SampleOptions& options);

// Installs the suite database and fills it with a sample account set, in one host
// transaction: on any error (including the installer's refusal of a database that
// has the schema) nothing stays.
SampleSummary CreateSampleAccountSet(const std::string& connection_string,
                                     const SampleOptions& options);

}  // namespace suite::setup
