# Writes the Windows README.txt: TEMPLATE with @HELP@ replaced by the output
# of PROGRAM --help, run through RUNNER (the cross build's Wine runner, its
# words joined by '|'; empty on Windows itself), @PROJECT_VERSION@ and
# @ORV_SERVICE_CODE@ by those values. Line ends CR LF.
#   cmake -DRUNNER=... -DPROGRAM=orv7-update.exe -DPROJECT_VERSION=0.1.0 -DORV_SERVICE_CODE=... \
#         -DTEMPLATE=README.txt.in -DOUTPUT=README.txt -P readme.cmake
string(REPLACE "|" ";" runner "${RUNNER}")
# Wine's own errors too, on standard error, which is shown only on failure.
if(NOT DEFINED ENV{WINEDEBUG})
  set(ENV{WINEDEBUG} "-all,err+all")
endif()
execute_process(COMMAND ${runner} ${PROGRAM} --help
                OUTPUT_VARIABLE HELP RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR HELP STREQUAL "")
  list(JOIN runner " " command)
  foreach(stream HELP errors)
    if(${stream} STREQUAL "")
      set(${stream} "(nothing)")
    endif()
  endforeach()
  message(FATAL_ERROR "${command} ${PROGRAM} --help ended with status ${status}.\n"
                      "Its output: ${HELP}\nIts standard error: ${errors}")
endif()
string(REPLACE "\r" "" HELP "${HELP}")
string(STRIP "${HELP}" HELP)
file(READ ${TEMPLATE} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
