# The SDK that `cmake --install <build> --component sdk` puts under a prefix:
# the public headers vk_api.h and r4_api.h, the shared library libvelkorlock
# with the lock command API and the device-access core (and, inside it, the
# transports, the platform seam and the simulated locks), a CMake package
# (find_package(VelkorLock): VelkorLock::lockapi, VelkorLock::core) and a
# pkg-config file (velkorlock).
#
# One shared library rather than the layers' static ones: a program gets one
# handle table and one set of device objects however it links, and needs
# nothing of OpenSSL, libtommath, libudev or the C++ runtime on its own link
# line. Only the C interface is exported (velkorlock.map).
include(CMakePackageConfigHelpers)

add_library(velkorlock SHARED $<TARGET_OBJECTS:velkor_lockapi> $<TARGET_OBJECTS:velkor_core>)
target_link_libraries(velkorlock PRIVATE
    velkor_comm velkor_platform PkgConfig::TOMMATH OpenSSL::Crypto Threads::Threads)
target_link_options(velkorlock PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/velkorlock.map")
set_target_properties(velkorlock PROPERTIES
    LINKER_LANGUAGE CXX
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/velkorlock.map)
target_include_directories(velkorlock INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/velkor>)
# In the tree, what links the library sees the lock API's header (and the status
# codes it includes), not the core's: the window's layers stand on vk_api.h alone.
target_include_directories(velkorlock INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/lockapi/include>)
target_link_libraries(velkorlock INTERFACE $<BUILD_INTERFACE:velkor_base>)

# The two names the SDK promises, both standing on the one library.
add_library(velkorlock_lockapi INTERFACE)
add_library(velkorlock_core INTERFACE)
foreach(api lockapi core)
    target_link_libraries(velkorlock_${api} INTERFACE velkorlock)
    set_target_properties(velkorlock_${api} PROPERTIES EXPORT_NAME ${api})
endforeach()

set(VELKOR_SDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelkorLock)
install(TARGETS velkorlock velkorlock_lockapi velkorlock_core EXPORT VelkorLockTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT sdk)
install(FILES ${PROJECT_SOURCE_DIR}/lockapi/include/lockapi/vk_api.h ${VELKOR_VK_STATUS_H}
    ${PROJECT_SOURCE_DIR}/core/include/core/r4_api.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkor COMPONENT sdk)
install(EXPORT VelkorLockTargets NAMESPACE VelkorLock:: DESTINATION ${VELKOR_SDK_CMAKE_DIR} COMPONENT sdk)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelkorLockConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/VelkorLockConfig.cmake INSTALL_DESTINATION ${VELKOR_SDK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelkorLockConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VelkorLockConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/VelkorLockConfigVersion.cmake
    DESTINATION ${VELKOR_SDK_CMAKE_DIR} COMPONENT sdk)

# The .pc file finds its prefix from where it lies, so the SDK can be
# installed under any prefix (cmake --install --prefix) and moved.
file(RELATIVE_PATH VELKOR_PC_PREFIX_FROM_PCDIR
    /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VELKOR_PC_PREFIX_FROM_PCDIR "${VELKOR_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velkorlock.pc.in ${CMAKE_CURRENT_BINARY_DIR}/velkorlock.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velkorlock.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)

# velkor-lockapi(3): the lock API's man page, made from the doc comments of
# vk_api.h at build time, so that it says what the header says.
find_program(VELKOR_AWK NAMES awk mawk gawk)
if(NOT VELKOR_AWK)
    message(FATAL_ERROR "awk is needed to make the lock API's man page")
endif()
# The header, the generator and the page, also for the test that checks the page.
set(VELKOR_LOCKAPI_HEADER ${PROJECT_SOURCE_DIR}/lockapi/include/lockapi/vk_api.h CACHE INTERNAL "")
set(VELKOR_MAN_PAGE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/header_man_page.awk CACHE INTERNAL "")
set(VELKOR_LOCKAPI_MAN_PAGE ${CMAKE_BINARY_DIR}/man/velkor-lockapi.3 CACHE INTERNAL "")
set(VELKOR_SDK_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/doc/libvelkorlock-dev/examples)
set(lockapi_man_page_compressed ${CMAKE_BINARY_DIR}/man/man3/velkor-lockapi.3)
add_custom_command(OUTPUT ${VELKOR_LOCKAPI_MAN_PAGE} ${lockapi_man_page_compressed}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/man3
    COMMAND ${VELKOR_AWK} -v output=${VELKOR_LOCKAPI_MAN_PAGE} -v page=velkor-lockapi
        -v "version=libvelkorlock ${PROJECT_VERSION}" -v "summary=Velkor lock command API"
        -v include=vk_api.h -v pkg=velkorlock -v "cmake_package=VelkorLock ${PROJECT_VERSION_MAJOR}"
        -v cmake_target=VelkorLock::lockapi -v examples=${CMAKE_INSTALL_PREFIX}/${VELKOR_SDK_EXAMPLES_DIR}
        -v "see_also=velkor-cli(1), velkor-sim(1)"
        -f ${VELKOR_MAN_PAGE_GENERATOR} ${VELKOR_LOCKAPI_HEADER}
    COMMAND ${CMAKE_COMMAND} -E copy ${VELKOR_LOCKAPI_MAN_PAGE} ${lockapi_man_page_compressed}
    COMMAND gzip -9nf ${lockapi_man_page_compressed}
    DEPENDS ${VELKOR_LOCKAPI_HEADER} ${VELKOR_MAN_PAGE_GENERATOR}
    COMMENT "Man page of the lock API"
    VERBATIM)
add_custom_target(velkor_lockapi_man_page ALL DEPENDS ${VELKOR_LOCKAPI_MAN_PAGE} ${lockapi_man_page_compressed}.gz)
install(FILES ${lockapi_man_page_compressed}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT sdk)

# The example program, as its users build it from the installed SDK.
install(FILES ${PROJECT_SOURCE_DIR}/lockapi/examples/lock_example.c ${PROJECT_SOURCE_DIR}/lockapi/examples/CMakeLists.txt
    ${PROJECT_SOURCE_DIR}/lockapi/examples/README.md
    DESTINATION ${VELKOR_SDK_EXAMPLES_DIR} COMPONENT sdk)
