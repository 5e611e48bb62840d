list(APPEND R7M_RUNTIME_SOURCES lumo/lumo.cc)
