# SPDX-License-Identifier: MIT
# What another project needs to use the installed transport library:
#   find_package(Chronel) ... target_link_libraries(app PRIVATE Chronel::transport)
#   pkg-config --cflags --libs chronel-transport
include(CMakePackageConfigHelpers)
set(chronel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Chronel)

install(EXPORT ChronelTargets NAMESPACE Chronel:: DESTINATION ${chronel_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ChronelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ChronelConfig.cmake
  INSTALL_DESTINATION ${chronel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ChronelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ChronelConfig.cmake ${PROJECT_BINARY_DIR}/ChronelConfigVersion.cmake
  DESTINATION ${chronel_cmake_dir} COMPONENT development)

# pkg-config: paths relative to the file's own place, so a staged (DESTDIR)
# or moved install works as well as the real one.
file(RELATIVE_PATH chronel_pc_to_prefix
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/chronel-transport.pc.in
  ${PROJECT_BINARY_DIR}/chronel-transport.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/chronel-transport.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
