# Checks that an include which goes up a layer does not build, and that one
# which goes down does: each case preprocesses a two-line file with the flags
# of a library's own source (from compile_commands.json), so it sees exactly
# the folders that the library sees; a header that is not found is the error
# that stops a build.
#   cmake -DCOMPILE_COMMANDS=... -DSOURCE_DIR=... -DWORK_DIR=... -P CheckLayers.cmake

# A case: the folder whose flags compile the probe, a source of that folder,
# a header of a folder above it or beside it (must not be found), a header of
# a folder below it (must be found). The desktop program's views (ui, win32)
# are built only where their toolkit is; no folder but app is above them.
cmake_minimum_required(VERSION 3.25)

set(cases
  "platform|LineSplitter.cpp|link/Crc8.h|platform/LineSplitter.h"
  "link|Crc8.cpp|engine/uCommThread.h|platform/FileAppend.h"
  "catalogue|uVersion.cpp|engine/uCommThread.h|catalogue/uVersion.h"
  "engine|uCommThread.cpp|run/LoggerState.h|link/SerialPort.h"
  "uitext|uNotifyText.cpp|run/LoggerState.h|engine/uCommNotify.h"
  "config|uParams.cpp|run/LoggerState.h|engine/uCommThread.h"
  "run|LoggerState.cpp|cli/CliOptions.h|uitext/uPrintableText.h"
  "run|LoggerState.cpp|window/uMain.h|config/uComPorts.h"
  "window|uMain.cpp|cli/CliOptions.h|run/ExitStatus.h"
  "window|uMain.cpp|ui/uDialogs.h|config/uParams.h"
  "cli|CliOptions.cpp|multiport/PortRuns.h|run/ExitStatus.h"
  "cli|CliOptions.cpp|window/uMain.h|platform/Console.h"
  "multiport|PortRuns.cpp|station/Bench.h|cli/CliOptions.h"
  "station|Bench.cpp|window/uMain.h|multiport/ScreenLines.h"
)

file(MAKE_DIRECTORY ${WORK_DIR})

# The compile commands of the cases' sources, as lists without their output
# and input, in flags_<source as an identifier>.
set(wanted "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 folder)
  list(GET parts 1 source)
  list(APPEND wanted ${SOURCE_DIR}/src/${folder}/${source})
endforeach()
file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(NOT file IN_LIST wanted)
    continue()
  endif()
  string(JSON command GET "${commands}" ${i} command)
  separate_arguments(words UNIX_COMMAND "${command}")
  set(flags "")
  set(skip FALSE)
  foreach(word IN LISTS words)
    if(skip)
      set(skip FALSE)
    elseif(word STREQUAL "-o" OR word STREQUAL "-c")
      set(skip TRUE)
    else()
      list(APPEND flags "${word}")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${file}" id)
  set(flags_${id} "${flags}")
endforeach()

# Preprocesses a file that includes `below`, then `above`, with `flags`: the
# first header must be found, the second not. Sets `out` to what went wrong,
# empty when nothing did.
function(check flags below above out)
  string(MAKE_C_IDENTIFIER "${below}_${above}" name)
  set(probe ${WORK_DIR}/${name}.cpp)
  file(WRITE ${probe} "#include \"${below}\"\n#include \"${above}\"\n")
  execute_process(COMMAND ${flags} -E -o ${WORK_DIR}/${name}.i ${probe} RESULT_VARIABLE status ERROR_VARIABLE said
                  OUTPUT_QUIET)
  if(status EQUAL 0)
    set(${out} "may include ${above}, a folder above it or beside it" PARENT_SCOPE)
  elseif(NOT said MATCHES "${above}" OR said MATCHES "${below}")
    set(${out} "cannot include ${below}, a folder below it:\n${said}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 folder)
  list(GET parts 1 source)
  list(GET parts 2 above)
  list(GET parts 3 below)
  string(MAKE_C_IDENTIFIER "${SOURCE_DIR}/src/${folder}/${source}" id)
  if(NOT DEFINED flags_${id})
    message(FATAL_ERROR "no compile command for src/${folder}/${source}")
  endif()
  check("${flags_${id}}" ${below} ${above} wrong)
  if(NOT wrong STREQUAL "")
    message(SEND_ERROR "src/${folder} ${wrong}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  list(LENGTH cases checked)
  message(STATUS "${checked} cases: an include up a layer or sideways does not build, one down does")
endif()
