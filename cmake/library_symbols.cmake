# Versioned sonames and the symbols the shared libraries show.
#
# Each library gets VERSION/SOVERSION from the project: a caller links against
# libX.so.<major>, and an incompatible release moves the major number.
#
# A linker version script gives the libraries' own symbols (namespaces r7m, rt, suite and
# the C entry points R7M*) the version node R7MSTDCOST_<major> and makes every other
# symbol local: the copies of standard-library and fmt templates that the compiler
# emits into each library are this library's business, so a caller's (or another
# library's) instantiations neither bind to them nor interpose on them. The library's
# own C++ classes stay visible because the program and the tests use much of the
# runtime directly and exceptions (rt::ComError) cross library boundaries.
option(R7M_VERSION_SCRIPT "Give the shared libraries a linker version script" ON)

set(R7M_SYMBOLS_MAP ${CMAKE_BINARY_DIR}/r7m_symbols.map)
# In an extern "C++" block a quoted pattern is matched literally, so the special
# symbols' demangled names ("vtable for rt::Object") are written with "?" for a blank.
set(R7M_EXPORTED_CXX)
foreach(ns r7m rt suite)
  foreach(prefix "" "vtable?for?" "VTT?for?" "typeinfo?for?" "typeinfo?name?for?"
          "guard?variable?for?" "TLS?init?function?for?" "TLS?wrapper?function?for?")
    string(APPEND R7M_EXPORTED_CXX "      ${prefix}${ns}::*;\n")
  endforeach()
endforeach()
file(WRITE ${R7M_SYMBOLS_MAP} "R7MSTDCOST_${PROJECT_VERSION_MAJOR} {
  global:
    extern \"C++\" {
${R7M_EXPORTED_CXX}    };
    R7M*;
    sqlite3_*_init;
  local:
    *;
};
")

function(r7m_library_symbols target)
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                             SOVERSION ${PROJECT_VERSION_MAJOR})
  if(R7M_VERSION_SCRIPT AND NOT R7M_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${R7M_SYMBOLS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${R7M_SYMBOLS_MAP})
  endif()
endfunction()

foreach(lib r7m_runtime R7MStdCostPublic r7m_suite_setup)
  r7m_library_symbols(${lib})
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "${R7M_LIBRARY_RPATH}")
endforeach()
# The plug-in is opened by file name from the registry file, not linked against: no
# soname version, but the same symbol rules.
if(R7M_VERSION_SCRIPT AND NOT R7M_FUZZ)
  target_link_options(r7m_suite PRIVATE "LINKER:--version-script=${R7M_SYMBOLS_MAP}")
endif()
set_target_properties(stdcost PROPERTIES INSTALL_RPATH "${R7M_PROGRAM_RPATH}")
