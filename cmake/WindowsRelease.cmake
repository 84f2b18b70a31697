# SPDX-License-Identifier: MIT
# The Windows release for panel designers: one ZIP made by CPack from the mingw build, laid out as
# the simulator's own folder is (Gauges, Sound), with panelhost.exe to check, draw and try a panel
# there, the example panel and the script reference (share).
if(NOT TARGET Vexo_EADI OR NOT TARGET QM_tharsis.throttles)
  return()
endif()

# The gauges and panelhost.exe ship without their debug sections; the build keeps its own copies
# whole.
set(release_folder ${CMAKE_BINARY_DIR}/release)
set(stripped_gauges)
set(stripped_files)
set(shipped Vexo_EADI QM_tharsis.throttles)
if(TARGET panelhost)
  list(APPEND shipped panelhost)
endif()
foreach(target ${shipped})
  if(target STREQUAL "panelhost")
    set(stripped ${release_folder}/panelhost.exe)
  else()
    set(stripped ${release_folder}/Gauges/${target}.gau)
    list(APPEND stripped_gauges ${stripped})
  endif()
  get_filename_component(folder ${stripped} DIRECTORY)
  add_custom_command(
    OUTPUT ${stripped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${stripped} $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Stripping ${target} for the release"
    VERBATIM)
  list(APPEND stripped_files ${stripped})
endforeach()
add_custom_target(release_files ALL DEPENDS ${stripped_files})

install(FILES ${stripped_gauges} DESTINATION Gauges COMPONENT windows_release)
if(TARGET panelhost)
  install(PROGRAMS ${release_folder}/panelhost.exe DESTINATION . COMPONENT windows_release)
endif()
get_property(click_sound GLOBAL PROPERTY PANEL_CLICK_SOUND)
if(click_sound)
  install(FILES ${click_sound} DESTINATION Sound COMPONENT windows_release)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/panel-designers.md DESTINATION . COMPONENT windows_release)
# The example panel to start from, and the script language's reference, where panelhost.exe's
# share folder is.
install(FILES ${PROJECT_SOURCE_DIR}/share/panels/jet/panel.cfg
              ${PROJECT_SOURCE_DIR}/share/panels/jet/panel.bmp
  DESTINATION share/panels/jet COMPONENT windows_release)
install(FILES ${PROJECT_SOURCE_DIR}/share/README.md DESTINATION share COMPONENT windows_release)
install(FILES ${PROJECT_SOURCE_DIR}/docs/panel-files.md DESTINATION docs COMPONENT windows_release)
# The licence and the notices, whenever the tree has them as the archive is made.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md DESTINATION .
  OPTIONAL COMPONENT windows_release)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME panel-gauges)
set(CPACK_PACKAGE_VENDOR "the panelhost authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME panel-gauges-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only what is listed here goes in, whatever else the build may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};windows_release;/")
include(CPack)
