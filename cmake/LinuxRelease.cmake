# SPDX-License-Identifier: MIT
# The Linux installation and its packages: a relocatable tree (PREFIX/bin/panelhost, our library
# and the gauges in PREFIX/lib/panelhost, everything else under PREFIX/share), made into a .deb
# and a .tar.gz by CPack.
if(NOT TARGET panelhost)
  return()
endif()

set(PANEL_PACKAGE_MAINTAINER "panelhost authors <authors@panelhost.example>"
  CACHE STRING "The packages' maintainer, \"Name <address>\"")
set(PANEL_LIBRARY_DESTINATION lib/panelhost)
set(PANEL_SHARE_DESTINATION share/panelhost)
set(PANEL_DOC_DESTINATION share/doc/panelhost)

# The gauges we ship; the tests' own gauges stay in the build tree.
set(panel_gauges)
foreach(gauge Vexo_EADI QM_tharsis.throttles)
  if(TARGET ${gauge})
    list(APPEND panel_gauges ${gauge})
  endif()
endforeach()
# panelhost's view module, which alone links SDL, lies beside our library.
if(TARGET panelhost_view)
  list(APPEND panel_gauges panelhost_view)
endif()
install(TARGETS panelhost RUNTIME DESTINATION bin)
install(TARGETS panel_platform ${panel_gauges} LIBRARY DESTINATION ${PANEL_LIBRARY_DESTINATION})

# Each file finds the next relative to itself, in the build tree as in an installed tree, which
# can be installed anywhere and moved. CMake's own rewrite at install pads the build tree's path
# with empty entries, which the loader reads as the current folder, so that a build-tree panelhost
# would load a library of that name from wherever it is started. So each binary is linked with its
# build-tree path alone, which must be at least as long as the installed one (an entry of its own
# folder lengthens it harmlessly), and the installed copy's path is written over it.
function(panel_relative_runpath target destination build_path install_path)
  string(LENGTH "${build_path}" build_length)
  string(LENGTH "${install_path}" install_length)
  if(build_length LESS install_length)
    message(FATAL_ERROR "${target}: the build path ${build_path} is shorter than ${install_path}")
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${build_path}")
  if(NOT build_path STREQUAL install_path)
    install(CODE "file(RPATH_CHANGE
      FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
      OLD_RPATH \"${build_path}\" NEW_RPATH \"${install_path}\")")
  endif()
endfunction()

# The build tree's folders: panelhost's own, our library's (and the view module's), the gauges'.
set(panel_library_dir ${CMAKE_BINARY_DIR}/lib)
file(RELATIVE_PATH panel_host_to_library ${PROJECT_BINARY_DIR}/host/cli ${panel_library_dir})
file(RELATIVE_PATH panel_gauges_to_library ${PANEL_GAUGE_DIR} ${panel_library_dir})
panel_relative_runpath(panelhost bin "$ORIGIN/${panel_host_to_library}:$ORIGIN"
  "$ORIGIN/../${PANEL_LIBRARY_DESTINATION}")
panel_relative_runpath(panel_platform ${PANEL_LIBRARY_DESTINATION} "$ORIGIN" "$ORIGIN")
foreach(module ${panel_gauges})
  if(module STREQUAL "panelhost_view")
    panel_relative_runpath(${module} ${PANEL_LIBRARY_DESTINATION} "$ORIGIN" "$ORIGIN")
  else()
    panel_relative_runpath(${module} ${PANEL_LIBRARY_DESTINATION}
      "$ORIGIN/${panel_gauges_to_library}" "$ORIGIN")
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/demo ${PROJECT_SOURCE_DIR}/share/flightgear
  ${PROJECT_SOURCE_DIR}/share/throttles ${PROJECT_SOURCE_DIR}/share/panels
  DESTINATION ${PANEL_SHARE_DESTINATION})
install(FILES ${PROJECT_SOURCE_DIR}/share/README.md DESTINATION ${PANEL_SHARE_DESTINATION})
# The example scripts of docs/, which reach the example panel in ../share/panels; installed they lie
# in share/panelhost/examples beside share/panelhost/panels.
file(GLOB panel_example_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.panel)
set(panel_installed_examples)
foreach(script ${panel_example_scripts})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(READ ${script} text)
  string(REPLACE "../share/panels/" "../panels/" text "${text}")
  get_filename_component(name ${script} NAME)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/installed-examples/${name} CONTENT "${text}" @ONLY)
  list(APPEND panel_installed_examples ${PROJECT_BINARY_DIR}/installed-examples/${name})
