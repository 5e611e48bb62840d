#include "tests/toolkit/toolkit_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/com/object.h"
#include "src/context/cparse.h"
#include "tests/pg/test_engine.h"

namespace r7m::toolkit_test {
namespace {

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
    auto chosen = CountingProvider::Instance().Properties();
    return chosen ? *chosen : inner_->ProviderProperties();
  }
  void Close() noexcept override { inner_->Close(); }

 private:
  std::unique_ptr<rt::data::Session> inner_;
};

// `text` with its Provider key replaced by `provider`.
std::string WithProvider(const rt::data::ConnectionString& options, const std::string& provider) {
  std::string text = "Provider=" + provider + ";";
  for (const auto& [key, value] : options.Pairs()) {
    if (rt::SameText(key, "Provider")) continue;
    text += key + "=" + (value.find(';') != std::string::npos ? "{" + value + "}" : value) + ";";
  }
  return text;
}

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>*& ActiveLog() {
  static std::vector<std::string>* log = nullptr;
  return log;
}

}  // namespace

rt::ComError RaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error was raised";
  return rt::ComError(0, "", "");
}

CountingProvider& CountingProvider::Instance() {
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
  ++opens_;
  // A set on PostgreSQL names the counting provider in place of ODBC's.
  const bool odbc = options.Get("Driver").has_value();
  auto inner = rt::data::FindProvider(odbc ? "MSDASQL" : "SQLite");
  return std::make_unique<CountingSession>(inner->Open(
      odbc ? rt::data::ConnectionString::Parse(WithProvider(options, "MSDASQL")) : options, user,
      password));
}

void CountingProvider::SetProperties(
    std::optional<std::vector<std::pair<std::string, rt::Variant>>> properties) {
  std::lock_guard lock(mutex_);
  properties_ = std::move(properties);
}

std::optional<std::vector<std::pair<std::string, rt::Variant>>> CountingProvider::Properties()
    const {
  std::lock_guard lock(mutex_);
  return properties_;
}

std::string FreshVersion() {
  static std::atomic<int> counter{0};
  return "tk" + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

AccountSet::AccountSet(const std::string& provider, std::filesystem::path dir)
    : dir_(std::move(dir)), version_(FreshVersion()) {
  if (provider == kCountingProvider) CountingProvider::Instance();
  if (dir_.empty() && r7m_test::OnPostgres()) {
    auto database = std::make_shared<rt::data::pg_testing::PgDatabase>();
    connect_string_ = WithProvider(rt::data::ConnectionString::Parse(database->ConnectionText()),
                                   provider == kCountingProvider ? provider : "MSDASQL");
    server_database_ = database;
    dbms_name_ = "PostgreSQL";
  } else {
    if (dir_.empty()) dir_ = std::filesystem::temp_directory_path() / ("r7m_toolkit_" + version_);
    std::filesystem::create_directories(dir_);
    connect_string_ = "Provider=" + provider + ";Data Source=" + (dir_ / "acct.db").string();
  }
  RunScript("schema.sql");
  RunScript("refdata.sql");
  Exec(
      "INSERT INTO CB_BmErrItem (FItem, FDescriptive) VALUES (1, N'内码'), (2, N'代码'), "
      "(3, N'名称'), (4, N'类别'), (5, N'级次'), (6, N'计量单位'), (7, N'单价'), (8, N'图片')");
  Exec("CREATE TABLE t_TkUnit (FUnitID INT NOT NULL PRIMARY KEY, FName NVARCHAR(40) NULL)");
  Exec("INSERT INTO t_TkUnit (FUnitID, FName) VALUES (1, N'个'), (2, N'箱')");
  Exec(
      "CREATE TABLE t_TkItem (FItemID INT NOT NULL PRIMARY KEY, FNumber NVARCHAR(30) NOT NULL, "
      "FName NVARCHAR(80) NULL, FKind NVARCHAR(10) NULL, FLevel INT NULL, FUnitID INT NULL, "
      "FPrice DECIMAL(18,4) NULL, FImage VARBINARY(16) NULL)");
}

AccountSet::~AccountSet() {
  if (server_database_) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string AccountSet::Dsn(const std::string& language, const std::string& version) const {
  return "ConnectString={" + connect_string_ + "};DBMS Name=" + dbms_name_ +
         ";DBMS Version=" + (version.empty() ? version_ : version) + ";LANGUAGE=" + language +
         ";UserName=tester;UserID=1";
}

std::shared_ptr<cDataSource> AccountSet::DataSource(const std::string& language,
                                                    const std::string& version) const {
  auto parse = std::make_shared<CParse>();
  parse->ParseString(Dsn(language, version));
  auto data_source = std::make_shared<cDataSource>();
  data_source->SetParseObject(parse);
  return data_source;
}

std::shared_ptr<rt::data::Connection> AccountSet::Open() const {
  auto connection = rt::data::Connection::Create();
  connection->Open(connect_string_);
  connection->SetCursorLocation(rt::data::kUseClient);
  return connection;
}

void AccountSet::Exec(const std::string& sql) const {
  auto connection = Open();
  connection->Execute(sql);
  connection->Close();
}

rt::Variant AccountSet::Scalar(const std::string& sql) const {
  auto connection = Open();
  auto rs = connection->Execute(sql);
  rt::Variant value;
  if (rs && rs->State() == rt::data::kStateOpen && !rs->IsEOF()) {
    value = rs->FieldValue(rt::Variant(int32_t{0}));
  }
  connection->Close();
  return value;
}

int64_t AccountSet::Count(const std::string& sql) const { return Scalar(sql).ToInt64(); }

void AccountSet::RunScript(const std::string& name) const {
  std::ifstream in(std::filesystem::path(R7M_SOURCE_DIR) / "suite" / "db" / name);
  ASSERT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  for (size_t at; (at = script.find("{DBMSNAME}")) != std::string::npos;) {
    script.replace(at, 10, dbms_name_);
  }
  auto connection = Open();
  std::string batch;
  std::string line;
  std::istringstream lines(script);
  auto flush = [&] {
    if (batch.find_first_not_of(" \t\r\n") != std::string::npos) connection->Execute(batch);
    batch.clear();
  };
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "GO") {
      flush();
    } else {
      batch += line + "\r\n";
    }
  }
  flush();
  connection->Close();
}

StatementLog::StatementLog() {
  static const bool installed = [] {
    rt::data::SetTraceSink([](const rt::data::TraceEvent& event) {
      std::lock_guard lock(LogMutex());
      if (ActiveLog() != nullptr) ActiveLog()->push_back(event.sent);
    });
    return true;
  }();
  (void)installed;
  std::lock_guard lock(LogMutex());
  ActiveLog() = new std::vector<std::string>();
}

StatementLog::~StatementLog() {
  std::lock_guard lock(LogMutex());
  delete ActiveLog();
  ActiveLog() = nullptr;
}

std::vector<std::string> StatementLog::Sent() const {
  std::lock_guard lock(LogMutex());
  return ActiveLog() ? *ActiveLog() : std::vector<std::string>();
}

int StatementLog::CountContaining(const std::string& fragment) const {
  int n = 0;
  for (const auto& text : Sent()) n += text.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace r7m::toolkit_test
