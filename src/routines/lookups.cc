// Account and item-detail lookups (Globals).
#include "runtime/com/error.h"
#include "src/context/connection_guard.h"
#include "src/routines/globals.h"

namespace r7m::globals {
namespace {

// Reads the field at ordinal 0 of the current row as a Long; both of the lookups below select a
// single column, so that is their FDetailID.
int32_t FirstColumnAsLong(rt::data::Recordset& recordset) {
  return recordset.FieldValue(rt::Variant(int32_t{0})).ToLong();
}

}  // namespace

bool AccountGroupExists(const cDataSource& data_source, int32_t group_id) {
  ConnectionGuard connection(data_source.Connection());
  auto recordset = connection->Execute("Select FGroupID From t_AcctGroup Where FGroupID=" +
                                       std::to_string(group_id));
  // Existence rests only on whether the query returns a row; the recordset is released before the
  // connection is closed.
  bool exists = !recordset->IsEOF();
  recordset.reset();
  connection.Close();
  return exists;
}

bool IsDetailAccount(const cDataSource& data_source, int32_t account_id) {
  ConnectionGuard connection(data_source.Connection());
  auto recordset = rt::data::Recordset::Create();
  recordset->SetCursorLocation(rt::data::kUseClient);
  recordset->Open(std::string("SELECT Fdetail from t_Account ") +
                      "Where  FAccountID = " + std::to_string(account_id),
                  rt::Variant(rt::ObjectPtr(connection.get())));
  bool detail = recordset->FieldValue(rt::Variant("FDetail")).ToBool();
  // FDetail is read without an end-of-file check, so an absent account fails on that read before
  // anything is closed here.
  recordset->Close();
  connection.Close();
  return detail;
}

int32_t GetItemDetailID(const cDataSource& data_source, const std::vector<ItemDetailEntry>& entries,
                        int32_t count, bool create,
                        std::shared_ptr<rt::data::Connection>& connection) {
  // A negative count passes this check, and the loop below then adds nothing, so only combinations
  // with FDetailCount 0 are searched for.
  if (count > static_cast<int64_t>(entries.size())) {
    throw rt::ComError(rt::kErrSubscript, "", "Subscript out of range");
  }
  // The connection created here is left in the caller's pointer for its later calls.
  if (!connection) connection = data_source.Connection();

  std::string conditions, columns, values;
  int32_t used = 0;
  // Entries (1,5), (2,0), (3,7) with count 3 give conditions " And F1=5 And F3=7", columns
  // ",F1,F3", values ",5,7" and used 2; the class number names the t_ItemDetail column.
  for (int32_t i = 0; i < count; ++i) {
    const ItemDetailEntry& entry = entries[i];
    if (entry.ItemID == 0) continue;
    const std::string item_class = std::to_string(entry.ItemClassID);
    const std::string item = std::to_string(entry.ItemID);
    conditions += " And F" + item_class + "=" + item;
    columns += ",F" + item_class;
    values += "," + item;
    ++used;
  }
  const std::string used_text = std::to_string(used);

  auto found = connection->Execute(std::string("Select FDetailID From t_ItemDetail ") +
                                   "Where FDetailCount = " + used_text + conditions);
  // When several rows match, the first row's FDetailID is returned.
  if (!found->IsEOF()) return FirstColumnAsLong(*found);
  if (!create) return 0;

  connection->Execute("Insert Into t_ItemDetail(FDetailCount" + columns + ") values(" + used_text +
                      values + ")");
  // The new number is taken as the largest FDetailID after the insert, not read back from the
  // insert itself.
  auto newest = connection->Execute("Select MAX(FDetailID) From t_ItemDetail");
  const int32_t detail_id = FirstColumnAsLong(*newest);
  const std::string detail_text = std::to_string(detail_id);
  // Every entry of the array gets its row here, not only the first `count`: callers
  // pass the whole array as the count.
  for (const ItemDetailEntry& entry : entries) {
    if (entry.ItemID == 0) continue;
    connection->Execute(std::string("Insert Into t_ItemDetailV") +
                        "(FDetailID,FItemClassID,FItemID)" + "Values(" + detail_text + "," +
                        std::to_string(entry.ItemClassID) + "," + std::to_string(entry.ItemID) +
                        ")");
  }
  return detail_id;
}

int32_t DetailIDFromDictionary(const cDataSource& data_source,
                               const std::shared_ptr<rt::lumo::Dictionary>& classes_to_items,
                               bool create, std::shared_ptr<rt::data::Connection>& connection) {
  // An unset or empty dictionary returns before any connection is created, so an empty connection
  // stays empty.
  if (!classes_to_items || classes_to_items->Count() == 0) return 0;
  std::vector<ItemDetailEntry> entries;
  // Pairs with item 0 are dropped here, so the count passed equals the vector's size and every
  // pair kept joins both the search and the insert: {3: 12, 4: 0} gives the single entry (3, 12).
  for (const auto& [key, value] : classes_to_items->Items()) {
    ItemDetailEntry entry;
    entry.ItemClassID = rt::Variant(key).ToLong();
    entry.ItemID = value.ToLong();
    if (entry.ItemID == 0) continue;
    entries.push_back(entry);
  }
  return GetItemDetailID(data_source, entries, static_cast<int32_t>(entries.size()), create,
                         connection);
}

}  // namespace r7m::globals
