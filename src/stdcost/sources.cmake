list(APPEND R7M_LIB_SOURCES
  src/stdcost/cm_std_cost_public.cc
  src/stdcost/make_effect_request.cc
  src/stdcost/start_std_cost.cc
  src/stdcost/update_effect_request_data.cc
  src/stdcost/update_ic_system_profile.cc
)
list(APPEND R7M_LIB_SOURCES
  src/stdcost/cost_calc_blocks.cc
  src/stdcost/dct_para_checks.cc
  src/stdcost/get_period_range.cc
  src/stdcost/hour_rate_block.cc
)
