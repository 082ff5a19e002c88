# One static library per folder under Sources/, with its tests in Tests/<Module>Tests/.
# Sources are globbed so that a new file needs no edit here.
function(tolva_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/${name}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A module whose sources have not been written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/Sources")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()

  set(test_dir "${PROJECT_SOURCE_DIR}/Tests/${name}Tests")
  file(GLOB test_sources CONFIGURE_DEPENDS "${test_dir}/*.cpp")
  if(TOLVA_BUILD_TESTS AND test_sources)
    add_executable(${name}Tests ${test_sources})
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Tests")
    target_link_libraries(${name}Tests PRIVATE ${name} TestSupport ${ARG_TEST_DEPENDS}
                          GTest::gtest GTest::gmock)
    target_compile_definitions(${name}Tests PRIVATE
      TOLVA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/Tests/Fixtures")
    gtest_discover_tests(${name}Tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "LANG=en_US.UTF-8;TZ=America/New_York")
  endif()
endfunction()
