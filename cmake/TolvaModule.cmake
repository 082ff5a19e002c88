# One static library per folder under Sources/, with its tests in Tests/<Module>Tests/.
# Sources are globbed so that a new file needs no edit here.
#
# Headers are included as "Module/Header.h", and each module's headers are reachable only from the
# modules that depend on it (and from its tests): the module gets an include folder of its own in
# the build tree, holding nothing but a link named after the module to its source folder, and that
# folder is on the include path of the module and of whatever links it. Including a header of a
# module that is not a dependency fails the build.
#
#   tolva_module(<Module> DEPENDS <modules and libraries> [TEST_DEPENDS <libraries>] [PROGRAM <name>])
#
# PROGRAM: the folder's main.cpp is left out of the library and built into the program <name>,
# which links the module. The module's tests then find the built program at TOLVA_PROGRAM_PATH.
function(tolva_module name)
  cmake_parse_arguments(ARG "" "PROGRAM" "DEPENDS;TEST_DEPENDS" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/Sources/${name}")
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(ARG_PROGRAM)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  endif()
  set(include_root "${CMAKE_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${include_root}")
  file(CREATE_LINK "${folder}" "${include_root}/${name}" SYMBOLIC)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${include_root}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A module whose sources have not been written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${include_root}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()

  if(ARG_PROGRAM)
    add_executable(${ARG_PROGRAM} "${folder}/main.cpp")
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${name})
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
    if(ARG_PROGRAM)
      target_compile_definitions(${name}Tests PRIVATE TOLVA_PROGRAM_PATH="$<TARGET_FILE:${ARG_PROGRAM}>")
      add_dependencies(${name}Tests ${ARG_PROGRAM})
    endif()
    gtest_discover_tests(${name}Tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "LANG=en_US.UTF-8;TZ=America/New_York")
  endif()
endfunction()
