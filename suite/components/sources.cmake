list(APPEND R7M_SUITE_SOURCES
  suite/components/plugin.cc
  suite/components/almanac.cc
  suite/components/bill_code_rule.cc
  suite/components/components.cc
  suite/components/dsn.cc
  suite/components/po_catalog.cc
  suite/components/report_cleanup.cc
  suite/components/res_loader.cc
  suite/components/security_info.cc
  suite/components/suite_db.cc
  suite/components/system_profile.cc)
