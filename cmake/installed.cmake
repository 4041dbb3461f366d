# cmake -DMANIFEST=FILE -DPREFIX=DIR -DLIST=FILE -P cmake/installed.cmake:
# writes LIST, the files of MANIFEST (the install manifest that
# `cmake --install --prefix DIR` wrote, one absolute name a line) each
# relative to DIR, one a line. `make uninstall` removes the files of LIST
# under the PREFIX and DESTDIR it is given, so that the files it takes away
# are the ones the install rules put in place, not a second list of them.
foreach(variable MANIFEST PREFIX LIST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "installed.cmake: -D${variable}=... is missing")
  endif()
endforeach()
file(STRINGS "${MANIFEST}" files)
if(NOT files)
  message(FATAL_ERROR "installed.cmake: ${MANIFEST} names no file")
endif()
# A relative PREFIX is taken from the current directory, as `cmake --install`
# takes it.
cmake_path(ABSOLUTE_PATH PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
set(list "")
foreach(file IN LISTS files)
  cmake_path(NORMAL_PATH file)
  cmake_path(IS_PREFIX prefix "${file}" inside)
  # A file outside the prefix would be removed outside DESTDIR and PREFIX.
  if(NOT inside OR file STREQUAL prefix)
    message(FATAL_ERROR "installed.cmake: ${file} is not installed under ${prefix}")
  endif()
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE relative)
  string(APPEND list "${relative}\n")
endforeach()
file(WRITE "${LIST}.part" "${list}")
file(RENAME "${LIST}.part" "${LIST}")
