# kelmira_refusal_of_32bit_programs(out_var): empty where this Linux kernel runs 32-bit programs,
# as 32-bit Wine is one; else why it runs none (scripts/lib.bash, which scripts/wine-run asks
# too).
function(kelmira_refusal_of_32bit_programs out_var)
    execute_process(
        COMMAND bash -c "source scripts/lib.bash && { kernel_runs_32bit_programs ||
                         echo \"$kernel_refusal_32bit\"; }"
        WORKING_DIRECTORY ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..
        OUTPUT_VARIABLE refusal OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out_var} "${refusal}" PARENT_SCOPE)
endfunction()
