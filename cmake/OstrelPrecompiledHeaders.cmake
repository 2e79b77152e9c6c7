# Precompiled headers: the heavy outside headers that at least half the sources of a group include,
# parsed once per group instead of once per source. Only outside headers go in, never the
# project's own, so that editing one of ours rebuilds only what includes it. Every source still
# includes what it uses: a build with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON must pass too.

set(OSTREL_PCH_STD
  <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set> <sstream>
  <stdexcept> <string> <string_view> <tuple> <unordered_map> <utility> <variant> <vector>)
set(OSTREL_PCH_KIT ${OSTREL_PCH_STD})
set(OSTREL_PCH_APP ${OSTREL_PCH_STD} <QPainter> <QWidget>)
set(OSTREL_PCH_CORE_TESTS ${OSTREL_PCH_STD}
  <atomic> <condition_variable> <filesystem> <mutex> <thread> <gtest/gtest.h>)
set(OSTREL_PCH_APP_TESTS ${OSTREL_PCH_STD}
  <condition_variable> <filesystem> <future> <mutex> <QSignalSpy> <QTest>)

# Run once every target exists (deferred to the end of the top folder): the libraries take their
# headers, the program's one source reuses the application library's, and the exceptions below.
function(ostrel_precompile_headers)
  target_precompile_headers(OstrelKit PRIVATE ${OSTREL_PCH_KIT})
  target_precompile_headers(OstrelApp PRIVATE ${OSTREL_PCH_APP})
  target_precompile_headers(tessik REUSE_FROM OstrelApp)
  if(TARGET kit_secrets_tests)
    # Also built with libsecret's flags, whose -pthread defines _REENTRANT.
    set_target_properties(kit_secrets_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
  if(OSTREL_BUILD_TESTS)
    ostrel_skip_precompiled_header("${PROJECT_SOURCE_DIR}/tests/OstrelKit"
      base/DecimalTest.cpp
      net/ITunesErrorTest.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL ostrel_precompile_headers)

# The test programs of a group (`core`, `app`) share one header. It is built by an object library
# of its own with the programs' compile flags (it links what they link, from the same folder),
# because a program that reuses another target's header waits until that target is complete:
# reusing a test program's would hold every other program of the group until that one is linked.
# GCC checks that the flags match; CMake passes -Winvalid-pch, so a program whose flags differ is
# reported (an error in CI) and has to be built with `ostrel_skip_precompiled_header`.
function(ostrel_share_precompiled_header target group)
  set(owner "ostrel_${group}_tests_pch")
  if(NOT TARGET ${owner})
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the ${group} test programs' precompiled header.\n")
    add_library(${owner} OBJECT "${source}")
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE ${ARGN})
    string(TOUPPER "${group}" name)
    target_precompile_headers(${owner} PRIVATE ${OSTREL_PCH_${name}_TESTS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # Each Qt test includes its own moc output, which leaves the generated moc source empty.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Sources built without the precompiled header, given relative to `directory`. GCC does not keep
# the `#pragma GCC diagnostic` settings of a precompiled header, and the standard library silences
# -Warray-bounds and -Wstringop-overflow in its string copies with one; with the header, GCC 12 at
# -O2 reports its known false positives in appends such as `std::string(n, c) + "…"`.
function(ostrel_skip_precompiled_header directory)
  list(TRANSFORM ARGN PREPEND "${directory}/" OUTPUT_VARIABLE sources)
  set_source_files_properties(${sources} DIRECTORY "${directory}"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
