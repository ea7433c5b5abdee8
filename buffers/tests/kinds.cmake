# The integer, complex, matrix, list and block buffers, and CreateEx of every
# kind.
fr_add_test(buffers_kinds_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BfIntegerComplexBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BfMatrixBlockBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BfCreateExTest.cpp
  DEPS fr_buffers)
