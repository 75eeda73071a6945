# The seed corpora: the demo medium's catalog (taken out of its package) and its STAMM.DAT
# (restored from MKN00000) for mk-fuzz-seeds, which writes every target's seeds.
# cmake -DKIT=... -DSEEDS=... -DMEDIUM=... -DWORK=... -DOUT=... -P make-seeds.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${status}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK} ${OUT})
run(${KIT} package extract ${MEDIUM} --to ${WORK}/drive)
run(${KIT} backup restore ${MEDIUM}/MKN00000 --to ${WORK}/data)
run(${SEEDS} ${MEDIUM} ${WORK}/drive/WMERAKOND/TDB/text.txt ${WORK}/data/STAMM.DAT ${OUT})
