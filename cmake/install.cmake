# What `cmake --install` puts where, and the Debian package that CPack builds from the same rules.
include(GNUInstallDirs)

install(TARGETS korven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/korven.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/TELIX.USE ${PROJECT_SOURCE_DIR}/examples/KORVEN.PAY
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVEN developers")
set(CPACK_PACKAGE_CONTACT "KORVEN developers <korven@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call list, statistics and session split from a Telix usage log")
# The lines of the long description, each shorter than 80 characters as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "KORVEN reads the usage log that the Telix terminal program keeps (TELIX.USE)"
       "and writes plain-text reports: the call list, with each call's cost from a"
       "tariff file of your own, the statistics per system, and on request the log"
       "split into the sessions worth keeping and those removed.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package ships the program without its debugging symbols, as Debian's own packages do.
set(CPACK_STRIP_FILES ON)
# The program needs the C and C++ run-time libraries only. dpkg-shlibdeps (from dpkg-dev) reads the
# exact versions off the binary; without it the package names the libraries of Debian 12.
find_program(KORVEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()
include(CPack)
