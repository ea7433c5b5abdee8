# Standard typed pins: operation classes, typed sources and sinks, the value
# rules of sending, and one link through each standard converter.
fr_add_test(pins_stdtypes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlStdTypesTest.cpp
  DEPS fr_pins)
# A writer thread submits values while another links and unlinks typed sinks.
fr_add_test(pins_stdtypes_stress_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlStdTypesStressTest.cpp
  DEPS fr_pins
  LABELS concurrent)
