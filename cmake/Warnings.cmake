# Warnings for the project's own targets; third-party headers are system
# includes and stay quiet.
set(OZ_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(OZ_WERROR)
  list(APPEND OZ_WARNINGS -Werror)
endif()

function(oz_warnings target)
  target_compile_options(${target} PRIVATE ${OZ_WARNINGS})
endfunction()

# oz_library(name SOURCES ... DEPS ...): one static library per folder of src/.
function(oz_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  oz_warnings(${name})
endfunction()
