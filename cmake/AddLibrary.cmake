# kelvora_add_library(<name> [EXCLUDE_FROM_ALL] SOURCES <files...> [POSIX_SOURCES <files...>]
#                     [WIN32_SOURCES <files...>] [PUBLIC <targets...>] [PRIVATE <targets...>]):
# a static library of the project. Its users include its headers by their
# path from the project's root; it compiles with the project's warnings, and
# of the two systems' files only those of the system it is built for.
function(kelvora_add_library name)
  cmake_parse_arguments(L "EXCLUDE_FROM_ALL" "" "SOURCES;POSIX_SOURCES;WIN32_SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kelvora_add_library(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  set(_exclude "")
  if(L_EXCLUDE_FROM_ALL)
    set(_exclude EXCLUDE_FROM_ALL)
  endif()
  if(WIN32)
    set(_system_sources ${L_WIN32_SOURCES})
  else()
    set(_system_sources ${L_POSIX_SOURCES})
  endif()
  add_library(${name} STATIC ${_exclude} ${L_SOURCES} ${_system_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} kelvora_warnings)
endfunction()
