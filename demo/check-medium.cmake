# The demo medium as the makers would check it before shipping: the package verifies, the
# catalog it carries (taken out of the package) serves the setup program, and the initial data
# set verifies. cmake -DKIT=... -DMEDIUM=... -DWORK=... -P check-medium.cmake
function(kit)
  execute_process(COMMAND ${KIT} ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "merakon-kit ${ARGN}: exit status ${status}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
kit(package verify ${MEDIUM})
kit(package extract ${MEDIUM} --to ${WORK})
kit(catalog check ${WORK}/WMERAKOND/TDB/text.txt)
kit(backup verify ${MEDIUM}/MKN00000)
foreach(pdf "MERAKON-Handbuch.pdf" "Informationen zu MERAKON-Demo.pdf"
            "Ratgeber für Vereinsbuchführung.pdf")
  if(NOT EXISTS "${MEDIUM}/${pdf}")
    message(FATAL_ERROR "${MEDIUM}/${pdf} is missing")
  endif()
endforeach()
