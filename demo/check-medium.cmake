# The demo medium as the makers check it before shipping: medium verify (every checksum, the
# package with its catalog, the manuals, the initial data set restored by the program's own
# restore), and sha256sum -c on the checksum list, as a user of the medium would run it.
# cmake -DKIT=... -DMEDIUM=... -DWORK=... -P check-medium.cmake
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${MEDIUM} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${status}")
  endif()
endfunction()

run(${KIT} medium verify ${MEDIUM})
find_program(SHA256SUM sha256sum)
if(SHA256SUM)
  run(${SHA256SUM} --check --strict --quiet SHA256SUMS)
endif()

# The help pages tell what the program does: a failed restore leaves the data as they were
# (page 942, shown with I 9409), and the list of backups is left with its button T 9604, since no
# key cancels the table browser (page 962).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/catalog/text.src" catalog ENCODING UTF-8)
set(page_942 "")
set(page_962 "")
set(leave_caption "")
foreach(line IN LISTS catalog)
  if(line MATCHES "^H 942[0-9] (.*)$")
    string(APPEND page_942 " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^H 962[0-9] (.*)$")
    string(APPEND page_962 " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^T 9604 (.*)$")
    set(leave_caption "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(page_942 MATCHES "gel[^ ]*scht")
  message(FATAL_ERROR
          "help page 942 says a file was deleted; a failed restore deletes nothing:${page_942}")
endif()
string(FIND "${page_962}" "${leave_caption}" at)
if(leave_caption STREQUAL "" OR at EQUAL -1 OR page_962 MATCHES "Esc")
  message(FATAL_ERROR
          "help page 962 must name the button \"${leave_caption}\" (T 9604), not a key:${page_962}")
endif()
