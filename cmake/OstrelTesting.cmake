# Helpers that register test suites with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

# One GoogleTest executable per area folder of tests/OstrelKit: every .cpp in it.
function(ostrel_add_core_tests area)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target "kit_${area}_tests")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE OstrelKit ostrel_test_support GTest::gmock GTest::gtest_main)
  set(labels core)
  if(area IN_LIST OSTREL_INTEGRATION_AREAS)
    list(APPEND labels integration)
  endif()
  # The suites set TZ and LANG themselves where a test needs them; the defaults here make the
  # locale-independence checks meaningful on machines running in UTC.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${target}_TESTS)
  # gtest_discover_tests (CMake 3.25) flattens list-valued PROPERTIES, which loses the second label
  # and environment entry; a script run after discovery sets both lists whole.
  set(properties_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${properties_script}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\"\n"
    "    ENVIRONMENT \"TZ=America/New_York;LANG=de_DE.UTF-8\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_script}")
endfunction()

# One Qt Test executable per test file of tests/OstrelApp.
function(ostrel_add_app_test source)
  get_filename_component(name "${source}" NAME_WE)
  set(target "app_${name}")
  add_executable(${target} "${source}")
  target_link_libraries(${target} PRIVATE OstrelApp Qt6::Test ostrel_test_support)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS app
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime")
endfunction()
