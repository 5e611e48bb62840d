list(APPEND R7M_RUNTIME_SOURCES
  data/ado.cc
  data/connection_string.cc
  data/native_schema.cc
  data/provider.cc
  data/script.cc
)
