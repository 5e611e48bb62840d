// An effect requisition as the program shows it: the header, the entries with their
// items, and the totals of the revaluation of stock on hand and of work in process.
// Read by make-request (inside its transaction, so a dry run still shows what would
// be written) and by report requisition.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com/decimal.h"
#include "tools/stdcost/account_set.h"

namespace stdcost {

class TextTable;

struct RequisitionEntry {
  int32_t index = 0;
  int32_t item_id = 0;
  std::string item_number;
  std::string item_name;
  int32_t inventory_type = 1;  // 1 stock on hand, 2 work in process
  int32_t price_decimals = 2;
  rt::Decimal qty, original_price, original_amount, new_price, new_amount, margin_price,
      margin_amount;
};

struct RevaluationTotals {
  int32_t entries = 0;
  rt::Decimal original_amount, new_amount, revaluation;
};

struct Requisition {
  int32_t inter_id = 0;
  int32_t class_type_id = 0;
  std::string bill_no;
  int32_t status = 0;
  std::string request_date;  // YYYY-MM-DD, empty when not set
  int32_t cost_type_id = 0;
  std::vector<RequisitionEntry> entries;

  RevaluationTotals Totals(int32_t inventory_type) const;  // 0: all kinds
};

// Reads requisition `inter_id`; nullopt when it does not exist. Raises ComError.
std::optional<Requisition> ReadRequisition(const std::string& connection_string, int32_t inter_id);

// The ledger period that holds the requisition's request date; nullopt when the
// requisition, its date or the calendar period is missing. Raises ComError.
std::optional<Period> RequisitionPeriod(const std::string& connection_string, int32_t inter_id);

// What a requisition's status means, in words.
const char* StatusMeaning(int32_t status);

// "stock" or "WIP".
const char* InventoryKindName(int32_t inventory_type);

// `value` rounded to `digits` places (halves away from zero), written with exactly
// that many, thousands grouped by "," when `group`.
std::string FormatFixed(const rt::Decimal& value, int digits, bool group = true);

// The readable requisition: a title line, the entries and the totals.
void PrintRequisition(std::FILE* out, const Requisition& requisition);

// {"interId": N, "billNo": "...", "classTypeId": N, "status": N, "requestDate": "...",
//  "costTypeId": N, "entries": [...], "totals": {"stock": {...}, "wip": {...},
//  "all": {...}}}; numbers exact as stored (to the columns' ten places).
nlohmann::ordered_json RequisitionDoc(const Requisition& requisition);
// The same as text (DumpJson).
std::string RequisitionJson(const Requisition& requisition);

// A requisition of any length, shown as PrintRequisition or RequisitionJson shows it
// without holding its entries: Read fetches them a batch at a time (inside the
// transaction that wrote them) and keeps only what the output needs before the
// entries (the header, the column widths, the totals), the entries themselves
// going to a temporary file already formatted; Print writes it all out afterwards.
class RequisitionSpool {
 public:
  enum class Form { kText, kJson };
  explicit RequisitionSpool(Form form);
  ~RequisitionSpool();
  RequisitionSpool(const RequisitionSpool&) = delete;
  RequisitionSpool& operator=(const RequisitionSpool&) = delete;

  // Reads requisition `inter_id`; false when it does not exist. Raises ComError, and
  // std::runtime_error when the temporary file fails.
  bool Read(const std::string& connection_string, int32_t inter_id);
  // PrintRequisition's text (kText) or RequisitionJson's (kJson) of what Read read.
  void Print(std::FILE* out) const;

 private:
  Form form_;
  std::FILE* spool_ = nullptr;
  Requisition header_;  // without entries
  RevaluationTotals totals_[3];  // all, stock, WIP
  std::unique_ptr<TextTable> table_;  // kText: the widths
  int64_t entries_ = 0;
};

}  // namespace stdcost
