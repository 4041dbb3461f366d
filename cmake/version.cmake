# The version: project(VERSION) in CMakeLists.txt is its one place. The
# programs take it from the header made here (package_version.h in the build
# tree, which every target finds), the packages from the same project() line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
  ${CMAKE_BINARY_DIR}/generated/package_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
