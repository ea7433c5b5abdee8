# Every distance path (plain, AVX2, AVX-512, bytes, one and two threads)
# against the plain loop.
fr_add_test(classifiers_distance_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NrDistancePathsTest.cpp
  DEPS fr_classifiers
  LABELS concurrent)
# Again with AVX-512 and with every vector set turned off through the
# library's one switch: the widest distance kernel left is taken by default.
if(TARGET classifiers_distance_tests)
  add_test(NAME classifiers_distance_tests_avx2 COMMAND classifiers_distance_tests)
  set_tests_properties(classifiers_distance_tests_avx2 PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx512" TIMEOUT 300)
  add_test(NAME classifiers_distance_tests_plain COMMAND classifiers_distance_tests)
  set_tests_properties(classifiers_distance_tests_plain PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx2,fma,ssse3,sse2" TIMEOUT 300)
endif()
