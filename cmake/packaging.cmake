# What an installed program needs beside its executables: data, desktop entry,
# icon, metainfo, man pages. The components: program (the programs and their
# files), runtime (the lock library), sdk (headers, CMake package, pkg-config
# file). The Debian packages are built from debian/ (scripts/package.sh), which
# splits the install among them and installs the udev rule.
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

install(FILES ${VELKOR_PACKAGING_DIR}/io.velkor.DevTool.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${VELKOR_PACKAGING_DIR}/velkor-devtool.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${VELKOR_PACKAGING_DIR}/io.velkor.DevTool.metainfo.xml ${VELKOR_PACKAGING_DIR}/io.velkor.Tools.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)

file(WRITE ${CMAKE_BINARY_DIR}/packaging/version "${PROJECT_VERSION}")
