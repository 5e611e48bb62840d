/*
 * Reads an effect requisition's header and entries from the database and renders them as an
 * aligned text table or as JSON, either from a Requisition held whole in memory or through
 * RequisitionSpool. ReadHeader and ForEachEntry do the reading, ForEachEntry paging through the
 * entries by FIndex so only one batch is held at a time. The in-memory path fills
 * Requisition::entries and derives totals on demand with Totals. The spool instead accumulates
 * totals and column widths during Read and writes each formatted entry to a temporary file that
 * Print replays after the header. EntryCells, TotalCells, HeaderJson and TotalsJson serve both
 * paths, so their output matches.
 */
#include "tools/stdcost/requisition.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/text_table.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

rt::Decimal DecimalOf(const rt::Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return rt::Decimal();
  return value.ToDecimal();
}

// Null or empty gives `fallback`, so in ForEachEntry a missing inventory type becomes 1 and
// missing price decimals become 2.
int32_t LongOf(const rt::Variant& value, int32_t fallback = 0) {
  if (value.IsNull() || value.IsEmpty()) return fallback;
  return value.ToLong();
}

std::string TextOf(const rt::Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "";
  return value.ToString();
}

// The stored value to the columns' scale, as a JSON number with every digit.
nlohmann::ordered_json JsonNumber(const rt::Decimal& value) { return DecimalJson(value, 10); }

// The entries are read this many at a time, in the order of FIndex.
constexpr int kBatchRows = 2000;

std::optional<Requisition> ReadHeader(const std::string& connection_string, int32_t inter_id) {
  auto header = Query(connection_string,
                      "SELECT FID,FClassTypeID,FBillNo,FStatus,FReQustDate,FCostType "
                      "FROM StdCost_EffectRequisition WHERE FID = " +
                          std::to_string(inter_id));
  // A missing recordset, a closed one, or no row for the id all mean the requisition does not
  // exist.
  if (!header || header->State() != rt::data::kStateOpen || header->IsEOF()) return std::nullopt;
  Requisition r;
  r.inter_id = inter_id;
  r.class_type_id = LongOf(header->FieldValue(rt::Variant("FClassTypeID")));
  r.bill_no = TextOf(header->FieldValue(rt::Variant("FBillNo")));
  r.status = LongOf(header->FieldValue(rt::Variant("FStatus")));
  rt::Variant date = header->FieldValue(rt::Variant("FReQustDate"));
  // Only the first ten characters of the displayed date are kept; a null date leaves request_date
  // empty, which prints as - and serialises as null.
  if (!date.IsNull() && !date.IsEmpty()) r.request_date = DisplayText(date).substr(0, 10);
  r.cost_type_id = LongOf(header->FieldValue(rt::Variant("FCostType")));
  return r;
}

