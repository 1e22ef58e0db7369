# Calls add_tool_plugin(probe ...) on the files given as -DFILES=a,b,c; run
# with cmake -P. Only refusals can be seen here: an accepted plug-in goes on
# to need a project.
include(${CMAKE_CURRENT_LIST_DIR}/plugins.cmake)
string(REPLACE "," ";" files "${FILES}")
add_tool_plugin(probe ${files})
