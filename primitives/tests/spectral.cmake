# The spectral, correlation, convolution, FIR, random and test-signal
# primitives: exact small cases, status codes, and properties and long double
# references on random inputs.
fr_add_test(primitives_spectral_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FFTTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CorrelationTest.cpp
  DEPS fr_primitives)
# The same tests on the plain loops: the FFT's vector passes give the same
# bits as its plain ones, which only this run takes on a processor with AVX2.
if(TARGET primitives_spectral_tests)
  add_test(NAME primitives_spectral_tests_plain COMMAND primitives_spectral_tests)
  set_tests_properties(primitives_spectral_tests_plain PROPERTIES ENVIRONMENT "FR_PRIMITIVES_DISABLE_SIMD=avx2,fma,ssse3,sse2" TIMEOUT 300)
endif()
