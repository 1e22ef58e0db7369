# platform_add_module_resources(<target> NAME <module name> [BASE <dir>] FILES <files>...)
#
# Compiles a module's strings.txt and bitmap<id>.* files into <target> as Qt
# resources under ":/plexa/<module name>/", where platform::ModuleResources
# looks for them. <module name> is the module's file name without ".so"
# (a plug-in's target name; "Plexa" for the editor, "tool" for the tool
# library). The files keep their names; BASE (default: the current source
# directory) is cut from their paths.
function(platform_add_module_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;BASE" "FILES")
  if(NOT arg_NAME OR NOT arg_FILES)
    message(FATAL_ERROR "platform_add_module_resources: NAME and FILES are required")
  endif()
  if(NOT arg_BASE)
    set(arg_BASE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  string(MAKE_C_IDENTIFIER "plexa_module_${arg_NAME}" resource_name)
  qt_add_resources(${target} ${resource_name}
    PREFIX "/plexa/${arg_NAME}"
    BASE ${arg_BASE}
    FILES ${arg_FILES})
endfunction()
