# cmake -DNM=... -DPROGRAM=quarv-convert.exe -DMARKED=quarv-convert-marked.exe
#       -P check_no_test_marks.cmake
# Fails when a shipped program carries the test harness's start or end mark
# (tests/wine_start_mark.cpp, tests/wine_run_marks.cpp), or when its test
# build does not: the symbols only those files define tell them apart (with
# the leading underscore of 32-bit symbols).
set(marks quarv_end_mark __wrap_main)
function(symbols_of file out)
    execute_process(COMMAND ${NM} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "nm failed on ${file}")
    endif()
    set(${out} "${listing}" PARENT_SCOPE)
endfunction()
symbols_of(${PROGRAM} shipped)
symbols_of(${MARKED} marked)
foreach(mark IN LISTS marks)
    if(shipped MATCHES " _?${mark}\n")
        message(FATAL_ERROR "${PROGRAM} carries ${mark} of the test harness")
    endif()
endforeach()
if(NOT marked MATCHES " _?quarv_end_mark\n")
    message(FATAL_ERROR "${MARKED} has no start mark: the check would see nothing")
endif()
