list(APPEND R7M_LIB_SOURCES
  src/routines/bill_checks.cc
  src/routines/lookups.cc
  src/routines/numbers.cc
  src/routines/procedures.cc
  src/routines/security.cc
  src/routines/text_routines.cc
  src/routines/text_util.cc
  src/routines/value_routines.cc
)
