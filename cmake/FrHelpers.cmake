include(GNUInstallDirs)

# Where installed headers go: <prefix>/include/facerec/<folder>/<Header>.h, so
# that a consumer includes them exactly as the project does
# ("buffers/BfSimpleDataBuffer.h") with <prefix>/include/facerec on its path.
set(FR_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/facerec")
set(FR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/facerec")

# fr_install_library(<name> [EXPORT <set>])
#   Installs the library <name> of the current folder into the export set
#   (default facerec-targets) as facerec::<name without "fr_">, together with
#   the headers of that folder (*.h and the *.inc / *.def files they include;
#   not its tests/ nor the folders of other subsystems below it). The folder
#   that includes the helper describes the target with include directories
#   for the build tree and for the install tree (see fr_add_library).
#   The headers need C++20 (defaulted comparisons, concepts), so the target
#   requires it of everything that links it (the compile feature cxx_std_20,
#   exported with it): a consumer's own project need not set a standard.
function(fr_install_library name)
  cmake_parse_arguments(ARG "" "EXPORT" "" ${ARGN})
  if(NOT ARG_EXPORT)
    set(ARG_EXPORT facerec-targets)
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_compile_features(${name} INTERFACE cxx_std_20)
  else()
    target_compile_features(${name} PUBLIC cxx_std_20)
  endif()
  string(REGEX REPLACE "^fr_" "" export_name "${name}")
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
  add_library(facerec::${export_name} ALIAS ${name})
  install(TARGETS ${name} EXPORT ${ARG_EXPORT}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc
                    ${CMAKE_CURRENT_SOURCE_DIR}/*.def)
  if(headers)
    install(FILES ${headers} DESTINATION ${FR_INSTALL_INCLUDEDIR}/${folder})
  endif()
  set_property(GLOBAL APPEND PROPERTY FR_INSTALLED_LIBRARIES ${name})
endfunction()

# fr_add_library(<name> SOURCES ... DEPS ...)
#   One static library per subsystem; headers are included as "<folder>/<Header>.h"
#   from the repository root in the build tree and from <prefix>/include/facerec
#   once installed. The library and its headers are installed (fr_install_library).
function(fr_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${FR_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  fr_install_library(${name})
endfunction()

# fr_add_test(<name> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT seconds])
#   A GoogleTest executable registered with CTest. Label "concurrent" marks the
#   tests that CI also runs under ThreadSanitizer. Every case gets a timeout
#   (default 60 s [wall-clock seconds per case], generous even under the
#   sanitizers), so that a deadlock fails the run instead of hanging it; the
#   end-to-end runs of the programs ask for more.
function(fr_add_test name)
  if(NOT FR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    FR_SHARED_DIR="${FR_SHARED_DIR}"
    FR_TEST_TMP_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
  if("concurrent" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY FR_CONCURRENT_TESTS ${name})
  endif()
endfunction()

# fr_add_subsystem(<name> DEPS ...)
#   The library of one subsystem folder: every .cpp file directly in the folder.
#   Its tests live in tests/, where every *.cmake file is included, one per
#   family of tests, so that families can be added without touching each other.
function(fr_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    fr_add_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    # A subsystem still without sources is header-only for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
      $<INSTALL_INTERFACE:${FR_INSTALL_INCLUDEDIR}>)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    fr_install_library(${name})
  endif()
endfunction()

macro(fr_include_test_families)
  if(FR_BUILD_TESTS)
    file(GLOB _fr_families CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cmake)
    foreach(_fr_family ${_fr_families})
      include(${_fr_family})
    endforeach()
  endif()
endmacro()
