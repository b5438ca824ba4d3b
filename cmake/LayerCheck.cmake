cmake_minimum_required(VERSION 3.25)
# Fails the build when a file includes past its layer. Run as a script:
#   cmake -DROOT=<source dir> -DSTAMP=<file> -P LayerCheck.cmake
#
# Each folder of src/ (and its mirror in tests/) may include the project folders listed for it,
# whether the include is written "core/x.h" or <core/x.h>; outside libraries are reached only
# through the platform layer, CLI11 only by the two command-line programs, and Qt only by the
# desktop program. No include climbs folders ("../"), so every include names what it reaches.
set(layers platform core ai trials evidence documents agent trials_tool desktop)
set(allowed_platform platform)
set(allowed_core platform core)
set(allowed_ai ${allowed_core} ai)
set(allowed_trials ${allowed_ai} trials)
set(allowed_evidence ${allowed_trials} evidence)
set(allowed_documents ${allowed_evidence} documents)
set(allowed_agent ${allowed_documents} agent)
set(allowed_trials_tool ${allowed_documents} trials_tool)
set(allowed_desktop ${allowed_documents} desktop)
# Folders of tests/ that mirror no layer: the fakes and servers around the core's seams, the runs of
# the built programs, and the fuzz targets (each reads outside text at the layer that reads it).
set(allowed_support ${allowed_core})
set(allowed_e2e ${allowed_core})
set(allowed_fuzz ${allowed_documents} agent trials_tool desktop)

# Library headers only the platform layer may include.
set(platform_only_regex "^(curl/|pugixml|zip\\.h|libdeflate|poppler|utf8proc|stb/|stb_|xlsxwriter)")
# Tests may read what was written (XML, zip packages) and serve HTTP; the source tree may not.
set(test_only_regex "^(pugixml|zip\\.h|httplib\\.h)")
set(qt_regex "^(Q[A-Za-z]+|Qt[A-Za-z]*/)")
# CLI11: the two programs' command lines, and the one core header that builds their parsers.
set(cli_regex "^CLI/")
set(cli_folders agent trials_tool)
set(cli_core_header "src/core/command_parser.h")

# Adds one line to `problems` per include of `f` that breaks the rule.
function(check_file f tree folder)
  file(RELATIVE_PATH relative ${ROOT} ${f})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quoted ${CMAKE_MATCH_1})
    set(header ${CMAKE_MATCH_2})
    set(reason "")
    if(header MATCHES "(^|/)\\.\\.?/")
      set(reason "relative include: reach headers through the include folders")
    elseif(header MATCHES "^([a-z_]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      if(NOT CMAKE_MATCH_1 IN_LIST allowed_${folder})
        set(reason "${folder} may not include ${CMAKE_MATCH_1}/")
      endif()
    elseif(quoted STREQUAL "\"")
      # A header of the file's own folder or of the target's include folders.
    elseif(header MATCHES "${qt_regex}")
      if(NOT folder STREQUAL "desktop")
        set(reason "Qt belongs to the desktop program")
      endif()
    elseif(header MATCHES "${cli_regex}")
      if(NOT (tree STREQUAL "src" AND (folder IN_LIST cli_folders OR relative STREQUAL cli_core_header)))
        set(reason "CLI11 belongs to the two command-line programs")
      endif()
    elseif(tree STREQUAL "tests" AND header MATCHES "${test_only_regex}")
      # Tests read packages back and serve HTTP.
    elseif(header MATCHES "^httplib\\.h")
      set(reason "cpp-httplib serves the tests, never the programs")
    elseif(header MATCHES "${platform_only_regex}" AND NOT folder STREQUAL "platform")
      set(reason "outside libraries are reached through platform/")
    endif()
    if(reason)
      string(APPEND problems "  ${relative}: ${line} (${reason})\n")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(tree src tests)
  set(folders ${layers})
  if(tree STREQUAL "tests")
    list(APPEND folders support e2e fuzz)
  endif()
  foreach(folder ${folders})
    file(GLOB_RECURSE files ${ROOT}/${tree}/${folder}/*.h ${ROOT}/${tree}/${folder}/*.cpp)
    foreach(f ${files})
      check_file(${f} ${tree} ${folder})
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that reach past their layer:\n${problems}See ARCHITECTURE.md.")
endif()
file(TOUCH ${STAMP})
