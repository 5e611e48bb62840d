list(APPEND R7M_LIB_SOURCES
  src/context/cparse.cc
  src/context/data_source.cc
  src/context/dispatch_args.cc
  src/context/error_path.cc
  src/context/local_text.cc
  src/context/profile_value.cc
)
