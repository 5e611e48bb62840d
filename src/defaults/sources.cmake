# The dctPara defaults that callers and the program share (include/R7MStdCostDefaults.h).
list(APPEND R7M_LIB_SOURCES src/defaults/request_defaults.cc)
