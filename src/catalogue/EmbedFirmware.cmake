# Turns a firmware file into the constant-data module of a built-in image:
#   cmake -DFIRMWARE_FILE=... -DMODULE=... -DTEMPLATE_DIR=... -DOUTPUT_DIR=... -P EmbedFirmware.cmake
# writes OUTPUT_DIR/MODULE.h and OUTPUT_DIR/MODULE.cpp from the templates
# TEMPLATE_DIR/MODULE.h.in and .cpp.in. The header lines become the fields of
# gEmbeddedHeader, the record lines the entries of gEmbeddedLines, so the
# program parses nothing at start-up. A file that is not in the form the
# catalogue expects stops the build here rather than at a logger.
cmake_minimum_required(VERSION 3.25)

foreach(var FIRMWARE_FILE MODULE TEMPLATE_DIR OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedFirmware.cmake needs -D${var}=...")
  endif()
endforeach()

# One element per line; the CR of a CR LF line end is dropped.
file(STRINGS "${FIRMWARE_FILE}" lines)
list(LENGTH lines line_count)
if(line_count LESS 9)
  message(FATAL_ERROR "${FIRMWARE_FILE}: a header of eight lines and at least one record line expected")
endif()

# Takes the value of header line `index` after checking its key.
function(header_value index key out)
  list(GET lines ${index} line)
  string(LENGTH "${key}=" prefix_length)
  string(SUBSTRING "${line}" 0 ${prefix_length} prefix)
  if(NOT prefix STREQUAL "${key}=")
    math(EXPR line_number "${index} + 1")
    message(FATAL_ERROR "${FIRMWARE_FILE}:${line_number}: \"${key}=\" expected, found \"${line}\"")
  endif()
  string(SUBSTRING "${line}" ${prefix_length} -1 value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(header_number index key out)
  header_value(${index} "${key}" value)
  if(NOT value MATCHES "^[0-9]+$" OR value GREATER 65535)
    message(FATAL_ERROR "${FIRMWARE_FILE}: \"${key}\" must be a number from 0 to 65535, found \"${value}\"")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

header_value(0 "bootloader" ORV_BL)
if(NOT ORV_BL MATCHES "^[23]$")
  message(FATAL_ERROR "${FIRMWARE_FILE}: \"bootloader\" must be 2 or 3, found \"${ORV_BL}\"")
endif()
header_number(1 "bootloader version" ORV_BL_VER)
header_number(2 "class" ORV_CLASS)
header_number(3 "versionH" ORV_VER_H)
header_number(4 "versionL" ORV_VER_L)
header_number(5 "platform" ORV_PLATFORM)
header_number(6 "print" ORV_PRINT)
header_value(7 "date" ORV_DATE)
string(REPLACE "\\" "\\\\" ORV_DATE "${ORV_DATE}")
string(REPLACE "\"" "\\\"" ORV_DATE "${ORV_DATE}")

list(SUBLIST lines 8 -1 records)
list(LENGTH records LINE_COUNT)
set(LINES "")
set(index 0)
foreach(record IN LISTS records)
  if(NOT record MATCHES "^:[0-9A-F]+$")
    message(FATAL_ERROR "${FIRMWARE_FILE}: record line ${index} is not an upper-case hex record: \"${record}\"")
  endif()
  string(APPEND LINES "    \"${record}\",\n")
  math(EXPR index "${index} + 1")
endforeach()

get_filename_component(FIRMWARE_NAME "${FIRMWARE_FILE}" NAME)
configure_file("${TEMPLATE_DIR}/${MODULE}.h.in" "${OUTPUT_DIR}/${MODULE}.h" @ONLY)
configure_file("${TEMPLATE_DIR}/${MODULE}.cpp.in" "${OUTPUT_DIR}/${MODULE}.cpp" @ONLY)
