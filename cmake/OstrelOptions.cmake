# Compile options shared by every target of the project.
add_library(ostrel_options INTERFACE)
target_compile_features(ostrel_options INTERFACE cxx_std_20)
target_compile_options(ostrel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(OSTREL_WERROR)
  target_compile_options(ostrel_options INTERFACE -Werror)
endif()
# Includes are rooted at the repository: #include "OstrelKit/store/AppDatabase.h"
target_include_directories(ostrel_options INTERFACE "${PROJECT_SOURCE_DIR}")