// Calls `each` with the entries of requisition `inter_id` in the order of FIndex,
// holding no more than a batch of them at once.
void ForEachEntry(const std::string& connection_string, int32_t inter_id,
                  const std::function<void(const RequisitionEntry&)>& each) {
  const std::string id = std::to_string(inter_id);
  // The last FIndex seen; empty on the first pass, so the first query has no lower bound.
  std::optional<int32_t> after;
  for (;;) {
    // Keyset paging: each query takes the next kBatchRows entries with FIndex above the last one
    // read, so as long as FIndex is unique within the requisition no batch repeats or skips a row.
    auto rows = Query(connection_string,
                      "SELECT TOP " + std::to_string(kBatchRows) +
                          " e.FIndex,e.FItemID,i.FNumber,i.FName,e.FInventoryType,"
                          "e.FInventoryQty,e.FOriginalPrice,e.FOriginalAmount,e.FCurPrice,"
                          "e.FCurAmount,e.FMarginPrice,e.FMarginAmount,i.FPriceDecimal "
                          "FROM StdCost_EffectRequisitionEntry e "
                          "LEFT JOIN t_ICItem i ON i.FItemID = e.FItemID "
                          "WHERE e.FID = " +
                          id + (after ? " AND e.FIndex > " + std::to_string(*after) : "") +
                          " ORDER BY e.FIndex");
    size_t count = 0;
    for (const auto& row : rows->Rows()) {
      RequisitionEntry e;
      e.index = LongOf(row[0]);
      e.item_id = LongOf(row[1]);
      e.item_number = TextOf(row[2]);
      e.item_name = TextOf(row[3]);
      e.inventory_type = LongOf(row[4], 1);
      e.qty = DecimalOf(row[5]);
      e.original_price = DecimalOf(row[6]);
      e.original_amount = DecimalOf(row[7]);
      e.new_price = DecimalOf(row[8]);
      e.new_amount = DecimalOf(row[9]);
      e.margin_price = DecimalOf(row[10]);
      e.margin_amount = DecimalOf(row[11]);
      // Price decimals default to 2 when the item has none and are held to 0..10, so 12 becomes 10
      // and -1 becomes 0 before FormatFixed sees them.
      e.price_decimals = std::clamp(LongOf(row[12], 2), 0, 10);
      each(e);
      after = e.index;
      ++count;
    }
    // A short batch is the last; with exactly 2000 entries one more query runs, returns none, and
    // ends the loop.
    if (count < static_cast<size_t>(kBatchRows)) return;
  }
}

// Revaluation sums margin_amount; the caller chooses which kind's totals receive the entry.
void AddTo(RevaluationTotals* totals, const RequisitionEntry& e) {
  ++totals->entries;
  totals->original_amount = totals->original_amount + e.original_amount;
  totals->new_amount = totals->new_amount + e.new_amount;
  totals->revaluation = totals->revaluation + e.margin_amount;
}

void PrintTitle(std::FILE* out, const Requisition& r) {
  std::fprintf(
      out, Tr("Effect requisition %d, bill %s, cost type %d, requested %s, status %d (%s)\n"),
      r.inter_id, r.bill_no.c_str(), r.cost_type_id,
      r.request_date.empty() ? "-" : r.request_date.c_str(), r.status, Tr(StatusMeaning(r.status)));
}

std::unique_ptr<TextTable> EntryTable() {
  return std::make_unique<TextTable>(
      std::vector<std::string>{"#", Tr("item"), Tr("name"), Tr("kind"), Tr("qty"),
                               Tr("old price"), Tr("new price"), Tr("old amount"),
                               Tr("new amount"), Tr("revaluation")},
      std::vector<bool>{true, false, false, false, true, true, true, true, true, true});
}

// Ten cells in EntryTable's column order; RequisitionSpool::Print reads exactly ten per row back.
// An item without a number shows its id; prices use the item's decimals, amounts always two.
std::vector<std::string> EntryCells(const RequisitionEntry& e) {
  return {std::to_string(e.index),
          e.item_number.empty() ? std::to_string(e.item_id) : e.item_number,
          e.item_name,
          Tr(InventoryKindName(e.inventory_type)),
          e.qty.Normalized().ToString(),
          FormatFixed(e.original_price, e.price_decimals),
          FormatFixed(e.new_price, e.price_decimals),
          FormatFixed(e.original_amount, 2),
          FormatFixed(e.new_amount, 2),
          FormatFixed(e.margin_amount, 2)};
}

// The total rows, stock on hand, work in process and all, of `totals` (by kind).
std::vector<std::vector<std::string>> TotalCells(const std::function<RevaluationTotals(int)>& of) {
  std::vector<std::vector<std::string>> rows;
  // Kinds in output order: stock, WIP, then the all-kinds total, so `of(0)` must give the total
  // over every kind.
  for (int32_t kind : {1, 2, 0}) {
    RevaluationTotals t = of(kind);
    std::string label = kind == 1   ? Tr("stock on hand")
                        : kind == 2 ? Tr("work in process")
                                    : Tr("total");
    // Ten cells so a total row lines up with entry rows: the entry count sits in the name column
    // and the amounts in the last three.
    rows.push_back({"", label, TrFormat("{} entries", t.entries), "", "", "", "",
                    FormatFixed(t.original_amount, 2), FormatFixed(t.new_amount, 2),
                    FormatFixed(t.revaluation, 2)});
  }
  return rows;
}

