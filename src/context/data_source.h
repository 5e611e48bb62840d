// cDataSource: the data source over one context parser.
//
// It reads everything through its ParseObject and keeps no state of its own: each
// reading of Connection opens a new connection, which the reader owns and closes.
// Connections use client-side cursors, so a returned recordset's RecordCount is
// exact, which callers use to test for rows; they have no command time-out.
//
// Thread safety: an apartment object, one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "runtime/data/ado.h"
#include "src/context/cparse.h"

namespace r7m {

class cDataSource {
 public:
  cDataSource() = default;
  cDataSource(const cDataSource&) = delete;
  cDataSource& operator=(const cDataSource&) = delete;

  // The parser whose keys this data source reads (a counted reference).
  const std::shared_ptr<CParse>& ParseObject() const { return parse_object_; }
  void SetParseObject(std::shared_ptr<CParse> parse) { parse_object_ = std::move(parse); }

  // "ConnectString" of the context. Raises 5 when absent, 91 without a parser.
  std::string ConnectString() const;
  // "DBMS Name" of the context. Raises as ConnectString.
  std::string DBMSName() const;
  // What the database system can do (src/toolkit/data_source_capabilities.cc): read
  // from the provider and t_SupportedProc once per process for each "DBMS Name" and
  // "DBMS Version" of the context, then answered from the shared property cache. The
  // eight properties give False, 0 or "" when the load fails; ProcSupported raises.
  std::string DBMSVersion() const;
  bool MultipleResults() const;
  bool LikeEscapeClause() const;
  bool IEF() const;
  int32_t NumericFunctions() const;
  int32_t StringFunctions() const;
  int32_t SystemFunctions() const;
  int32_t DateTimeFunctions() const;
  bool ProcSupported(const std::string& ProcName) const;

  // The data-type catalogue (src/toolkit/data_type_catalogue.cc): t_DataTypeInfo,
  // read once per process for each "DBMS Name" and "DBMS Version".
  void LoadDataTypeInfo(const rt::ObjectPtr& spmGroup) const;
  std::string GetTypeName(int32_t DataType, int32_t& Precision, int32_t& nScale,
                          int32_t& ActualType, int32_t& ActualSize, int32_t& BindType) const;
  int32_t GetActualType(int32_t DataType, int32_t& Precision, int32_t& nScale, int32_t& ActualSize,
                        int32_t& BindType) const;
  int32_t GetBindType(int32_t DataType) const;

  // True when DBMSName is "Oracle" exactly (letter case counts).
  bool IsOracle() const;

  // A new open connection: ConnectString, client-side cursors, no command time-out,
  // isolation READ COMMITTED. The caller owns it and closes it. Raises the data
  // layer's error when it cannot be opened or set up; a half-made connection is
  // closed first.
  std::shared_ptr<rt::data::Connection> Connection() const;
  // As Connection, with isolation READ UNCOMMITTED.
  std::shared_ptr<rt::data::Connection> UnCommittedConnection() const;

 private:
  const CParse& Parse() const;
  std::shared_ptr<rt::data::Connection> OpenWith(const char* isolation_statement) const;

  std::shared_ptr<CParse> parse_object_;
};

}  // namespace r7m
