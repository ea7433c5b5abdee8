# The internal implementations, family by family: the edge cases as tables,
# and each primitive against a plain reference loop over random vectors.
fr_add_test(primitives_family_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StatusOrderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArithmeticTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IntegerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FillConvertTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FunctionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StatisticsTest.cpp
  DEPS fr_primitives)
# The same tests on the narrower paths that a processor with AVX-512 or AVX2
# would otherwise never take: the AVX2 kernels, the SSE2 kernels (the complex
# product then takes its extended loop), and the plain loops alone.
if(TARGET primitives_family_tests)
  add_test(NAME primitives_family_tests_avx2 COMMAND primitives_family_tests)
  set_tests_properties(primitives_family_tests_avx2 PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx512" TIMEOUT 300)
  add_test(NAME primitives_family_tests_sse2 COMMAND primitives_family_tests)
  set_tests_properties(primitives_family_tests_sse2 PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx2,ssse3" TIMEOUT 300)
  add_test(NAME primitives_family_tests_plain COMMAND primitives_family_tests)
  set_tests_properties(primitives_family_tests_plain PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx2,fma,ssse3,sse2" TIMEOUT 300)
endif()
