# The SQLite provider.
list(APPEND R7M_RUNTIME_SOURCES
  data/sqlite/database.cc
  data/sqlite/date_collation.cc
  data/sqlite/embedded_file.cc
  data/sqlite/functions.cc
  data/sqlite/session_pool.cc
  data/sqlite/sqlite_provider.cc
  data/sqlite/values.cc
  data/sqlite/change_log.cc
)