# Precompiled headers: the heavy outside headers that at least half the sources of a group include,
# parsed once per group instead of once per source. Only outside headers go in, never the
# project's own, so that editing one of ours rebuilds only what includes it. Every source still
# includes what it uses: a build with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON must pass too.
# Included after every target exists; the groups' members are found by their names.

set(OSTREL_PCH_STD
  <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <set> <sstream>
  <stdexcept> <string> <string_view> <tuple> <unordered_map> <utility> <variant> <vector>)

# The core library.
target_precompile_headers(OstrelKit PRIVATE ${OSTREL_PCH_STD})

# The application library; the program's one source takes the same header, built once.
if(TARGET OstrelApp)
  target_precompile_headers(OstrelApp PRIVATE ${OSTREL_PCH_STD} <QPainter> <QWidget>)
  target_precompile_headers(tessik REUSE_FROM OstrelApp)
endif()

# One header for a group of test programs, built with the first program of the group and reused
# by the others, whose compile flags must be the same: GCC checks, and with -Winvalid-pch, which
# CMake passes, it says when it has to parse the header instead (an error in CI). A program with
# flags of its own is named after EXCLUDE and parses its headers itself.
function(ostrel_share_precompiled_header directory prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS;EXCLUDE")
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets INCLUDE REGEX "^${prefix}")
  set(owner "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR target IN_LIST arg_EXCLUDE)
      continue()
    endif()
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      set(owner ${target})
      target_precompile_headers(${target} PRIVATE ${arg_HEADERS})
    endif()
  endforeach()
endfunction()

# GCC does not keep the `#pragma GCC diagnostic` settings of a precompiled header, and the
# standard library silences -Warray-bounds and -Wstringop-overflow in its string copies with one.
# Built with the header, GCC 12 at -O2 then reports its known false positives in appends such as
# `std::string(n, c) + "…"`; the sources where it does are built without the header.
function(ostrel_skip_precompiled_header directory)
  list(TRANSFORM ARGN PREPEND "${directory}/" OUTPUT_VARIABLE sources)
  set_source_files_properties(${sources} DIRECTORY "${directory}"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

if(OSTREL_BUILD_TESTS)
  ostrel_skip_precompiled_header("${PROJECT_SOURCE_DIR}/tests/OstrelKit"
    base/DecimalTest.cpp
    net/ITunesErrorTest.cpp)
  # The Secret Service suite also takes libsecret's flags (-pthread defines _REENTRANT).
  ostrel_share_precompiled_header("${PROJECT_SOURCE_DIR}/tests/OstrelKit" kit_
    HEADERS ${OSTREL_PCH_STD} <atomic> <condition_variable> <filesystem> <mutex> <thread>
            <gtest/gtest.h>
    EXCLUDE kit_secrets_tests)
  ostrel_share_precompiled_header("${PROJECT_SOURCE_DIR}/tests/OstrelApp" app_
    HEADERS ${OSTREL_PCH_STD} <condition_variable> <filesystem> <future> <mutex>
            <QSignalSpy> <QTest>)
endif()
