# What korven.exe carries for Windows (its manifest and version resource), and the zip that CPack
# builds: korven.exe, a README for Windows users, the manual page rendered as plain text and the
# licence, as text with CR LF (as Notepad and `type` show text), and the example files, unpacked
# straight into the folder chosen (C:\KORVEN holds korven.exe itself).
enable_language(RC)
set(korven_staged ${PROJECT_BINARY_DIR}/packaging)
set(KORVEN_FILE_VERSION ${PROJECT_VERSION}.0)
string(REPLACE "." "," KORVEN_RC_VERSION ${KORVEN_FILE_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/korven.manifest ${korven_staged}/korven.manifest @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/korven.rc.in ${korven_staged}/korven.rc @ONLY)
target_sources(korven PRIVATE ${korven_staged}/korven.rc)
set_property(SOURCE ${korven_staged}/korven.rc APPEND PROPERTY OBJECT_DEPENDS ${korven_staged}/korven.manifest)

# Text files for Windows, every line ending CR LF: this README, the licence and the manual page as plain
# ASCII text for a user without man (groff's ASCII device, without the overstrikes that make bold and
# underlined letters on a terminal).
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${korven_staged}/README.lf @ONLY)
foreach(document README LICENSE)
  set(korven_source ${PROJECT_SOURCE_DIR}/${document})
  if(document STREQUAL README)
    set(korven_source ${korven_staged}/README.lf)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${korven_source})
  execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${korven_source} -DOUT=${korven_staged}/${document}.txt
                          -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake COMMAND_ERROR_IS_FATAL ANY)
endforeach()
find_program(KORVEN_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${korven_staged}/MANUAL.txt
  COMMAND ${KORVEN_GROFF} -t -man -Tascii -P-cbou -rLL=78n ${PROJECT_SOURCE_DIR}/packaging/windows/plain_text.tmac
          ${PROJECT_SOURCE_DIR}/doc/korven.1 > ${korven_staged}/MANUAL.lf
  COMMAND ${CMAKE_COMMAND} -DIN=${korven_staged}/MANUAL.lf -DOUT=${korven_staged}/MANUAL.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/korven.1 ${PROJECT_SOURCE_DIR}/packaging/windows/plain_text.tmac
  VERBATIM)
add_custom_target(korven_manual_text ALL DEPENDS ${korven_staged}/MANUAL.txt)

install(TARGETS korven RUNTIME DESTINATION .)
install(FILES ${korven_staged}/README.txt ${korven_staged}/MANUAL.txt ${korven_staged}/LICENSE.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/TELIX.USE ${PROJECT_SOURCE_DIR}/examples/KORVEN.PAY DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVEN developers")
set(CPACK_PACKAGE_FILE_NAME korven-${PROJECT_VERSION}-windows-x86_64)
# No folder of its own: the zip's files go straight into the folder it is unpacked to.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Without its debugging symbols korven.exe is a tenth of its size.
set(CPACK_STRIP_FILES ON)
include(CPack)
