list(APPEND R7M_RUNTIME_SOURCES
  host/shared_property.cc
  host/transaction.cc
)
