/*
 * Implements the recording provider that the context tests open connections against. Each Open
 * builds a SessionRecord that is shared by the provider's `sessions` list and a RecordingSession.
 * The session appends every statement and its "?" values to that record before it either raises
 * for `fail_on` or asks `answer`. Because the record is shared, tests can still read it after the
 * code under test has dropped its session.
 */
#include "tests/context/context_test_support.h"

#include "runtime/com/error.h"

namespace r7m::testing_support {
namespace {

class RecordingSession : public rt::data::Session {
 public:
  RecordingSession(RecordingProvider* provider, std::shared_ptr<SessionRecord> record)
      : provider_(provider), record_(std::move(record)) {}

  rt::data::BatchResult Execute(const std::string& text,
                                std::span<const rt::Variant> markers) override {
    record_->statements.push_back(text);
    record_->markers.emplace_back(markers.begin(), markers.end());
    // `rfind(prefix, 0) == 0` is a starts-with test. The statement has already been recorded, so a
    // statement that fails still appears in `statements`.
    if (!provider_->fail_on.empty() && text.rfind(provider_->fail_on, 0) == 0) {
      throw rt::ComError(-2147217900, "Recording", "Incorrect syntax near 'SET'.");
    }
    // The callback gets the stored copy of the markers, not the span.
    if (provider_->answer) return provider_->answer(text, record_->markers.back());
    return {};
  }
  rt::data::BatchResult CallProcedure(const std::string& name,
                                      std::vector<rt::data::ProcArgument>&) override {
    // Stored procedures are never supported; every call raises 2812.
    throw rt::ComError(2812, "Recording", "Could not find stored procedure '" + name + "'.");
  }
  std::vector<std::pair<std::string, rt::Variant>> ProviderProperties() override {
    // The same two properties are returned whatever connect string was opened.
    return {{"DBMS Name", rt::Variant("Recording")}, {"DBMS Version", rt::Variant("1")}};
  }
  void Close() noexcept override { record_->closed = true; }

 private:
  RecordingProvider* provider_;
  std::shared_ptr<SessionRecord> record_;
};

}  // namespace

std::shared_ptr<RecordingProvider> RecordingProvider::Install() {
  auto provider = std::make_shared<RecordingProvider>();
  rt::data::RegisterProvider("Recording", provider);
  return provider;
}

std::unique_ptr<rt::data::Session> RecordingProvider::Open(
    const rt::data::ConnectionString& options, const std::string&, const std::string&) {
  auto record = std::make_shared<SessionRecord>();
  // The parsed pairs are rebuilt as key=value joined by ';', so the original spacing and braces
  // are lost.
  for (const auto& [key, value] : options.Pairs()) {
    if (!record->connect_string.empty()) record->connect_string += ";";
    record->connect_string += key + "=" + value;
  }
  sessions.push_back(record);
  // The session keeps a raw pointer to the provider, so the provider must outlive every session it
  // opens.
  return std::make_unique<RecordingSession>(this, record);
}

rt::data::BatchResult OneColumn(const std::string& name, const std::vector<rt::Variant>& rows) {
  rt::data::BatchResult result;
  rt::data::ResultSet set;
  rt::data::ColumnInfo column;
  column.name = name;
  column.type = rt::data::kAdVarWChar;
  column.defined_size = 255;
  set.columns.push_back(column);
  // Each value becomes a one-cell row. The column's type and size stay fixed whatever the values
  // are.
  for (const rt::Variant& v : rows) set.rows.push_back({v});
  result.first = std::move(set);
  return result;
}

// The braced ConnectString names Provider=Recording, so connections made from this string reach
// the recorder. Any extra pairs are appended after a ';'.
std::string RecordingDsn(const std::string& more) {
  std::string dsn =
      "ConnectString={Provider=Recording;Data Source=acct1};DBMS Name=SQL Server;"
      "DBMS Version=08.00.2039;LANGUAGE=chs;UserName=admin;UserID=16394;AcctType=GY";
  if (!more.empty()) dsn += ";" + more;
  return dsn;
}

}  // namespace r7m::testing_support
