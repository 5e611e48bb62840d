list(APPEND R7M_SUITE_SOURCES suite/components/components.cc)
