# What `cmake --install` puts where: the program in bin/, its manual page in
# share/man/man1/, the user guide with its screenshots in share/doc/<name>/
# (the users' guide, not the developers' README with its build paths); the
# device emulator only with KELVORA_INSTALL_TOOLS. With KELVORA_RELEASE_PACKAGE
# every one of those names carries the release, so that programs of several
# releases install side by side (one Debian package per release).
include(GNUInstallDirs)

# The release the program carries; mkimage's sample when none is configured.
if(KELVORA_IMAGE_NAME)
  set(KELVORA_RELEASE_NAME "${KELVORA_IMAGE_NAME}")
else()
  set(KELVORA_RELEASE_NAME "KV-SAMPLE")
endif()
# For tools/package.sh, which names the Windows zip after it.
file(WRITE ${PROJECT_BINARY_DIR}/release-name.txt "${KELVORA_RELEASE_NAME}\n")

if(KELVORA_RELEASE_PACKAGE)
  # A Debian package name: lower case letters, digits and + - . only.
  string(TOLOWER "${KELVORA_RELEASE_NAME}" _release_slug)
  string(REGEX REPLACE "[^a-z0-9.+-]+" "-" _release_slug "${_release_slug}")
  set(KELVORA_INSTALLED_NAME "kelvora-update-${_release_slug}")
  set_target_properties(kelvora-update PROPERTIES OUTPUT_NAME ${KELVORA_INSTALLED_NAME})
else()
  set(KELVORA_INSTALLED_NAME "kelvora-update")
endif()
set(KELVORA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KELVORA_INSTALLED_NAME})
set(KELVORA_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)

find_program(KELVORA_GZIP gzip)

# kelvora_install_manual_page(<page.1> <installed name>): installs the page,
# compressed when gzip is there (reproducibly: -n keeps no name or time).
function(kelvora_install_manual_page page name)
  set(_page ${PROJECT_BINARY_DIR}/man/${name}.1)
  if(NOT "${page}" STREQUAL "${_page}")
    configure_file(${page} ${_page} COPYONLY)
  endif()
  if(KELVORA_GZIP)
    execute_process(COMMAND ${KELVORA_GZIP} -9n -c ${_page} OUTPUT_FILE ${_page}.gz RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "gzip could not compress the manual page ${_page}: ${_rc}")
    endif()
    set(_page ${_page}.gz)
  endif()
  install(FILES ${_page} DESTINATION ${KELVORA_MAN1_DIR})
endfunction()

# The program's page under the installed name: the title, the NAME line and
# the name in the examples follow it, the footer names the version.
set(_page_source ${PROJECT_SOURCE_DIR}/docs/kelvora-update.1)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_page_source})
file(READ ${_page_source} _page)
string(TOUPPER "${KELVORA_INSTALLED_NAME}" _title)
string(REPLACE "-" "\\-" _title "${_title}")
string(REPLACE "-" "\\-" _roff_name "${KELVORA_INSTALLED_NAME}")
foreach(_pair
        ".TH KELVORA\\-UPDATE 1 |.TH ${_title} 1 "
        "\"kelvora\\-update\" \"User Commands\"|\"kelvora\\-update ${PROJECT_VERSION}\" \"User Commands\""
        ".ds Nm kelvora\\-update\n|.ds Nm ${_roff_name}\n"
        "\nkelvora\\-update \\- |\n${_roff_name} \\- ")
  string(FIND "${_pair}" "|" _bar)
  string(SUBSTRING "${_pair}" 0 ${_bar} _from)
  math(EXPR _bar "${_bar} + 1")
  string(SUBSTRING "${_pair}" ${_bar} -1 _to)
  string(FIND "${_page}" "${_from}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "docs/kelvora-update.1 no longer holds '${_from}', which the install renames; "
                        "keep it or change cmake/Install.cmake with it.")
  endif()
  string(REPLACE "${_from}" "${_to}" _page "${_page}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/man/${KELVORA_INSTALLED_NAME}.1 "${_page}")

install(TARGETS kelvora-update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
kelvora_install_manual_page(${PROJECT_BINARY_DIR}/man/${KELVORA_INSTALLED_NAME}.1 ${KELVORA_INSTALLED_NAME})
# The screenshots stand beside the guide, as in docs/, so that its links work.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${KELVORA_DOC_DIR})
file(GLOB _screenshots ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${_screenshots} DESTINATION ${KELVORA_DOC_DIR})

if(KELVORA_INSTALL_TOOLS)
  install(TARGETS kelvora-loader-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  kelvora_install_manual_page(${PROJECT_SOURCE_DIR}/docs/kelvora-loader-sim.1 kelvora-loader-sim)
endif()
