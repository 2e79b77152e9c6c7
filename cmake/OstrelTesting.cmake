# Helpers that register test suites with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

# One GoogleTest executable per area of tests/OstrelKit, from the sources listed after the area:
#   ostrel_add_core_tests(store AppDatabaseSchemaTest.cpp RecordTest.cpp …)
function(ostrel_add_core_tests area)
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/${area}/" OUTPUT_VARIABLE sources)
  set(target "kit_${area}_tests")
  add_executable(${target} ${sources})
  set(libraries OstrelKit ostrel_test_support GTest::gmock GTest::gtest_main)
  target_link_libraries(${target} PRIVATE ${libraries})
  ostrel_share_precompiled_header(${target} core ${libraries})
  # One label per suite: gtest_discover_tests does not carry list-valued properties through intact.
  set(label core)
  if(area IN_LIST OSTREL_INTEGRATION_AREAS)
    set(label integration)
  endif()
  # A time zone west of UTC, so that any dependence on the local zone shows on machines running
  # in UTC. Suites that need a locale set it themselves.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${label} ENVIRONMENT TZ=America/New_York)
endfunction()

# Qt Test gives every program that links it the absolute source and build folders as definitions
# (QT_TESTCASE_SOURCEDIR, QT_TESTCASE_BUILDDIR), for QFINDTESTDATA, which no test uses. Absolute
# paths in the flags keep a clone in another folder from reusing the compiler cache (and through
# the shared precompiled header, every Qt test misses): they are left out.
function(ostrel_drop_qt_test_folders)
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
endfunction()

# One Qt Test executable per test file of tests/OstrelApp.
function(ostrel_add_app_test source)
  ostrel_drop_qt_test_folders()
  get_filename_component(name "${source}" NAME_WE)
  set(target "app_${name}")
  add_executable(${target} "${source}")
  target_link_libraries(${target} PRIVATE ostrel_app_test_support)
  # `make sanitize` builds the application's tests alone (and the program, which one of them runs).
  if(NOT TARGET ostrel_app_tests)
    add_custom_target(ostrel_app_tests)
    add_dependencies(ostrel_app_tests tessik)
  endif()
  add_dependencies(ostrel_app_tests ${target})
  ostrel_share_precompiled_header(${target} app ostrel_app_test_support)
  add_test(NAME ${target} COMMAND ${target})
  # The galleries only draw pictures for people to look at, and take a while: `ctest -LE gallery`
  # runs everything else.
  set(labels app)
  if(name MATCHES "GalleryTest$")
    list(APPEND labels gallery)
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_ANIMATIONS=0;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime")
endfunction()
