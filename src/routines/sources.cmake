list(APPEND R7M_LIB_SOURCES
  src/routines/text_util.cc
  src/routines/text_routines.cc
  src/routines/value_routines.cc
)
