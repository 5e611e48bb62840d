// The blocks of SQL that applying an effect requisition appends to its second batch
// after the stock bills: the snapshot of the period's cost-calculation results, the
// promotion of a calculated cost type's results, and the standard hour rates of the
// period's operation-hours bills.
//
// Each block is T-SQL for SQL Server, line by line, every line ending in CR LF, as
// the suite's other tiers and its support staff know it; the values passed in are
// already checked SQL texts (dct_para_checks.h) and are spliced as they stand.
//
// Thread safety: plain functions; each writes only the builder it is given.
#pragma once

#include <string>

#include "runtime/lumo/lumo.h"

namespace r7m::stdcost {

// Block 6: copies the nine result and carried-cost tables and the standard unit price
// bills of cost type 1 into their _History tables under `year_period`, once per
// year-period (skipped when StdCost_CostCalResult_History already holds it).
void AppendSnapshotBlock(rt::lumo::TextBuilder& sql, const std::string& year_period);

// Block 7: the cost type's own result tables (suffix "_" + `cost_type_id`) replace,
// item by item, the rows of the main result tables, labelled as cost type 1.
void AppendPromotionBlock(rt::lumo::TextBuilder& sql, const std::string& cost_type_id);

// Block 8: standard hour rates, standard manufacturing costs and extra rates of the
// operation-hours bills (class 1010204) of `cur_year`/`cur_period`, from the rate
// sets of `cost_type_id`.
void AppendHourRateBlock(rt::lumo::TextBuilder& sql, const std::string& cur_year,
                         const std::string& cur_period, const std::string& cost_type_id);

}  // namespace r7m::stdcost
