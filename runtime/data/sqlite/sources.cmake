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
# The pre-update hook's functions are declared only with this macro (Debian's library
# has them); compiled on its own so that no other inclusion of sqlite3.h comes first.
set_source_files_properties(data/sqlite/change_log.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                            COMPILE_DEFINITIONS SQLITE_ENABLE_PREUPDATE_HOOK)
