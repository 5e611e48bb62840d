list(APPEND R7M_RUNTIME_SOURCES
  tsql/types.cc
)
