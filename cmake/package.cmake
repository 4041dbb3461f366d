# The version: project(VERSION) in CMakeLists.txt is its one place. The
# programs take it from the header made here (package_version.h in the build
# tree, which every target finds), the packages from the same project() line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
  ${CMAKE_BINARY_DIR}/generated/package_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# A release build (the installed programs, the Debian package) is the same
# bytes from whatever directory it is built in: the source and build paths
# the compiler writes into the objects are made relative.
add_compile_options(
  $<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>
  $<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)

# A release build for a Unix host is hardened as Debian builds its packages:
# fortified libc calls, a stack protector, and a read-only GOT bound at start.
if(NOT WIN32)
  add_compile_options(
    $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>
    $<$<CONFIG:Release>:-fstack-protector-strong>)
  add_link_options($<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)
endif()
