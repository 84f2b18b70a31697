# add_gauge_module(<gauge name> SOURCES ...): a gauge module named after its gauge plus ".gau",
# built from the frame and the given sources, exporting only its records.
function(add_gauge_module gauge)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${gauge} SHARED
    ${CMAKE_SOURCE_DIR}/frame/frame.cpp
    ${CMAKE_SOURCE_DIR}/frame/entry.cpp
    ${ARG_SOURCES})
  target_include_directories(${gauge} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${gauge} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${gauge} PROPERTIES
    PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${gauge}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PANEL_GAUGE_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${PANEL_GAUGE_DIR})
  if(WIN32)
    # No import library: nothing links against a gauge.
    set_target_properties(${gauge} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
  elseif(NOT PANEL_FUZZ)
    # (clang's sanitizer runtime reaches a shared object only from the program that loads it)
    target_link_options(${gauge} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
