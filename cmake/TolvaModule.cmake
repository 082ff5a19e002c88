# One static library per folder under Sources/, with its tests in Tests/<Module>Tests/.
# Sources are globbed so that a new file needs no edit here.
#
# A module's files may sit in folders below its own (one a feature or a source); everything below
# Sources/<Module>/ is globbed. Headers are included by their path, "Module/Folder/Header.h", and
# each module's headers are reachable only from the modules that depend on it (and from its tests):
# the module gets an include folder of its own in the build tree, holding a folder named after the
# module with a link to each entry of its source folder, and that folder is on the include path of
# the module and of whatever links it. Including a header of a module that is not a dependency fails
# the build. Sources/<Module>/Internal/ is left out of those links: the headers there are reachable
# from the module itself and its tests only.
#
#   tolva_module(<Module> [PUBLIC_DEPENDS <modules and libraries>] [DEPENDS <modules and libraries>]
#                [TEST_DEPENDS <libraries>] [PROGRAM <name>] [QML_URI <uri>] [NO_UNITY])
#
# PUBLIC_DEPENDS: what the module's public headers (those outside Internal/) include; whatever
# links the module sees them too. DEPENDS: what only its sources and Internal/ headers include,
# linked privately, so a module that uses this one cannot lean on them and must declare its own.
# The module's tests see both lists, as the module does.
#
# PROGRAM: the folder's main.cpp is left out of the library and built into the program <name>,
# which links the module and, like the module's own sources, reaches its Internal/ headers. The
# module's tests then find the built program at TOLVA_PROGRAM_PATH.
#
# QML_URI: the module also holds Qt Quick views (*.qml anywhere below Sources/<Module>/), bundled into the library
# as the QML module of that URI (resources only, nothing loose at run time). Executables that load
# the views link <Module>plugin and name the plugin with Q_IMPORT_QML_PLUGIN(<URI>Plugin); the
# module's tests link it already.
#
# NO_UNITY: the module and its tests are compiled a file at a time even in a unity build.
# Unity builds (TOLVA_UNITY_BUILD): a target's sources are compiled TOLVA_UNITY_BATCH_SIZE at a time
# as one file each, so that the standard, JSON and GoogleTest headers that nearly every file includes
# are parsed once a batch rather than once a file; most of a cold build is that parsing. Files are
# batched in the order of their paths, so a file's neighbours are those of its folder. In a batch,
# the helpers of one file's anonymous namespace are seen by the next: give file-local helpers names
# that say what they do, or put shared ones in one header.
function(tolva_unity_build target no_unity)
  if(TOLVA_UNITY_BUILD AND NOT no_unity)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVA_UNITY_BATCH_SIZE})
    # In a batch every source is an included file, so GCC takes a class of one source whose members
    # have that source's file-local types for a header's class that leaks them.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Precompiled headers (TOLVA_PRECOMPILED_HEADERS): what nearly every source includes is parsed once
# rather than once a unity batch. The test programs reuse one made with TestSupport (the standard
# headers, JSON and GoogleTest's); the window's module and its tests make their own with Qt's
# headers, as their compile flags differ. The modules below the window have none: their batches
# are few and loading a header of that size costs about what parsing it does. The headers are
# included ahead of every source: a source must still include what it uses, which a build with
# TOLVA_PRECOMPILED_HEADERS=OFF checks.
set(TOLVA_STANDARD_HEADERS <algorithm> <filesystem> <functional> <map> <memory> <optional> <set> <string>
    <string_view> <vector> <nlohmann/json.hpp>)
set(TOLVA_QT_HEADERS <QObject> <QPointer> <QString> <QUrl> <QVariant> <QQmlEngine> <QQuickItem>
    <QtQml/qqmlregistration.h>)

