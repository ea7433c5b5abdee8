// The pooled block store beside glibc, in the same run: StoreAllocate/
// StoreDeallocate against malloc/free and aligned_alloc(32, n)/free.
//
// - Pair: one allocation and its release, the same size every time (64 B,
//   8 KiB, 1 MiB): a recycled size, the store's steady state.
// - Burst: 1000 allocations, then their 1000 releases in the same order, of
//   mixed power-of-two sizes from 32 B to 64 KiB (one fixed pseudo-random
//   sequence); time per allocation+release.
// Each runs on one thread and on two threads at once (Threads(2): both work
// the same process-wide store, each from its own thread cache; glibc gives
// each thread its own cache too). Nothing steps the message loop here, so
// the store is never trimmed, as in the headless program.
//
// After Google Benchmark's own lines the program prints the cases side by
// side: CPU time per allocation+release of the store, malloc and
// aligned_alloc, and the store's time over malloc's. With
// --benchmark_repetitions=N it takes the medians (the machine may be
// shared; single runs move with its load).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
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

// Google Benchmark's console output, then the side-by-side table.
class TSideBySide : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& ARuns) override {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run& r : ARuns) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      if (r.iterations == 0) continue;
      if (median) FAnyMedian = true;
      // "BM_Pair<TStore>" -> case "BM_Pair", allocator "TStore".
      const std::string& f = r.run_name.function_name;
      const size_t lt = f.find('<');
      if (lt == std::string::npos) continue;
      const std::string kind = f.substr(0, lt), allocator = f.substr(lt + 1, f.size() - lt - 2);
      TCell& cell = FCells[{kind, r.run_name.args, r.threads}][allocator];
      if (cell.Median && !median) continue;  // a median wins over single runs
      // CPU time per iteration in ns; a burst iteration is many pairs.
      double ns = r.GetAdjustedCPUTime() * ToNanoseconds(r.time_unit);
      if (kind == "BM_Burst") ns /= double(BurstSizes().size());
      cell = {ns, median};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSide by side: CPU time per allocation+release [ns]%s\n",
                FAnyMedian ? " (medians)" : "");
    std::printf("%-16s %7s %10s %10s %14s %13s\n", "case", "threads", "store", "malloc", "aligned_alloc",
                "store/malloc");
    for (const auto& row : FCells) {
      const std::string& kind = std::get<0>(row.first);
      const std::string& args = std::get<1>(row.first);
      const int64_t threads = std::get<2>(row.first);
      const std::map<std::string, TCell>& cells = row.second;
      const std::string name = kind == "BM_Pair" ? "pair " + SizeText(args) : "burst mixed";
      auto at = [&](const char* AAllocator) {
        const auto it = cells.find(AAllocator);
        return it == cells.end() ? -1.0 : it->second.Ns;
      };
      const double store = at("TStore"), malloc = at("TMalloc"), aligned = at("TAlignedAlloc");
      std::printf("%-16s %7d %10.1f %10.1f %14.1f", name.c_str(), int(threads), store, malloc, aligned);
      if (store > 0 && malloc > 0)
        std::printf(" %13.2f\n", store / malloc);
      else
        std::printf(" %13s\n", "-");
    }
  }

 private:
  struct TCell {
    double Ns = 0;
    bool Median = false;
  };
  static double ToNanoseconds(benchmark::TimeUnit AUnit) {
    switch (AUnit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  static std::string SizeText(const std::string& AArgs) {
    const long n = std::strtol(AArgs.c_str(), nullptr, 10);
    if (n >= (1 << 20) && n % (1 << 20) == 0) return std::to_string(n >> 20) + " MiB";
    if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
    return std::to_string(n) + " B";
  }
  // Sorted by case, then size (as text: "1048576" < "64" < "8192", so by
  // length first), then threads.
  struct TKeyLess {
    bool operator()(const std::tuple<std::string, std::string, int64_t>& A,
                    const std::tuple<std::string, std::string, int64_t>& B) const {
      const auto la = std::get<1>(A).size(), lb = std::get<1>(B).size();
      return std::tie(std::get<0>(A), la, std::get<1>(A), std::get<2>(A)) <
             std::tie(std::get<0>(B), lb, std::get<1>(B), std::get<2>(B));
    }
  };
  std::map<std::tuple<std::string, std::string, int64_t>, std::map<std::string, TCell>, TKeyLess> FCells;
  bool FAnyMedian = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
