# SPDX-License-Identifier: MIT
# panel_version_resource(<target> DESCRIPTION <text>): gives a Windows DLL or program the version
# resource that its file properties show: the project version, the description, the licence.
function(panel_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    if(type STREQUAL "EXECUTABLE")
      set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    else()
      set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    endif()
  endif()
  set(PANEL_VERSION_NAME ${name})
  set(PANEL_VERSION_FILE ${name}${suffix})
  set(PANEL_VERSION_DESCRIPTION "${ARG_DESCRIPTION}")
  # 1 a program, 2 a DLL
  if(type STREQUAL "EXECUTABLE")
    set(PANEL_VERSION_FILE_TYPE 0x1)
  else()
    set(PANEL_VERSION_FILE_TYPE 0x2)
  endif()
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  # The commit comes from the header written at every build, which `panelhost.exe --version`
  # prints too.
  _panel_commit_header()
  add_dependencies(${target} panel_commit_header)
  target_include_directories(${target} PRIVATE ${PANEL_COMMIT_HEADER_DIR})
  set_source_files_properties(${resource} PROPERTIES
    OBJECT_DEPENDS ${PANEL_COMMIT_HEADER_DIR}/panel_version.h)
endfunction()

# The target that writes build/generated/panel_version.h (version and commit), made once.
set(PANEL_COMMIT_HEADER_DIR ${CMAKE_BINARY_DIR}/generated)
macro(_panel_commit_header)
  if(NOT TARGET panel_commit_header)
    add_custom_target(panel_commit_header
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
              -DOUTPUT=${PANEL_COMMIT_HEADER_DIR}/panel_version.h
              -P ${PROJECT_SOURCE_DIR}/cmake/PanelVersion.cmake
      BYPRODUCTS ${PANEL_COMMIT_HEADER_DIR}/panel_version.h
      COMMENT "Looking up the commit of the build"
      VERBATIM)
  endif()
endmacro()