function(tolva_precompiled_headers target)
  if(TOLVA_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

function(tolva_reuse_precompiled_headers target from)
  if(TOLVA_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# Test code under the sanitizers (TOLVA_SANITIZE): compiled without optimisation. The sanitizers'
# checks are the same at -O0, the libraries under test keep -O1, and an optimised test program
# costs twice the compile time for no finding of its own.
function(tolva_test_code target)
  if(TOLVA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The window's tests carry the label "window" and build with the target window-tests: the debug
# pass of `./dev test` builds and runs only those, as the instrumented pass runs every other test
# (and the window's would double its time).
function(tolva_window_test target)
  if(NOT TARGET window-tests)
    add_custom_target(window-tests)
  endif()
  add_dependencies(window-tests ${target})
endfunction()

# Sets include_root (what depending modules see) and internal_root (the whole module folder, for the
# module and its tests) in the caller's scope.
function(tolva_module_include_roots name folder)
  set(include_root "${CMAKE_BINARY_DIR}/include/${name}")
  set(public_folder "${include_root}/${name}")
  # Earlier build trees held one link to the whole folder here.
  if(IS_SYMLINK "${public_folder}")
    file(REMOVE "${public_folder}")
  endif()
  file(MAKE_DIRECTORY "${public_folder}")
  # Only links live here (file(REMOVE) takes a link away, never what it points at), rebuilt on each
  # configure so that a renamed entry leaves no stale link.
  file(GLOB stale_links "${public_folder}/*")
  if(stale_links)
    file(REMOVE ${stale_links})
  endif()
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
  list(REMOVE_ITEM entries Internal)
  foreach(entry IN LISTS entries)
    file(CREATE_LINK "${folder}/${entry}" "${public_folder}/${entry}" SYMBOLIC)
  endforeach()
  set(internal_root "${CMAKE_BINARY_DIR}/include-internal/${name}")
  file(MAKE_DIRECTORY "${internal_root}")
  file(CREATE_LINK "${folder}" "${internal_root}/${name}" SYMBOLIC)
  set(include_root "${include_root}" PARENT_SCOPE)
  set(internal_root "${internal_root}" PARENT_SCOPE)
endfunction()

function(tolva_module name)
  cmake_parse_arguments(ARG "NO_UNITY" "PROGRAM;QML_URI" "PUBLIC_DEPENDS;DEPENDS;TEST_DEPENDS" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/Sources/${name}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(ARG_PROGRAM)
    list(REMOVE_ITEM sources "${folder}/main.cpp")
  endif()
  tolva_module_include_roots(${name} "${folder}")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${include_root}" PRIVATE "${internal_root}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE ${ARG_DEPENDS})
    tolva_unity_build(${name} "${ARG_NO_UNITY}")
    if(ARG_QML_URI)
      tolva_precompiled_headers(${name} ${TOLVA_STANDARD_HEADERS} ${TOLVA_QT_HEADERS})
    endif()
  else()
    # A module whose sources have not been written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${include_root}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPENDS} ${ARG_DEPENDS})
  endif()
  if(ARG_QML_URI)
    tolva_qml_module(${name} ${ARG_QML_URI} "${folder}")
    list(APPEND ARG_TEST_DEPENDS ${name}plugin)
  endif()

  if(ARG_PROGRAM)
    add_executable(${ARG_PROGRAM} "${folder}/main.cpp")
    target_include_directories(${ARG_PROGRAM} PRIVATE "${internal_root}")
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${name} ${ARG_DEPENDS})
  endif()

  set(test_dir "${PROJECT_SOURCE_DIR}/Tests/${name}Tests")
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${test_dir}/*.cpp")
  if(TOLVA_BUILD_TESTS AND test_sources)
    add_executable(${name}Tests ${test_sources})
    tolva_unity_build(${name}Tests "${ARG_NO_UNITY}")
    tolva_test_code(${name}Tests)
    # Qt's targets make the programs that link them position independent, which a header
    # precompiled without Qt does not fit.
    set(window_dependencies ${ARG_DEPENDS})
    list(FILTER window_dependencies INCLUDE REGEX "^(Qt6::|AppUI)")
    if(ARG_QML_URI)
      tolva_precompiled_headers(${name}Tests ${TOLVA_STANDARD_HEADERS} ${TOLVA_QT_HEADERS} <gtest/gtest.h>
                                <gmock/gmock.h>)
    elseif(NOT window_dependencies)
      tolva_reuse_precompiled_headers(${name}Tests TestSupport)
    endif()
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Tests" "${internal_root}")
    target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_DEPENDS} TestSupport ${ARG_TEST_DEPENDS}
                          GTest::gtest GTest::gmock)
    target_compile_definitions(${name}Tests PRIVATE
      TOLVA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/Tests/Fixtures")
    if(ARG_PROGRAM)
      target_compile_definitions(${name}Tests PRIVATE TOLVA_PROGRAM_PATH="$<TARGET_FILE:${ARG_PROGRAM}>")
      add_dependencies(${name}Tests ${ARG_PROGRAM})
    endif()
    set(test_environment "LANG=en_US.UTF-8;TZ=America/New_York")
    set(test_labels "")
    if(ARG_QML_URI OR window_dependencies)
      tolva_window_test(${name}Tests)
      set(test_labels LABELS window)
    endif()
    if(ARG_QML_URI)
      # Test doubles of QML-facing objects are QObjects of their own.
      set_target_properties(${name}Tests PROPERTIES AUTOMOC ON)
      # No display in CI: views render offscreen with the software backend.
      string(APPEND test_environment ";QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QML_DISABLE_DISK_CACHE=1")
    endif()
    tolva_discover_tests(${name}Tests "${test_environment}" ${test_labels})
  endif()
endfunction()

# tolva_discover_tests(<target> <environment list> [LABELS <label>]): registers each GoogleTest case
# of <target> as a test, run with the given environment. The discovery flattens a list-valued
# property into its pairs (so only the first variable would reach the tests), so the environment
# is set by a script of its own that ctest includes after the discovered tests. A parameterised
# case is named by its index: a value without a printer of its own would name it by its bytes,
# pointers among them, so that no two runs would list the same tests.
function(tolva_discover_tests target environment)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_LIST ${target}_TESTS
                       PROPERTIES ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT "if(${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The QML side of a module: moc for its QObject headers, its *.qml files as resources under
# qrc:/qt/qml/<URI>/ (named by file name), the files under Resources/ beside them (named by their
# path below Resources/, e.g. qrc:/qt/qml/<URI>/ToolIcons/codex.png), and the static plugin that
# registers its types. QML is compiled when loaded rather than ahead of time, which keeps the build
# short; every file is loaded by a test, so an error still fails CI.
function(tolva_qml_module name uri module_dir)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Headers too, so that moc sees the QObject classes that have no source file of their own.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${module_dir}/*.h")
  target_sources(${name} PRIVATE ${headers})
  # The generated type registrations include the module's headers by file name.
  set(header_dirs "")
  foreach(header IN LISTS headers)
    get_filename_component(header_dir "${header}" DIRECTORY)
    list(APPEND header_dirs "${header_dir}")
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${name} PRIVATE ${header_dirs})
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS "${module_dir}/*.qml")
  foreach(qml_file IN LISTS qml_files)
    get_filename_component(alias "${qml_file}" NAME)
    set_source_files_properties("${qml_file}" PROPERTIES QT_RESOURCE_ALIAS "${alias}")
  endforeach()
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS "${module_dir}/Resources/*")
  foreach(resource_file IN LISTS resource_files)
    file(RELATIVE_PATH alias "${module_dir}/Resources" "${resource_file}")
    set_source_files_properties("${resource_file}" PROPERTIES QT_RESOURCE_ALIAS "${alias}")
  endforeach()
  qt_add_qml_module(${name}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml_files}
    RESOURCES ${resource_files}
    NO_CACHEGEN
    NO_LINT)
endfunction()