endforeach()
install(FILES ${panel_installed_examples} DESTINATION ${PANEL_SHARE_DESTINATION}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/share/bash-completion/panelhost
  DESTINATION share/bash-completion/completions)
# The simulator folder the modules run in.
get_property(panel_click_sound GLOBAL PROPERTY PANEL_CLICK_SOUND)
install(FILES ${panel_click_sound} DESTINATION ${PANEL_SHARE_DESTINATION}/sim/Sound)

# The manual page, from panelhost's own --help (help2man).
find_program(PANEL_HELP2MAN help2man)
find_package(Python3 COMPONENTS Interpreter)
if(PANEL_HELP2MAN AND Python3_Interpreter_FOUND)
  set(panel_man_page ${PROJECT_BINARY_DIR}/panelhost.1.gz)
  add_custom_command(OUTPUT ${panel_man_page}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/manpage.py $<TARGET_FILE:panelhost>
      ${panel_man_page} --version ${PROJECT_VERSION} --help2man ${PANEL_HELP2MAN}
    DEPENDS panelhost ${PROJECT_SOURCE_DIR}/tools/manpage.py
    COMMENT "Writing the manual page panelhost.1.gz")
  add_custom_target(panelhost_manual ALL DEPENDS ${panel_man_page})
  install(FILES ${panel_man_page} DESTINATION share/man/man1)
else()
  message(STATUS "No help2man or Python: the installation has no manual page")
endif()

# What Debian asks of every package's documentation folder: the copyright in its machine-readable
# form, and a changelog, compressed without a name or time.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE panel_license)
string(REGEX REPLACE "\n+$" "" panel_license "${panel_license}")
string(REGEX REPLACE "\n\n" "\n.\n" panel_license "${panel_license}")
string(REPLACE "\n" "\n " panel_license "${panel_license}")
string(REGEX REPLACE "^MIT License\n \.\n " "" panel_license "${panel_license}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: panelhost
Comment: The binaries also embed CLI11 (BSD-3-clause), nlohmann-json (Expat), Dear ImGui
 (Expat) and stb (public domain or Expat); THIRD-PARTY.md in this folder lists every library
 the binaries link or embed, with its licence, and the texts the embedded ones ask for.

Files: *
Copyright: 2026 the panelhost authors
License: Expat
 @panel_license@
" @ONLY)
string(TIMESTAMP panel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog CONTENT
"panelhost (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@; CHANGELOG.md in this folder says what it brings.

 -- @PANEL_PACKAGE_MAINTAINER@  @panel_changelog_date@
" @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nfk ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(panelhost_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${PANEL_DOC_DESTINATION})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION share/lintian/overrides RENAME panelhost)

file(GLOB panel_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${PANEL_DOC_DESTINATION})
install(FILES ${panel_doc_pages} DESTINATION ${PANEL_DOC_DESTINATION}/docs)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME panelhost)
set(CPACK_PACKAGE_VENDOR "the panelhost authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "host for two cockpit gauge modules: scripts, pictures, viewer, FlightGear feed")
# Lines of at most 79 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "panelhost loads, feeds, draws and runs two cockpit gauge modules, an attitude
director and a throttle quadrant, as a flight simulator would. It runs panel
scripts headless and reports the gauges' state as JSON and their pictures as
PNG, flies a demonstration approach into an animation and a contact sheet, lays
the gauges out from the simulator's panel files, shows them in a window with an
inspector of every variable, and takes live data from FlightGear.")
set(CPACK_PACKAGE_FILE_NAME "panelhost-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PANEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries come from what the programs link. Those panelhost opens when it first needs them
# are named here: FreeType and fontconfig (the first text drawn) and the fonts, which it opens
# through fontconfig; libpng and zlib (the first PNG written or read, a picture packed), expat (a
# protocol file), libwebp and libwebpmux (the demo's animation), libmosquitto (a mirrored block)
# and civetweb (serve).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${PANEL_LIBRARY_DESTINATION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libfreetype6, libfontconfig1, fonts-liberation2, libpng16-16, zlib1g, libexpat1, libwebp7, \
libwebpmux3, libmosquitto1, libcivetweb1")

include(CPack)
