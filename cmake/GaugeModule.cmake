# SPDX-License-Identifier: MIT
# add_gauge_module(): the one place a gauge module is declared, for the Linux and the Windows build.
#
#   add_gauge_module(<gauge name>
#     SOURCES <file>...            the gauge's own sources; the frame is added to them
#     [PICTURES <set>]             bitmaps drawn at build time by a picture set of bitmapgen
#     [IMAGES <id> <file> ...]     bitmaps from PNG or BMP files, each under its resource id
#     [LIBRARIES <target>...]      what the gauge's sources link against
#     [OUTPUT_DIRECTORY <folder>]  where the module lands; the shared gauge folder by default
#     [DESCRIPTION <text>])        what the Windows version resource says the file is
#
# The module is named after its gauge plus ".gau" and exports only its records. Its bitmaps are
# embedded: on Linux as the exported ModuleBitmaps table of packed DIBs, on Windows as BITMAP
# resources. Image files are read relative to the calling folder and may be given with or without
# a picture set; an id given twice is an error.
function(add_gauge_module gauge)
  cmake_parse_arguments(ARG "" "PICTURES;OUTPUT_DIRECTORY;DESCRIPTION" "SOURCES;IMAGES;LIBRARIES"
                        ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_gauge_module(${gauge}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_gauge_module(${gauge}): no SOURCES")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${PANEL_GAUGE_DIR})
  endif()

  add_library(${gauge} SHARED
    ${CMAKE_SOURCE_DIR}/frame/frame.cpp
    ${CMAKE_SOURCE_DIR}/frame/entry.cpp
    ${ARG_SOURCES})
  target_include_directories(${gauge} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${gauge} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${gauge} PROPERTIES
    PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${gauge}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})

  if(ARG_PICTURES OR ARG_IMAGES)
    _gauge_module_bitmaps(${gauge} "${ARG_PICTURES}" "${ARG_IMAGES}")
  endif()

  # What each system's build adds to every module: Windows compile and link flags and further
  # resource scripts (.rc) belong in the WIN32 branch.
  if(WIN32)
    # No import library: nothing links against a gauge.
    set_target_properties(${gauge} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
    if(NOT ARG_DESCRIPTION)
      set(ARG_DESCRIPTION "${gauge} gauge")
    endif()
    panel_version_resource(${gauge} DESCRIPTION "${ARG_DESCRIPTION}")
  elseif(NOT PANEL_FUZZ)
    # (clang's sanitizer runtime reaches a shared object only from the program that loads it)
    target_link_options(${gauge} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The module's bitmaps, made by bitmapgen into build/resources/<gauge>/: one <id>.bmp per bitmap,
# <gauge>_bitmaps.cpp with the table for Linux and <gauge>.rc with the resources for Windows. The
# folder is kept as the global property PANEL_BITMAPS_FOLDER_<gauge> and the target that makes it
# is bitmaps_<gauge>.
function(_gauge_module_bitmaps gauge pictures images)
  get_property(generator GLOBAL PROPERTY PANEL_BITMAPGEN)
  get_property(generator_depends GLOBAL PROPERTY PANEL_BITMAPGEN_DEPENDS)
  if(NOT generator)
    message(FATAL_ERROR "add_gauge_module(${gauge}): bitmapgen is not known yet; add tools/ first")
  endif()

  set(arguments "")
  set(image_files "")
  if(pictures)
    if(NOT PANEL_LEGEND_FONT)
      message(FATAL_ERROR "add_gauge_module(${gauge}): PICTURES needs the legend font "
                          "(PANEL_LEGEND_FONT, found by resources/)")
    endif()
    list(APPEND arguments ${pictures} --font ${PANEL_LEGEND_FONT})
  endif()
  list(LENGTH images count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "add_gauge_module(${gauge}): IMAGES takes pairs of id and file, got ${images}")
  endif()
  while(images)
    list(POP_FRONT images id file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "add_gauge_module(${gauge}): image file ${file} (bitmap ${id}) not found")
    endif()
    list(APPEND arguments --image ${id}=${file})
    list(APPEND image_files ${file})
  endwhile()

  set(folder ${CMAKE_BINARY_DIR}/resources/${gauge})
  set(table ${folder}/${gauge}_bitmaps.cpp)
  set(script ${folder}/${gauge}.rc)
  add_custom_command(
    OUTPUT ${table} ${script}
    COMMAND ${generator} ${arguments} --name ${gauge} --bitmaps ${folder} --source ${table}
            --rc ${script}
    DEPENDS ${generator_depends} ${image_files}
    COMMENT "Making the ${gauge} bitmaps"
    VERBATIM)
  add_custom_target(bitmaps_${gauge} DEPENDS ${table} ${script})
  add_dependencies(${gauge} bitmaps_${gauge})
  if(WIN32)
    target_sources(${gauge} PRIVATE ${script})
  else()
    target_sources(${gauge} PRIVATE ${table})
  endif()
  set_property(GLOBAL PROPERTY PANEL_BITMAPS_FOLDER_${gauge} ${folder})
endfunction()
