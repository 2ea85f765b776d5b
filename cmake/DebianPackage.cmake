# One Debian package per release (tools/package.sh): the program, its manual
# page and its documents under names that carry the release, so that packages
# of several releases install side by side; nothing is shared between them.
# Its dependencies come from the binary (dpkg-shlibdeps).
set(KELVORA_PACKAGE_MAINTAINER "kelvora-update developers <kelvora-update@kelvora.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(_package ${KELVORA_INSTALLED_NAME})

# Debian wants the copyright file and a changelog in the package's doc folder,
# the changelog compressed the way gzip -9n does it.
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${KELVORA_GZIP} -9n -c ${PROJECT_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz RESULT_VARIABLE _rc)
if(NOT KELVORA_GZIP OR NOT _rc EQUAL 0)
  message(FATAL_ERROR "The Debian package needs gzip to compress its changelog (apt-get install gzip).")
endif()
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
        DESTINATION ${KELVORA_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${_package})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# postinst makes /var/lib/kelvora-update (root:dialout, 2775), where every
# user of the dialout group shares one port-number file. It is left on
# removal: other releases' packages share it, and it holds the numbers.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
# The release's name stands at the end of a line, so that a long one keeps
# the other lines within what Debian allows.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "serial-line updater carrying firmware release ${KELVORA_RELEASE_NAME}
This program writes the firmware release compiled into it into the flash of
kelvora devices over a serial (RS-232) line, one device after the other.
A technician runs it as a window; scripts and remote shells run it in the
terminal, where its exit status tells how the update ended.
Its release: ${KELVORA_RELEASE_NAME}
.
The program, its manual page and its documents carry the release in their
names, so that the packages of several releases install side by side;
the option -version names the release a program carries.")
include(CPack)
