// The pooled block store beside glibc, in the same run: StoreAllocate/
// StoreDeallocate against malloc/free and aligned_alloc(32, n)/free.
//
// - Pair: one allocation and its release, the same size every time (64 B,
//   8 KiB, 1 MiB): a recycled size, the store's steady state.
// - Burst: 1000 allocations, then their 1000 releases in the same order, of
//   mixed power-of-two sizes from 32 B to 64 KiB (one fixed pseudo-random
//   sequence); time per allocation+release.
// Each runs on one thread and on two threads at once (Threads(2): both work
// the same process-wide store; glibc gives each thread its own cache).
// Nothing steps the message loop here, so the store is never trimmed, as in
// the headless program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "buffers/BfInternalStore.h"

namespace {

struct TStore {
  static void* Allocate(size_t ASize) { return StoreAllocate(static_cast<uint32_t>(ASize)); }
  static void Release(void* ABlock, size_t ASize) { StoreDeallocate(ABlock, static_cast<uint32_t>(ASize)); }
};

struct TMalloc {
  static void* Allocate(size_t ASize) { return std::malloc(ASize); }
  static void Release(void* ABlock, size_t) { std::free(ABlock); }
};

struct TAlignedAlloc {
  static void* Allocate(size_t ASize) { return std::aligned_alloc(32, ASize); }
  static void Release(void* ABlock, size_t) { std::free(ABlock); }
};

template <class TAllocator>
void BM_Pair(benchmark::State& AState) {
  const size_t size = size_t(AState.range(0));
  for (auto _ : AState) {
    void* p = TAllocator::Allocate(size);
    benchmark::DoNotOptimize(p);
    TAllocator::Release(p, size);
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()));
}

// The burst's sizes: 2^5 to 2^16 bytes, the same sequence in every run.
const std::vector<size_t>& BurstSizes() {
  static const std::vector<size_t> sizes = [] {
    std::vector<size_t> r(1000);
    uint32_t x = 2463534242u;
    for (size_t& s : r) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      s = size_t(1) << (5 + x % 12);
    }
    return r;
  }();
  return sizes;
}

template <class TAllocator>
void BM_Burst(benchmark::State& AState) {
  const std::vector<size_t>& sizes = BurstSizes();
  std::vector<void*> blocks(sizes.size());
  for (auto _ : AState) {
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = TAllocator::Allocate(sizes[i]);
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i = 0; i < sizes.size(); ++i) TAllocator::Release(blocks[i], sizes[i]);
  }
  // One item: one allocation and its release.
  AState.SetItemsProcessed(int64_t(AState.iterations()) * int64_t(sizes.size()));
}

void PairSizes(benchmark::internal::Benchmark* ABench) {
  ABench->Arg(64)->Arg(8192)->Arg(1 << 20)->Threads(1)->Threads(2);
}

BENCHMARK_TEMPLATE(BM_Pair, TStore)->Apply(PairSizes);
BENCHMARK_TEMPLATE(BM_Pair, TMalloc)->Apply(PairSizes);
BENCHMARK_TEMPLATE(BM_Pair, TAlignedAlloc)->Apply(PairSizes);
BENCHMARK_TEMPLATE(BM_Burst, TStore)->Threads(1)->Threads(2);
BENCHMARK_TEMPLATE(BM_Burst, TMalloc)->Threads(1)->Threads(2);
BENCHMARK_TEMPLATE(BM_Burst, TAlignedAlloc)->Threads(1)->Threads(2);

}  // namespace

BENCHMARK_MAIN();
