# SPDX-License-Identifier: MIT
# Checks one built Windows gauge module: cmake -DOBJDUMP=... -DMODULE=... [-DBITMAPS_FOLDER=...]
#   -P check_module.cmake
# It must export Linkage and ImportTable by their plain names and nothing decorated, import only
# system libraries (the C++ runtime linked in statically), and, given the folder of drawn .bmp
# files, carry each of them as a BITMAP resource of its numeric id and of its size.
cmake_minimum_required(VERSION 3.25)

foreach(required OBJDUMP MODULE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_module.cmake needs -D${required}=...")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump ERROR_VARIABLE error
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${error}")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures "")

# Exported names: the lines after "[Ordinal/Name Pointer] Table" up to the next blank line.
set(exports "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(in_names AND line MATCHES "^[ \t]*$")
    set(in_names FALSE)
  endif()
endforeach()
foreach(name Linkage ImportTable)
  if(NOT name IN_LIST exports)
    list(APPEND failures "does not export ${name} (exports: ${exports})")
  endif()
endforeach()
foreach(name IN LISTS exports)
  if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9]*$")
    list(APPEND failures "exports the decorated name ${name}")
  endif()
endforeach()

# Imported libraries: only the system's own.
set(system_libraries kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll winmm.dll
    msacm32.dll dsound.dll ole32.dll)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" library)
    string(TOLOWER "${library}" library)
    list(APPEND imports ${library})
    if(NOT library IN_LIST system_libraries)
      list(APPEND failures "imports ${library}, which is not a system library")
    endif()
  endif()
endforeach()
if(NOT imports)
  list(APPEND failures "shows no import table at all")
endif()

# BITMAP resources (type 2) by numeric id, each with the size of its packed DIB.
if(DEFINED BITMAPS_FOLDER)
  set(resources "")
  set(type "")
  set(id "")
  foreach(line IN LISTS lines)
    # The directory's levels are told apart by their indent: type, then id, then language.
    if(line MATCHES "^[0-9a-f]+   Entry: ID: 0x([0-9a-f]+)")
      set(type "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[0-9a-f]+     Entry: ID: 0x([0-9a-f]+)")
      set(id "${CMAKE_MATCH_1}")
    elseif(line MATCHES "Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+)" AND type STREQUAL "000002")
      math(EXPR size "0x${CMAKE_MATCH_1}")
      math(EXPR number "0x${id}")
      list(APPEND resources "${number}:${size}")
    endif()
  endforeach()
  file(GLOB drawn "${BITMAPS_FOLDER}/*.bmp")
  if(NOT drawn)
    list(APPEND failures "no drawn bitmaps in ${BITMAPS_FOLDER}")
  endif()
  foreach(file IN LISTS drawn)
    get_filename_component(hex "${file}" NAME_WE)
    math(EXPR number "0x${hex}")
    file(SIZE "${file}" file_size)
    math(EXPR dib_size "${file_size} - 14")  # a resource is the bitmap without its file header
    if(NOT "${number}:${dib_size}" IN_LIST resources)
      list(APPEND failures "has no BITMAP resource ${number} (0x${hex}) of ${dib_size} bytes")
    endif()
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${MODULE}:\n  ${text}")
endif()
message(STATUS "${MODULE}: exports ${exports}; imports ${imports}")
