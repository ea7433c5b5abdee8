// Element-wise operations of the integer, complex and block buffers beside
// memcpy of the same item size, in the same run. Every case reports the
// bytes it actually moves per iteration: memcpy reads one operand and writes
// one (2 x n x item size), an in-place operation with another buffer reads
// two operands and writes one (3 x n x item size). The bandwidths therefore
// compare directly; the operations' goal is at least 90 % of memcpy's at
// 1 048 576 items. Note that the counted bytes are those the program asks
// for: a memcpy destination that is not in the cache is also read by the
// processor before it is written, an in-place destination is not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "buffers/BfBlockBuffer.h"
#include "buffers/BfComplexBuffer.h"
#include "buffers/BfIntegerBuffer.h"

namespace {

// Bytes moved per iteration by memcpy (one read, one write) and by an
// in-place operation with another buffer (two reads, one write).
int64_t CopyBytes(int64_t AItems, int64_t AItemSize) { return 2 * AItems * AItemSize; }
int64_t InPlaceBytes(int64_t AItems, int64_t AItemSize) { return 3 * AItems * AItemSize; }

void BM_Memcpy(benchmark::State& AState, size_t AItemSize) {
  const size_t bytes = size_t(AState.range(0)) * AItemSize;
  std::vector<unsigned char> src(bytes, 1), dst(bytes, 0);
  for (auto _ : AState) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * CopyBytes(AState.range(0), int64_t(AItemSize)));
}

void BM_IntegerAdd(benchmark::State& AState) {
  const uint32_t n = uint32_t(AState.range(0));
  Ref<TBfIntegerBuffer> a = TBfIntegerBuffer::CreateValue(1, n);
  Ref<TBfIntegerBuffer> b = TBfIntegerBuffer::CreateValue(0, n);
  for (auto _ : AState) {
    b->Add(a);
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * InPlaceBytes(n, 4));
}

void BM_ComplexMultiply(benchmark::State& AState) {
  const uint32_t n = uint32_t(AState.range(0));
  Ref<TBfComplexBuffer> a = TBfComplexBuffer::CreateValue({1.0, 0.0}, n);
  Ref<TBfComplexBuffer> b = TBfComplexBuffer::CreateValue({0.5, 0.25}, n);
  for (auto _ : AState) {
    b->Multiply(a);
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * InPlaceBytes(n, 16));
}

void BM_BlockAdd(benchmark::State& AState) {
  const uint32_t n = uint32_t(AState.range(0));
  Ref<TBfBlockBuffer> a = TBfBlockBuffer::CreateSize(n);
  Ref<TBfBlockBuffer> b = TBfBlockBuffer::CreateSize(n);
  a->Zero();
  b->SetValue(7);
  for (auto _ : AState) {
    b->Add(a);
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * InPlaceBytes(n, 1));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Memcpy, int32, 4)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_IntegerAdd)->Arg(1024)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Memcpy, complex, 16)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_ComplexMultiply)->Arg(1024)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Memcpy, byte, 1)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_BlockAdd)->Arg(1024)->Arg(1 << 20);

BENCHMARK_MAIN();
