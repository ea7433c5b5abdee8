# The package config of the installed libraries. `cmake --install <build>
# --prefix <dir>` puts
#   <dir>/lib/libfr_*.a                          the subsystem libraries
#   <dir>/include/facerec/<folder>/*.h           their headers (fr_install_library)
#   <dir>/lib/cmake/facerec/facerec-config.cmake and its version file
#   <dir>/lib/cmake/facerec/facerec-targets.cmake      facerec::platform ... facerec::app
#   <dir>/lib/cmake/facerec/facerec-qt-targets.cmake   facerec::platform_qt (component "qt")
#   <dir>/bin/facerec, facerec-convert, facerec-gui    the programs
# and find_package(facerec) then gives the imported targets with their
# dependencies. Tests, benchmarks and fuzz targets are not installed.
include(CMakePackageConfigHelpers)

install(EXPORT facerec-targets
  NAMESPACE facerec::
  DESTINATION ${FR_INSTALL_CMAKEDIR}
  FILE facerec-targets.cmake)
if(TARGET fr_platform_qt)
  install(EXPORT facerec-qt-targets
    NAMESPACE facerec::
    DESTINATION ${FR_INSTALL_CMAKEDIR}
    FILE facerec-qt-targets.cmake)
endif()

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/facerec-config.cmake.in
  ${PROJECT_BINARY_DIR}/facerec-config.cmake
  INSTALL_DESTINATION ${FR_INSTALL_CMAKEDIR})
# Releases before 1.0 promise nothing between minor versions.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/facerec-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/facerec-config.cmake
  ${PROJECT_BINARY_DIR}/facerec-config-version.cmake
  DESTINATION ${FR_INSTALL_CMAKEDIR})