nlohmann::ordered_json HeaderJson(const Requisition& r) {
  using Json = nlohmann::ordered_json;
  return {{"interId", r.inter_id},
          {"billNo", r.bill_no},
          {"classTypeId", r.class_type_id},
          {"status", r.status},
          {"requestDate", r.request_date.empty() ? Json(nullptr) : Json(r.request_date)},
          {"costTypeId", r.cost_type_id}};
}

nlohmann::ordered_json EntryJson(const RequisitionEntry& e) {
  return {{"index", e.index},
          {"itemId", e.item_id},
          {"itemNumber", e.item_number},
          {"itemName", e.item_name},
          {"inventoryType", e.inventory_type},
          {"qty", JsonNumber(e.qty)},
          {"originalPrice", JsonNumber(e.original_price)},
          {"originalAmount", JsonNumber(e.original_amount)},
          {"newPrice", JsonNumber(e.new_price)},
          {"newAmount", JsonNumber(e.new_amount)},
          {"marginPrice", JsonNumber(e.margin_price)},
          {"marginAmount", JsonNumber(e.margin_amount)}};
}

// EntryJson as DumpJson writes it, written directly: a requisition has as many
// entries as the account set has items.
std::string EntryJsonText(const RequisitionEntry& e) {
  std::string text;
  text.reserve(400);
  text += "{\"index\": " + std::to_string(e.index);
  text += ", \"itemId\": " + std::to_string(e.item_id);
  text += ", \"itemNumber\": " + JsonString(e.item_number);
  text += ", \"itemName\": " + JsonString(e.item_name);
  text += ", \"inventoryType\": " + std::to_string(e.inventory_type);
  // The seven decimal fields with their JSON keys in EntryJson's order, each written to ten places
  // as JsonNumber does.
  const std::pair<const char*, const rt::Decimal*> numbers[] = {
      {"qty", &e.qty},
      {"originalPrice", &e.original_price},
      {"originalAmount", &e.original_amount},
      {"newPrice", &e.new_price},
      {"newAmount", &e.new_amount},
      {"marginPrice", &e.margin_price},
      {"marginAmount", &e.margin_amount}};
  for (const auto& [name, value] : numbers) {
    text += ", \"";
    text += name;
    text += "\": ";
    text += DecimalText(*value, 10);
  }
  text += '}';
  return text;
}

nlohmann::ordered_json TotalsJson(const std::function<RevaluationTotals(int)>& of) {
  nlohmann::ordered_json totals = nlohmann::ordered_json::object();
  // Indexed by kind: 0 all, 1 stock, 2 WIP; the loop order makes the object's keys come out as
  // stock, wip, all.
  const char* names[] = {"all", "stock", "wip"};
  for (int32_t kind : {1, 2, 0}) {
    RevaluationTotals t = of(kind);
    totals[names[kind]] = {{"entries", t.entries},
                           {"originalAmount", JsonNumber(t.original_amount)},
                           {"newAmount", JsonNumber(t.new_amount)},
                           {"revaluation", JsonNumber(t.revaluation)}};
  }
  return totals;
}

void SpoolWrite(std::FILE* spool, const void* data, size_t size) {
  // A zero-length write is skipped; a short write throws, so a truncated spool is never replayed.
  if (size != 0 && std::fwrite(data, 1, size, spool) != size) {
    throw std::runtime_error("cannot write the requisition's temporary file");
  }
}

}  // namespace

RevaluationTotals Requisition::Totals(int32_t inventory_type) const {
  RevaluationTotals totals;
  for (const RequisitionEntry& e : entries) {
    // 0 selects every entry; any other value selects only entries of that inventory type.
    if (inventory_type != 0 && e.inventory_type != inventory_type) continue;
    AddTo(&totals, e);
  }
  return totals;
}

