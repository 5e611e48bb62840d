# `cpack -G DEB` from the build folder: one Debian package with the program, the
# libraries, the plug-in, translations, headers and package files, installed under /usr.
set(CPACK_PACKAGE_NAME r7mstdcost)
set(CPACK_PACKAGE_VENDOR "R7MStdCostPublic")
set(CPACK_PACKAGE_CONTACT "R7MStdCostPublic developers <stdcost@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "standard-cost operations of a manufacturing ERP back end: library and stdcost program")
set(CPACK_PACKAGE_DESCRIPTION
    "The standard-cost business library (libR7MStdCostPublic), its runtime, the suite's
component plug-in and translations, the stdcost command-line program, the headers, a
CMake package and a pkg-config file, and a loadable SQLite extension for opening
account sets in ordinary SQLite clients.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# dpkg-shlibdeps works out the dependencies on SQLite, unixODBC and the C++ runtime; the
# package's own libraries are found in its private folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lib ${R7M_PRIVATE_OUTPUT_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc, sqlite3")
include(CPack)
