list(APPEND R7M_LIB_SOURCES
  src/toolkit/command_builder.cc
  src/toolkit/data_source_capabilities.cc
  src/toolkit/data_type_catalogue.cc
  src/toolkit/err_info.cc
  src/toolkit/field_value.cc
  src/toolkit/load_lock.cc
  src/toolkit/record_checks.cc
  src/toolkit/record_to_dictionary.cc
  src/toolkit/record_writes.cc
  src/toolkit/sql_identifier.cc
)
