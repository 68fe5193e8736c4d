# The identity that every Windows program of the project carries: the project's
# name, company, copyright and one version, shared with the setup program
# (packaging/windows/setup.nsi).
set(ORV_PRODUCT_NAME "Orv7WD Firmware Update")
set(ORV_VENDOR "The Orv7WD firmware updater developers")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ORV_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
# The four 16-bit words of a Windows version number: 0.1.0 is 0,1,0,0.
set(ORV_VERSION_WORDS ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    string(APPEND ORV_VERSION_WORDS ",0")
  else()
    string(APPEND ORV_VERSION_WORDS ",${PROJECT_VERSION_${part}}")
  endif()
endforeach()

# orv_add_windows_resources(TARGET DESCRIPTION): on Windows, TARGET carries the
# version resource (DESCRIPTION is the file description that Explorer shows)
# and the application icon. Elsewhere it does nothing.
function(orv_add_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(ORV_RC_NAME ${target} OUTPUT_NAME)
  if(NOT ORV_RC_NAME)
    set(ORV_RC_NAME ${target})
  endif()
  set(ORV_RC_DESCRIPTION ${description})
  set(ORV_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/orv7-update.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler does not report the icon as an input.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${ORV_RC_ICON})
endfunction()
