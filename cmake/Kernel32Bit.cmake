# Whether this Linux kernel runs 32-bit programs, as 32-bit Wine is one, and the test that stands
# in for a 32-bit build's suite where it runs none: the part of cmake/Wine.cmake that the test bed
# includes too, for its message and to count that test as skipped.
#
# kelmira_refusal_of_32bit_programs(out_var): empty where this Linux kernel runs 32-bit programs;
# else why it runs none (wine/lib.bash, which wine/run asks too).
set(KELMIRA_LEFT_OUT_TEST LeftOut.TheKernelRunsNo32BitPrograms)
function(kelmira_refusal_of_32bit_programs out_var)
    execute_process(
        COMMAND bash -c "source \"$1\" && { kernel_runs_32bit_programs ||
                         echo \"$kernel_refusal_32bit\"; }"
                bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../wine/lib.bash
        OUTPUT_VARIABLE refusal OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out_var} "${refusal}" PARENT_SCOPE)
endfunction()
