# What `cmake --install` puts where, and the Debian package that CPack builds from the same rules:
# laid out as Debian lays out a package, so that lintian finds nothing to say about it.
include(GNUInstallDirs)

# The Maintainer of the package and the signer of its changelog entry. Whoever publishes the package
# sets their own; Debian's tools take it from DEBFULLNAME and DEBEMAIL, and so does this default.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(korven_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(korven_default_maintainer "KORVEN developers <korven@example.invalid>")
endif()
set(KORVEN_PACKAGE_MAINTAINER "${korven_default_maintainer}"
    CACHE STRING "Name <address> of the Debian package's maintainer")

# The copyright file in Debian's machine-readable format, made from LICENSE: its copyright line and,
# as the text of the licence (MIT, which Debian calls Expat), everything after that line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE korven_license)
if(NOT korven_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(KORVEN_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" korven_license_text)
# In a field, every line starts with a blank and an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" korven_license_text "${korven_license_text}")
string(REPLACE "\n" "\n " korven_license_text " ${korven_license_text}")
set(KORVEN_LICENSE_TEXT "${korven_license_text}")
set(korven_staged ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${korven_staged}/copyright @ONLY)
set(KORVEN_MAINTAINER "${KORVEN_PACKAGE_MAINTAINER}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${korven_staged}/changelog @ONLY)

# Debian compresses the manual page, the changelog and every other document over 4 kB with
# gzip -9n: no file name and no time stamp inside, so every build gives the same bytes.
find_program(KORVEN_GZIP gzip REQUIRED)
set(korven_gzipped)
function(korven_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "\"$0\" -9n -c \"$1\" >\"$2\"" ${KORVEN_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(korven_gzipped ${korven_gzipped} ${output} PARENT_SCOPE)
endfunction()
# A document for share/doc/korven/, compressed when it is over 4 kB.
set(korven_docs)
function(korven_doc source)
  file(SIZE ${source} size)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(size GREATER 4096)
    get_filename_component(name ${source} NAME)
    korven_gzip(${source} ${korven_staged}/${name}.gz)
    set(source ${korven_staged}/${name}.gz)
  endif()
  set(korven_gzipped ${korven_gzipped} PARENT_SCOPE)
  set(korven_docs ${korven_docs} ${source} PARENT_SCOPE)
endfunction()

korven_gzip(${PROJECT_SOURCE_DIR}/doc/korven.1 ${korven_staged}/korven.1.gz)
korven_gzip(${korven_staged}/changelog ${korven_staged}/changelog.gz)
korven_doc(${korven_staged}/copyright)
# The bash completion, made from the program's own --help, which prints the option table.
add_custom_command(OUTPUT ${korven_staged}/korven.bash
                   COMMAND sh -c "sh \"$0\" \"$1\" >\"$2\"" ${PROJECT_SOURCE_DIR}/packaging/bash_completion.sh
                           $<TARGET_FILE:korven> ${korven_staged}/korven.bash
                   DEPENDS korven ${PROJECT_SOURCE_DIR}/packaging/bash_completion.sh VERBATIM)
add_custom_target(korven_packaging ALL DEPENDS ${korven_gzipped} ${korven_staged}/korven.bash)

install(TARGETS korven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian strips the .comment section too (the compiler's name and version, once per object).
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korven\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${korven_staged}/korven.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${korven_staged}/korven.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME korven)
install(FILES ${korven_staged}/changelog.gz ${korven_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/TELIX.USE ${PROJECT_SOURCE_DIR}/examples/KORVEN.PAY
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The installed README names the installed files by their paths, which are known only when installing.
install(CODE "
  set(korven_readme_template \"${PROJECT_SOURCE_DIR}/packaging/README.in\")
  set(korven_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(korven_mandir \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_readme.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVEN developers")
set(CPACK_PACKAGE_CONTACT "${KORVEN_PACKAGE_MAINTAINER}")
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
# Installed with DESTDIR under the real prefix, so that the README names the paths of the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# The package ships the program without its debugging symbols, as Debian's own packages do.
set(CPACK_STRIP_FILES ON)
# The program needs the C and C++ run-time libraries, and zlib for gzip'd logs. dpkg-shlibdeps (from
# dpkg-dev) reads the exact versions off the binary; without it the package names the libraries of Debian 12.
find_program(KORVEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  if(KORVEN_ZLIB)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", zlib1g (>= 1:1.2.0)")
  endif()
endif()
include(CPack)
