#include "tools/stdcost/table_changes.h"

#include "runtime/data/ado.h"
#include "runtime/data/provider.h"

namespace stdcost {

ChangeCounter::ChangeCounter(const std::string& connection_string)
    : connection_(rt::data::Connection::Create()) {
  // A connection opened inside the host transaction enlists in it: it shares the
  // physical session of the operation's own connections.
  connection_->Open(connection_string);
  recording_ = connection_->RecordChanges();
}

ChangeCounter::~ChangeCounter() {
  try {
    if (connection_->State() == rt::data::kStateOpen) connection_->Close();
  } catch (...) {
  }
}

std::vector<TableChange> ChangeCounter::Changes() {
  std::vector<TableChange> changes;
  if (!recording_) return changes;
  std::optional<rt::data::ChangeReport> report = connection_->RecordedChanges();
  if (!report) return changes;
  for (const rt::data::TableChanges& t : report->tables) {
    TableChange change;
    change.table = t.table;
    change.inserted = t.inserted;
    change.updated = t.updated;
    change.deleted = t.deleted;
    change.created = t.created;
    change.dropped = t.dropped;
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace stdcost