std::optional<Requisition> ReadRequisition(const std::string& connection_string, int32_t inter_id) {
  std::optional<Requisition> r = ReadHeader(connection_string, inter_id);
  if (!r) return r;
  ForEachEntry(connection_string, inter_id,
               [&](const RequisitionEntry& e) { r->entries.push_back(e); });
  return r;
}

const char* InventoryKindName(int32_t inventory_type) {
  // Any type other than 2 is named stock.
  return inventory_type == 2 ? N_("WIP") : N_("stock");
}

std::string FormatFixed(const rt::Decimal& value, int digits, bool group) {
  rt::Decimal rounded = value.Round(digits);
  std::string text = rounded.ToString();  // no trailing zeros
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t point = text.find('.');
  std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // ToString drops trailing zeros, so the fraction is padded back to `digits`: 1234567.5 with 2
  // digits gives fraction 50.
  fraction.resize(static_cast<size_t>(digits), '0');
  if (group) {
    // Commas go in from the right every three digits: whole 1234567 gets one at position 4, then
    // at 1, giving 1,234,567, so the example prints 1,234,567.50.
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) {
      whole.insert(static_cast<size_t>(i), ",");
    }
  }
  // A value that rounds to zero loses its sign, so -0.004 at 2 digits prints 0.00, not -0.00.
  std::string out = (negative && !rounded.IsZero() ? "-" : "") + whole;
  if (digits > 0) out += "." + fraction;
  return out;
}

std::optional<Period> RequisitionPeriod(const std::string& connection_string, int32_t inter_id) {
  // The code is year times 100 plus period; a date matches a period when it falls on or after its
  // start and before the day after its end, so a time on the last day still counts, and MIN takes
  // the earliest when several match.
  rt::Variant code = QueryValue(
      connection_string,
      "SELECT MIN(p.FYear * 100 + p.FPeriod) FROM StdCost_EffectRequisition r INNER JOIN "
      "t_PeriodDate p ON r.FReQustDate >= p.FPeriodStart AND r.FReQustDate < DATEADD(day, 1, "
      "p.FPeriodEnd) WHERE r.FID = " +
          std::to_string(inter_id));
  if (code.IsNull() || code.IsEmpty()) return std::nullopt;
  const int32_t value = code.ToLong();
  // Split back: 202403 gives year 2024, period 3.
  return Period{value / 100, value % 100};
}

const char* StatusMeaning(int32_t status) {
  // make-request writes 0; the suite's other programs (approval) set the others.
  return status == 0 ? N_("made, not approved") : N_("set by another program");
}

void PrintRequisition(std::FILE* out, const Requisition& r) {
  PrintTitle(out, r);
  std::unique_ptr<TextTable> table = EntryTable();
  for (const RequisitionEntry& e : r.entries) table->AddRow(EntryCells(e));
  // Each kind's totals are recomputed from the entries, one full pass per kind.
  for (auto& cells : TotalCells([&](int kind) { return r.Totals(kind); })) {
    table->AddTotal(std::move(cells));
  }
  table->Print(out, "  ");
}

nlohmann::ordered_json RequisitionDoc(const Requisition& r) {
  nlohmann::ordered_json doc = HeaderJson(r);
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const RequisitionEntry& e : r.entries) entries.push_back(EntryJson(e));
  doc["entries"] = std::move(entries);
  // Same three passes over the entries as in PrintRequisition.
  doc["totals"] = TotalsJson([&](int kind) { return r.Totals(kind); });
  return doc;
}

std::string RequisitionJson(const Requisition& r) { return DumpJson(RequisitionDoc(r)); }

RequisitionSpool::RequisitionSpool(Form form) : form_(form) {}

RequisitionSpool::~RequisitionSpool() {
  if (spool_) std::fclose(spool_);
}

