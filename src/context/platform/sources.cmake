list(APPEND R7M_LIB_SOURCES
  src/context/platform/bill_code_rule.cc
  src/context/platform/component_server.cc
  src/context/platform/late_call.cc
  src/context/platform/object_context.cc
  src/context/platform/res_loader.cc
  src/context/platform/security_info.cc
  src/context/platform/shared_properties.cc
  src/context/platform/system_profile.cc
)
