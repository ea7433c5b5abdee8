# The pooled block store: free lists, the idle countdown on hand-stepped
# ticks, an exhausted heap, and two threads working the store while it is
# trimmed (hence the ThreadSanitizer run includes these tests).
fr_add_test(buffers_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BfSmartBufferManagerTest.cpp
  DEPS fr_buffers
  LABELS concurrent)
