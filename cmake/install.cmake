# `cmake --install`: the program, the libraries, the suite's plug-in with its registry
# file and translations, the public headers, a CMake package and a pkg-config file. The
# installed tree is relocatable: run paths are $ORIGIN-relative, the registry file,
# plug-in and translations are found from the runtime library's own folder, and the
# package files compute the prefix from where they are.
include(CMakePackageConfigHelpers)

set(R7M_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${R7M_PRIVATE_DIR})
set(R7M_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/R7MStdCostPublic)

set_target_properties(r7m_runtime PROPERTIES EXPORT_NAME runtime)
install(TARGETS R7MStdCostPublic r7m_runtime EXPORT R7MStdCostPublicTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${R7M_INSTALL_INCLUDE_DIR})
install(TARGETS r7m_suite_setup LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(TARGETS r7m_suite r7m_sqlite_extension LIBRARY DESTINATION ${R7M_INSTALL_PRIVATE_DIR})
install(TARGETS stdcost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${R7M_PRIVATE_OUTPUT_DIR}/components.reg DESTINATION ${R7M_INSTALL_PRIVATE_DIR})
file(GLOB R7M_INSTALLED_CATALOGUES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/suite/resources/*.po)
install(FILES ${R7M_INSTALLED_CATALOGUES} DESTINATION ${R7M_INSTALL_PRIVATE_DIR}/resources)

# Public headers: those of include/ and every header of the source tree they reach, in
# the same relative places (so their own #include "runtime/..." lines resolve).
install(CODE "
  set(R7M_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(R7M_HEADER_DEST \"\${CMAKE_INSTALL_PREFIX}/${R7M_INSTALL_INCLUDE_DIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_headers.cmake\")
")

install(EXPORT R7MStdCostPublicTargets NAMESPACE R7MStdCostPublic::
        DESTINATION ${R7M_INSTALL_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/R7MStdCostPublicConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/R7MStdCostPublicConfig.cmake
                              INSTALL_DESTINATION ${R7M_INSTALL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/R7MStdCostPublicConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/R7MStdCostPublicConfig.cmake
              ${CMAKE_BINARY_DIR}/R7MStdCostPublicConfigVersion.cmake
        DESTINATION ${R7M_INSTALL_CMAKE_DIR})

# pkg-config: the prefix is worked out from the .pc file's own folder.
file(RELATIVE_PATH R7M_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" R7M_PC_TO_PREFIX "${R7M_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/R7MStdCostPublic.pc.in
               ${CMAKE_BINARY_DIR}/R7MStdCostPublic.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/R7MStdCostPublic.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
