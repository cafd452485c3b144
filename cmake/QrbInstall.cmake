# cmake --install: the library, static and shared, its public headers (C++ and C), qrbtool
# and qrbtrace, a CMake package (find_package(qrb) gives qrb::qrb, static, and
# qrb::qrb_shared), qrb.pc for C++ and qrb-c.pc for C.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qrb qrb_shared
  EXPORT qrbTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qrb DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")
install(FILES ${QRB_GENERATED_INCLUDE_DIR}/qrb/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qrb)

set(QRB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qrb)
install(EXPORT qrbTargets NAMESPACE qrb:: DESTINATION ${QRB_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qrbConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qrbConfig.cmake INSTALL_DESTINATION ${QRB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qrbConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qrbConfig.cmake ${PROJECT_BINARY_DIR}/qrbConfigVersion.cmake
  DESTINATION ${QRB_CMAKE_DIR})

# pkg-config: the paths relative to the prefix the package lands in, so that it can move.
file(RELATIVE_PATH QRB_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QRB_PC_PREFIX_FROM_PCDIR "${QRB_PC_PREFIX_FROM_PCDIR}")
# qrb.pc for C++ (its Cflags carry -std=c++20), qrb-c.pc for C programs of qrb/qrb.h: no
# C++ flag, and for a static link the C++ runtime the library is written against.
configure_file(${CMAKE_CURRENT_LIST_DIR}/qrb.pc.in ${PROJECT_BINARY_DIR}/qrb.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qrb-c.pc.in ${PROJECT_BINARY_DIR}/qrb-c.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qrb.pc ${PROJECT_BINARY_DIR}/qrb-c.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET qrbtool)
  install(TARGETS qrbtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/qrbtool.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
endif()
if(TARGET qrbtrace)
  install(TARGETS qrbtrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
