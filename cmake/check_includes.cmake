# cmake -DROOT=<source tree> -DSTAMP=<file> -P check_includes.cmake: fails, naming every file and
# line, when a source of src/ or tests/ includes a header through "../"; touches STAMP otherwise.
file(GLOB_RECURSE sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.c
     ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/tests/*.c)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "An include climbs out of its folder; include the header by its library's "
                      "path (text/..., files/..., backup/...) instead:${found}")
endif()
file(TOUCH ${STAMP})
