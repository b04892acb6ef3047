# The core built natively, for the two native projects (tests/native and fuzz): the same target
# kelmira_core as the Windows build's, in the including project's build folder core/.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../library/core ${CMAKE_BINARY_DIR}/core)
