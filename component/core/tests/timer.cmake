# The window timer on the message loop (one case runs the loop on a thread of
# its own).
fr_add_test(cmtimer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmTimerTest.cpp
  DEPS fr_component_core
  LABELS concurrent)
