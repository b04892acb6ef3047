# The core's test oracle (tests/core/oracle) for the three projects that use it: the Windows build
# (its test programs and the bench), the native core tests (tests/native) and the fuzz targets
# (fuzz). Its targets kelmira_core_oracle and kelmira_core_expected, in the including project's
# build folder oracle/; included once the core, and GoogleTest where the project builds it, are
# defined.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tests/core/oracle ${CMAKE_BINARY_DIR}/oracle)
