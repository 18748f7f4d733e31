# What an installed program needs beside its executables, and the Debian
# packages built from it with CPack (scripts/package.sh):
#   velkor-devtool     the programs, their data, udev rule, desktop entry, icon,
#                      metainfo, man pages, bash completion      (component program)
#   libvelkorlock1     the lock library                          (component runtime)
#   libvelkorlock-dev  headers, CMake package, pkg-config file   (component sdk)
set(VELKOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Programs installed outside the system's library directories find the lock
# library beside them (prefix/lib); under /usr the dynamic linker's own path
# serves, and Debian wants no run path there.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

# A man page made by help2man from a program's --help and --version (and the
# sections of an INCLUDE file), compressed as Debian installs man pages and
# installed with the program; without help2man the page is left out, with a note.
find_program(VELKOR_HELP2MAN help2man)
function(velkor_man_page target summary)
    cmake_parse_arguments(ARG "" "INCLUDE" "" ${ARGN})
    if(NOT VELKOR_HELP2MAN)
        message(STATUS "help2man not found: no man page for ${target} (apt-get install help2man)")
        return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    set(compressed ${page}.gz)
    set(include_options)
    if(ARG_INCLUDE)
        set(include_options --include ${ARG_INCLUDE})
    endif()
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${VELKOR_HELP2MAN} --no-info --no-discard-stderr --section 1 --name=${summary}
            ${include_options} --output=${page} $<TARGET_FILE:${target}>
        COMMAND gzip -9nf ${page}
        DEPENDS ${target} ${ARG_INCLUDE}
        COMMENT "Man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endfunction()

install(FILES ${VELKOR_PACKAGING_DIR}/70-velkor-locks.rules
    DESTINATION lib/udev/rules.d COMPONENT program)
install(FILES ${VELKOR_PACKAGING_DIR}/velkor-devtool.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${VELKOR_PACKAGING_DIR}/velkor-devtool.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${VELKOR_PACKAGING_DIR}/io.velkor.DevTool.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)

# Debian wants a copyright file and a compressed changelog in each package's
# documentation directory.
set(VELKOR_DEB_PACKAGES program:velkor-devtool runtime:libvelkorlock1 sdk:libvelkorlock-dev)
set(VELKOR_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${VELKOR_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${VELKOR_PACKAGING_DIR}/changelog > ${VELKOR_CHANGELOG}
    DEPENDS ${VELKOR_PACKAGING_DIR}/changelog)
add_custom_target(velkor_changelog ALL DEPENDS ${VELKOR_CHANGELOG})
foreach(entry IN LISTS VELKOR_DEB_PACKAGES)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 component)
    list(GET entry 1 package)
    install(FILES ${VELKOR_PACKAGING_DIR}/copyright ${VELKOR_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkor-devtool)
set(CPACK_PACKAGE_VENDOR "Velkor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velkor developer tools <devtools@velkor.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_COMPONENTS_ALL program runtime sdk)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# velkor-cli links the lock library of the runtime component, staged beside the
# program's: dpkg-shlibdeps finds it there (the dependency on libvelkorlock1
# comes from the component dependency below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../runtime${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME velkor-devtool)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "udev, qttranslations5-l10n, libqt5svg5")
set(CPACK_COMPONENT_PROGRAM_DEPENDS runtime)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "manage Velkor USB security locks
The Velkor developer tool lists the USB security locks that are plugged in,
shows their identity and PIN state, verifies and changes PINs, sets a lock's
PID, resets locks, edits the files on a lock and tests its key files.
.
velkor-cli does the same from the command line and provisions many locks at
once; velkor-sim manages simulated locks.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelkorlock1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library registers with the dynamic linker's cache by trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${VELKOR_PACKAGING_DIR}/libvelkorlock1/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Velkor lock library
The lock command API and device-access core through which programs talk to
Velkor USB security locks, real (hidraw) or simulated.")

set(CPACK_DEBIAN_SDK_PACKAGE_NAME libvelkorlock-dev)
set(CPACK_DEBIAN_SDK_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_SDK_PACKAGE_ARCHITECTURE amd64)
set(CPACK_COMPONENT_SDK_DEPENDS runtime)
set(CPACK_DEBIAN_SDK_DESCRIPTION
    "Velkor lock library: development files
Headers (vk_api.h, vk_status.h, r4_api.h), the CMake package VelkorLock and
the pkg-config file velkorlock for programs on the Velkor lock library.")

include(CPack)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/version "${PROJECT_VERSION}")
