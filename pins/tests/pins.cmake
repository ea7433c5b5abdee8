# Pins: stream types and converter registries, negotiation, linking from
# either side, sending with its order and recursion limits, upstream sends,
# data-type dependency, addressed sends and the leave and completed-link hooks.
fr_add_test(pins_pins_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlPinsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FlStreamTypesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FlDataTypeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FlPinHooksTest.cpp
  DEPS fr_pins)
# Four threads link, unlink and send through a converter.
fr_add_test(pins_stress_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlPinsStressTest.cpp
  DEPS fr_pins
  LABELS concurrent)
# Threads link, unlink and relink the same sinks at once (from either side,
# through converters, with a connection limit, while pins are freed); both
# sides of every link must agree after each round.
fr_add_test(pins_link_race_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlPinsLinkRaceTest.cpp
  DEPS fr_pins
  LABELS concurrent)
