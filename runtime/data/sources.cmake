list(APPEND R7M_RUNTIME_SOURCES
  data/ado.cc
  data/connection_string.cc
  data/native_schema.cc
  data/provider.cc
  data/script.cc
  data/sqlite/database.cc
  data/sqlite/date_collation.cc
  data/sqlite/functions.cc
  data/sqlite/session_pool.cc
  data/sqlite/sqlite_provider.cc
  data/sqlite/values.cc
)
