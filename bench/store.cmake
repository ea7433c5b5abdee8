fr_add_bench(bench_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store/StoreBench.cpp
  DEPS fr_buffers)
