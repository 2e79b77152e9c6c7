# Compile options shared by every target of the project.
add_library(ostrel_options INTERFACE)
target_compile_features(ostrel_options INTERFACE cxx_std_20)
target_compile_options(ostrel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(OSTREL_WERROR)
  target_compile_options(ostrel_options INTERFACE -Werror)
endif()
# Full debug information (variables and types) is a third of the compile time of an optimised
# build. CI asks for line tables only: the same code, the same warnings, backtraces with file and
# line. Placed after the build type's -g, so it wins.
if(OSTREL_LINE_DEBUG_INFO)
  target_compile_options(ostrel_options INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()
# `make sanitize`: every finding ends the program with a report, so a test that meets one fails.
if(OSTREL_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(ostrel_options INTERFACE ${sanitizers})
  target_link_options(ostrel_options INTERFACE ${sanitizers})
endif()
# Includes are rooted at the repository: #include "OstrelKit/store/AppDatabase.h"
target_include_directories(ostrel_options INTERFACE "${PROJECT_SOURCE_DIR}")
