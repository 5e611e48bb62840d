/*
 * Implements the counting provider and the account set declared with it. The provider's singleton
 * is made and registered on first use. Each Open counts itself, picks the engine's real provider
 * from the connection string and wraps the session it gets. The wrapper passes all work straight
 * through; only provider properties come from whatever the test last set with SetProperties, and
 * otherwise from the wrapped session. AccountSet builds its options before the base class is
 * constructed, makes sure the counting provider is registered when the set names it, and then adds
 * the error items and the test tables.
 */
#include "tests/toolkit/toolkit_fixture.h"

#include "runtime/com/object.h"
#include "tests/fixture/pg_database.h"

namespace r7m::toolkit_test {
namespace {

// Statements, procedure calls and Close go straight to the wrapped session; only
// ProviderProperties is redirected.
class CountingSession : public rt::data::Session {
 public:
  explicit CountingSession(std::unique_ptr<rt::data::Session> inner) : inner_(std::move(inner)) {}
  rt::data::BatchResult Execute(const std::string& text,
                                std::span<const rt::Variant> markers) override {
    return inner_->Execute(text, markers);
  }
  rt::data::BatchResult CallProcedure(const std::string& name,
                                      std::vector<rt::data::ProcArgument>& args) override {
    return inner_->CallProcedure(name, args);
  }
  std::vector<std::pair<std::string, rt::Variant>> ProviderProperties() override {
    // The chosen properties are read on each call rather than when the session opened, so a
    // SetProperties call also reaches sessions that are already open.
    auto chosen = CountingProvider::Instance().Properties();
    return chosen ? *chosen : inner_->ProviderProperties();
  }
  void Close() noexcept override { inner_->Close(); }

 private:
  std::unique_ptr<rt::data::Session> inner_;
};

}  // namespace

CountingProvider& CountingProvider::Instance() {
  // A function-local static, so the provider is made and registered once, on the first call, with
  // initialisation the language makes thread-safe; the shared_ptr goes to RegisterProvider and
  // only the raw pointer is kept here.
  static auto* provider = [] {
    auto shared = std::shared_ptr<CountingProvider>(new CountingProvider());
    rt::data::RegisterProvider(kCountingProvider, shared);
    return shared.get();
  }();
  return *provider;
}

std::unique_ptr<rt::data::Session> CountingProvider::Open(const rt::data::ConnectionString& options,
                                                          const std::string& user,
                                                          const std::string& password) {
  // Counted before the inner open, so an open that throws still counts.
  ++opens_;
  // A set on PostgreSQL names the counting provider in place of ODBC's.
  const bool odbc = options.Get("Driver").has_value();
  // A Driver key marks an ODBC (PostgreSQL) connection string; its Provider key names this
  // provider, so it is rewritten to MSDASQL before the inner open. Any other string goes to SQLite
  // unchanged.
  auto inner = rt::data::FindProvider(odbc ? "MSDASQL" : "SQLite");
  return std::make_unique<CountingSession>(
      inner->Open(odbc ? rt::data::ConnectionString::Parse(
                             rt::data::pg_testing::WithKey(options, "Provider", "MSDASQL"))
                       : options,
                  user, password));
}

void CountingProvider::SetProperties(
    std::optional<std::vector<std::pair<std::string, rt::Variant>>> properties) {
  // Locked because sessions read properties_ through Properties() and may run on other threads.
  std::lock_guard lock(mutex_);
  properties_ = std::move(properties);
}

std::optional<std::vector<std::pair<std::string, rt::Variant>>> CountingProvider::Properties()
    const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller never holds a reference into properties_.
  return properties_;
}

AccountSet::AccountSet(const std::string& provider, std::filesystem::path dir)
    : fixture::AccountSet([&] {
        Options options;
        options.contents = Contents::kScripts;
        options.scripts = {suite::setup::Script::kSchema, suite::setup::Script::kRefdata};
        if (provider != "SQLite") options.provider = provider;
        options.dir = std::move(dir);
        options.dbms_version = FreshVersion();
        return options;
      }()) {
  if (provider == kCountingProvider) CountingProvider::Instance();
  AddErrorItems();
  // The test tables are made after the error items; t_TkUnit gets two rows and t_TkItem starts
  // empty.
  Exec("CREATE TABLE t_TkUnit (FUnitID INT NOT NULL PRIMARY KEY, FName NVARCHAR(40) NULL)");
  Exec("INSERT INTO t_TkUnit (FUnitID, FName) VALUES (1, N'个'), (2, N'箱')");
  Exec(
      "CREATE TABLE t_TkItem (FItemID INT NOT NULL PRIMARY KEY, FNumber NVARCHAR(30) NOT NULL, "
      "FName NVARCHAR(80) NULL, FKind NVARCHAR(10) NULL, FLevel INT NULL, FUnitID INT NULL, "
      "FPrice DECIMAL(18,4) NULL, FImage VARBINARY(16) NULL)");
}

}  // namespace r7m::toolkit_test
