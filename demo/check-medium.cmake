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
