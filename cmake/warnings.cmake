# One interface target carries the warning flags; every target of ours links it.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(PLEXA_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()
