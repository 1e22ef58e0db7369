# Library names, run paths, install rules and the Debian package. Included
# from the top level once every folder is added, since it sets properties on
# targets of all of them.

# Our shared libraries carry the project's name and version, so they can sit
# beside other software's libraries of the same short name. The ABI changes
# with every release before 1.0, so the soname holds major and minor.
set(plexa_shared_libraries "")
foreach(lib geometry tool boolean)
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES
      OUTPUT_NAME plexa-${lib}
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    list(APPEND plexa_shared_libraries ${lib})
  endif()
endforeach()

# plexa_collect_targets(<dir> <out>): the targets of <dir> and its subfolders.
function(plexa_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    plexa_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every binary looks for our libraries through a path relative to its own
# file ($ORIGIN), computed from where it is written; the build tree has the
# installed layout, so the same path holds once installed. Nothing searches
# the current directory or a path relative to it.
plexa_collect_targets(${PROJECT_SOURCE_DIR} plexa_all_targets)
set(plexa_plugins "")
foreach(target IN LISTS plexa_all_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(out_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    get_target_property(out_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  else()
    continue()
  endif()
  if(NOT out_dir)
    get_target_property(out_dir ${target} BINARY_DIR)
  endif()
  file(RELATIVE_PATH to_libs ${out_dir} ${CMAKE_BINARY_DIR}/${PLEXA_INSTALL_LIB_DIR})
  if(to_libs STREQUAL "")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  else()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libs}")
  endif()
  # The shipped tool plug-ins are the modules under plugins/; test plug-ins
  # live beside their tests.
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(type STREQUAL "MODULE_LIBRARY" AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/plugins/")
    list(APPEND plexa_plugins ${target})
  endif()
endforeach()

# The programs' data in the build tree: Plexa.ini comes from platform/, the
# textures directory starts empty.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/${PLEXA_INSTALL_DATA_DIR}/textures)

install(TARGETS Plexa plexa-render RUNTIME DESTINATION ${PLEXA_INSTALL_BIN_DIR})
# No development files are shipped, so no unversioned link names either.
install(TARGETS ${plexa_shared_libraries}
        LIBRARY DESTINATION ${PLEXA_INSTALL_LIB_DIR} NAMELINK_SKIP)
if(plexa_plugins)
  install(TARGETS ${plexa_plugins} LIBRARY DESTINATION ${PLEXA_INSTALL_PLUGIN_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/platform/default_profile.ini
        DESTINATION ${PLEXA_INSTALL_DATA_DIR} RENAME Plexa.ini)
install(DIRECTORY DESTINATION ${PLEXA_INSTALL_DATA_DIR}/textures)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
        DESTINATION ${PLEXA_INSTALL_DOC_DIR})

# The Debian package: cpack -G DEB in the build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plexa)
set(CPACK_PACKAGE_VENDOR "The Plexa developers")
set(CPACK_PACKAGE_CONTACT "The Plexa developers <plexa@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 3D scene editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Plexa edits 3D scenes built of flat and curved patches: views with cameras,\n"
    "tools loaded as plug-ins, surface types with textures, rendering to\n"
    "bitmaps, scene files and LightWave object import. plexa-render renders a\n"
    "scene or an object to a BMP picture without a display.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/plexa")
# The dependencies come from the libraries the binaries load (Qt 6 widgets
# and print support, Embree 3, oneTBB), as the distribution names them; our
# own libraries are found in the package's private directory.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/${PLEXA_INSTALL_LIB_DIR})
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
