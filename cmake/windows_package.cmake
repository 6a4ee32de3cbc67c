# The Windows zip that CPack builds: korven.exe, the README and the licence as text with CR LF (as
# Notepad and `type` show text), and the example files, all in one folder to unpack anywhere.
set(korven_staged ${PROJECT_BINARY_DIR}/packaging)
foreach(document README.md LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${document})
  file(READ ${PROJECT_SOURCE_DIR}/${document} korven_text)
  string(REPLACE "\r\n" "\n" korven_text "${korven_text}")
  string(REPLACE "\n" "\r\n" korven_text "${korven_text}")
  get_filename_component(korven_name ${document} NAME_WE)
  file(WRITE ${korven_staged}/${korven_name}.txt "${korven_text}")
endforeach()

install(TARGETS korven RUNTIME DESTINATION .)
install(FILES ${korven_staged}/README.txt ${korven_staged}/LICENSE.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/TELIX.USE ${PROJECT_SOURCE_DIR}/examples/KORVEN.PAY DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KORVEN developers")
set(CPACK_PACKAGE_FILE_NAME korven-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Without its debugging symbols korven.exe is a tenth of its size.
set(CPACK_STRIP_FILES ON)
include(CPack)
