# SPDX-License-Identifier: MIT
# chronel_stage_public_headers(OUT_DIR HEADER...)
# Copies the installed headers, and every project header they include, into
# OUT_DIR/chronel/ and rewrites their project includes to the installed
# form: "transport/X.h" becomes <chronel/X.h>, "platform/Y.h" becomes
# <chronel/platform/Y.h>. A consumer then needs only the include folder above
# chronel/. The copies are made at configure time; editing a source header
# makes CMake configure again.
function(chronel_stage_public_headers out_dir)
  # Start empty, so that a header no longer installed leaves no stale copy.
  file(REMOVE_RECURSE ${out_dir}/chronel)
  set(pending ${ARGN})
  set(done "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST done)
      continue()
    endif()
    list(APPEND done ${header})
    set(source ${PROJECT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "public header ${header} includes a project header that does not exist")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    # Follow the project includes.
    string(REGEX MATCHALL "#include \"(transport|platform)/[^\"]+\"" includes "${text}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
    string(REGEX REPLACE "#include \"transport/([^\"]+)\"" "#include <chronel/\\1>" text "${text}")
    string(REGEX REPLACE "#include \"platform/([^\"]+)\"" "#include <chronel/platform/\\1>" text "${text}")
    string(REGEX REPLACE "^transport/" "" target_path "${header}")
    file(CONFIGURE OUTPUT ${out_dir}/chronel/${target_path} CONTENT "${text}" @ONLY)
  endwhile()
endfunction()
