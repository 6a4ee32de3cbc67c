# The hardening that Debian builds its packages with (dpkg-buildflags' hardening=+all): for every
# build the program, its tests and the fuzz targets, so that what is tested is what is shipped.
# -DKORVEN_HARDENING=OFF leaves it out, to measure what it costs.
option(KORVEN_HARDENING "Build with the hardening of Debian's packages" ON)
if(NOT KORVEN_HARDENING)
  return()
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
add_link_options(-Wl,-z,relro -Wl,-z,now)

# The C library's checked string and printf functions work only on optimised code (without
# optimisation glibc warns and, with -Werror, the build fails), and they would stand between the
# sanitizers and the calls that they watch. A -D_FORTIFY_SOURCE that the flags already give wins.
if(NOT KORVEN_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