bool RequisitionSpool::Read(const std::string& connection_string, int32_t inter_id) {
  std::optional<Requisition> header = ReadHeader(connection_string, inter_id);
  if (!header) return false;
  header_ = std::move(*header);
  // The file is closed in the destructor, and tmpfile removes it when it is closed.
  spool_ = std::tmpfile();
  if (!spool_) throw std::runtime_error("cannot make the requisition's temporary file");
  // Only the text form needs a table, used during Read just to track the column widths.
  if (form_ == Form::kText) table_ = EntryTable();
  ForEachEntry(connection_string, inter_id, [&](const RequisitionEntry& e) {
    // Slot 0 collects every entry, slots 1 and 2 only their own kind, matching the indices
    // TotalsJson and TotalCells ask for.
    AddTo(&totals_[0], e);
    if (e.inventory_type == 1 || e.inventory_type == 2) AddTo(&totals_[e.inventory_type], e);
    ++entries_;
    // JSON entries go to the spool as finished lines; Print joins them with commas inside the
    // entries array.
    if (form_ == Form::kJson) {
      const std::string text = EntryJsonText(e) + "\n";  // one line: newlines escaped
      SpoolWrite(spool_, text.data(), text.size());
      return;
    }
    std::vector<std::string> cells = EntryCells(e);
    // Widths must be known before Print draws the header, so every cell widens the table as it
    // passes.
    table_->Widen(cells);
    // Each cell is stored as a native uint32 length followed by its bytes, which Print reads back
    // in the same order.
    for (const std::string& cell : cells) {
      const uint32_t size = static_cast<uint32_t>(cell.size());
      SpoolWrite(spool_, &size, sizeof size);
      SpoolWrite(spool_, cell.data(), cell.size());
    }
  });
  // Total rows widen the columns too, since Print draws them with the same widths.
  if (table_) {
    for (const auto& cells : TotalCells([&](int kind) { return totals_[kind]; })) {
      table_->Widen(cells);
    }
  }
  return true;
}

void RequisitionSpool::Print(std::FILE* out) const {
  if (!spool_) return;
  // Print rewinds first, so it can replay the spool more than once.
  std::rewind(spool_);
  auto totals = [&](int kind) { return totals_[kind]; };
  if (form_ == Form::kJson) {
    std::string head = DumpJson(HeaderJson(header_));
    head.pop_back();  // the closing brace
    std::fprintf(out, "%s, \"entries\": [", head.c_str());
    std::string line;
    char buffer[4096];
    bool first = true;
    // fgets stops at the buffer's size, so pieces are joined until one ends in a newline; each
    // full line is one entry.
    while (std::fgets(buffer, sizeof buffer, spool_)) {
      line += buffer;
      if (line.back() != '\n') continue;
      line.pop_back();
      std::fprintf(out, "%s%s", first ? "" : ", ", line.c_str());
      first = false;
      line.clear();
    }
    std::fprintf(out, "], \"totals\": %s}", DumpJson(TotalsJson(totals)).c_str());
    return;
  }
  PrintTitle(out, header_);
  table_->PrintHeader(out, "  ");
  // Ten cells, as EntryCells writes per entry; the buffers are reused from row to row.
  std::vector<std::string> cells(10);
  // The count kept by Read says how many records to read; a short read throws rather than printing
  // a partial table.
  for (int64_t row = 0; row < entries_; ++row) {
    for (std::string& cell : cells) {
      uint32_t size = 0;
      if (std::fread(&size, sizeof size, 1, spool_) != 1) {
        throw std::runtime_error("cannot read the requisition's temporary file");
      }
      cell.resize(size);
      if (size != 0 && std::fread(cell.data(), 1, size, spool_) != size) {
        throw std::runtime_error("cannot read the requisition's temporary file");
      }
    }
    table_->PrintLine(out, cells, "  ");
  }
  // A rule separates the entries from the totals, which are rebuilt from totals_ rather than read
  // from the spool.
  table_->PrintRule(out, "  ");
  for (const auto& row : TotalCells(totals)) table_->PrintLine(out, row, "  ");
}

}  // namespace stdcost
