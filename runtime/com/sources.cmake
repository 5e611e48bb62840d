list(APPEND R7M_RUNTIME_SOURCES
  com/decimal.cc
  com/error.cc
  com/object.cc
  com/registry.cc
  com/runtime_init.cc
  com/variant.cc
)
