/*
 * Reads connection settings through the attached CParse, raising 91 when none is attached. It
 * opens connections that differ only in the isolation statement run right after opening.
 */
#include "src/context/data_source.h"

#include "runtime/com/error.h"
#include "src/context/error_path.h"

namespace r7m {

const CParse& cDataSource::Parse() const {
  if (!parse_object_) {
    throw rt::ComError(rt::kErrObjectNotSet, ClassSource("cDataSource"),
                       "Object variable or With block variable not set");
  }
  return *parse_object_;
}

std::string cDataSource::ConnectString() const { return Parse().ConStr(); }

std::string cDataSource::DBMSName() const { return Parse().ConDBMSName(); }

bool cDataSource::IsOracle() const { return DBMSName() == "Oracle"; }

std::shared_ptr<rt::data::Connection> cDataSource::Connection() const {
  return OpenWith("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

std::shared_ptr<rt::data::Connection> cDataSource::UnCommittedConnection() const {
  return OpenWith("SET TRANSACTION ISOLATION LEVEL READ UnCOMMITTED");
}

std::shared_ptr<rt::data::Connection> cDataSource::OpenWith(const char* isolation_statement) const {
  std::string connect_string = ConnectString();
  std::shared_ptr<rt::data::Connection> connection = rt::data::Connection::Create();
  // Open stands outside the try: a connection that failed to open has nothing to close, and its
  // error passes up unchanged.
  connection->Open(connect_string, "", "", -1);
  // The steps after Open run in order (cursor location, no time-out, then the isolation
  // statement), and a failure at any of them still closes the connection.
  try {
    connection->SetCursorLocation(rt::data::kUseClient);
    connection->SetCommandTimeout(0);
    connection->Execute(isolation_statement, nullptr, -1);
  } catch (...) {
    try {
      connection->Close();
    } catch (...) {
      // The set-up failure is the one to report.
    }
    throw;
  }
  return connection;
}

}  // namespace r7m
