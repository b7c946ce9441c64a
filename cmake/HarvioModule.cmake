# harvio_module(NAME [DEPS targets...])
# A module is the static library of one source folder: every .cpp file in the
# folder that calls it. A folder without sources yet gives an interface library.
function(harvio_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_compile_options(${name} PRIVATE ${HARVIO_WARNINGS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# harvio_gtest(NAME SOURCES files... DEPS targets...)
# One GoogleTest executable; each test runs with a scratch HOME and XDG folders
# so that no test can reach the real home folder, even one that forgets its own.
# Its tests carry the executable's name as their label (`ctest -L NAME`).
function(harvio_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${HARVIO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${name})
  file(MAKE_DIRECTORY ${scratch}/home ${scratch}/data ${scratch}/config)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Parameter values stay out of the test names: printed as raw bytes they
  # change at every discovery, and `ctest -R` or `--rerun-failed` could not
  # find the test again.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${name}
      ENVIRONMENT "HOME=${scratch}/home;XDG_DATA_HOME=${scratch}/data;XDG_CONFIG_HOME=${scratch}/config")
endfunction()
