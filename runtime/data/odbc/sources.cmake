# The ODBC provider (SQL Server and PostgreSQL through unixODBC). The runtime links
# R7M_ODBC_LIB and compiles with R7M_ODBC_INCLUDE (runtime/CMakeLists.txt).
list(APPEND R7M_RUNTIME_SOURCES
  data/odbc/link_pool.cc
  data/odbc/odbc_api.cc
  data/odbc/odbc_provider.cc
  data/odbc/odbc_target.cc
  data/odbc/odbc_values.cc
  data/odbc/pg_change_log.cc
  data/odbc/pg_setup.cc
  data/odbc/pg_statements.cc
)
find_path(R7M_ODBC_INCLUDE sql.h)
find_library(R7M_ODBC_LIB odbc)
if(NOT R7M_ODBC_INCLUDE OR NOT R7M_ODBC_LIB)
  message(FATAL_ERROR "unixODBC not found: install unixodbc-dev")
endif()
