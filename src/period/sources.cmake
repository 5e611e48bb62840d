list(APPEND R7M_LIB_SOURCES
  src/period/c_periodic.cc
  src/period/check_eop_cost_var_closing.cc
  src/period/close_period.cc
  src/period/set_current_period.cc
)
list(APPEND R7M_LIB_SOURCES
  src/period/carry_balances_forward.cc
  src/period/copy_standard_data.cc
  src/period/year_period.cc
)
