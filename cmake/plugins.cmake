# add_tool_plugin(<name> <files>...)
#
# A tool plug-in: a MODULE named <name>.so (no "lib" prefix), loaded at run
# time and never linked against, written to lib/plexa/plugins/ of the build
# tree where the program looks for its plug-ins. Those defined under plugins/
# are installed (cmake/install.cmake); the test plug-ins elsewhere are not. It is built with hidden visibility, so
# it exports exactly what TOOL_PLUGIN_EXPORT marks (CreateTool, DeleteTool),
# links the tool library, and carries its own copy of the block allocator,
# reset once when the module is loaded.
#
# Among <files>, a strings.txt and bitmap<id>.bmp/.png/.xpm are the module's
# resources (string table, bitmap 1 the 16 x 15 palette button), compiled in
# under the module's name; they must sit in one folder. Every other file is
# a source. A plug-in without strings.txt or bitmap1 cannot show in the
# palette, so it is refused.
function(add_tool_plugin name)
  set(sources "")
  set(resources "")
  set(resource_dir "")
  set(has_strings FALSE)
  set(has_button FALSE)
  foreach(file IN LISTS ARGN)
    get_filename_component(file_name ${file} NAME)
    if(file_name STREQUAL "strings.txt" OR file_name MATCHES "^bitmap[0-9]+\\.(bmp|png|xpm)$")
      get_filename_component(dir ${file} ABSOLUTE)
      get_filename_component(dir ${dir} DIRECTORY)
      if(resource_dir AND NOT resource_dir STREQUAL dir)
        message(FATAL_ERROR "add_tool_plugin(${name}): resources must share one folder")
      endif()
      set(resource_dir ${dir})
      list(APPEND resources ${file})
      if(file_name STREQUAL "strings.txt")
        set(has_strings TRUE)
      elseif(file_name MATCHES "^bitmap1\\.")
        set(has_button TRUE)
      endif()
    else()
      list(APPEND sources ${file})
    endif()
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "add_tool_plugin(${name}): no sources")
  endif()
  if(NOT has_strings OR NOT has_button)
    message(FATAL_ERROR "add_tool_plugin(${name}): a tool needs a strings.txt and a "
                        "bitmap1.bmp, .png or .xpm (its palette button) among its files")
  endif()

  # The resource compiler's imported targets are visible per directory.
  find_package(Qt6 REQUIRED COMPONENTS Core)

  add_library(${name} MODULE ${sources} ${PROJECT_SOURCE_DIR}/tool/src/plugin_init.cpp)
  target_link_libraries(${name} PRIVATE tool support project_warnings)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PLEXA_PLUGIN_OUTPUT_DIR})
  platform_add_module_resources(${name} NAME ${name} BASE ${resource_dir} FILES ${resources})
endfunction()
