// Uncontended costs of the framework lock and the property lock, with
// std::recursive_mutex doing the same work as the reference.
//
// A hold through IFlLock creates and frees a section object (built in a
// per-thread pool, every step inline); the property lock's setters and
// getters take an uncontended hold in place, with no section object. With no
// trace listener a hold checks the listener count once when taken and once
// when ended. A re-entrant hold makes no atomic operation.
//
// Both locks skip their locked instructions while the process has never
// started a second thread (glibc's mutexes do so on their own; the framework
// lock asks the same flag): a first hold is then two plain stores. Pass
// --multi-threaded to start and join a thread before measuring, which shows
// the cost every program with threads pays: one compare-and-swap each way.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "component/CmLock.h"
#include "pins/FlLocks.h"

namespace {

// --- framework lock

void BM_FlLock_FirstHold(benchmark::State& AState) {
  Ref<IFlLock> lock(TFlLock::Create());
  for (auto _ : AState) {
    Ref<IFlLockSection> section = lock->WriteLock();
    benchmark::DoNotOptimize(section.Get());
  }
}
BENCHMARK(BM_FlLock_FirstHold);

void BM_FlLock_ReentrantHold(benchmark::State& AState) {
  Ref<IFlLock> lock(TFlLock::Create());
  Ref<IFlLockSection> outer = lock->WriteLock();
  for (auto _ : AState) {
    Ref<IFlLockSection> section = lock->WriteLock();
    benchmark::DoNotOptimize(section.Get());
  }
}
BENCHMARK(BM_FlLock_ReentrantHold);

// --- property lock

void BM_CmLock_SetterUnchanged(benchmark::State& AState) {
  int notifications = 0;
  Ref<TCmLock> lock = TCmLock::Create([&] { ++notifications; });
  int32_t field = 7;
  for (auto _ : AState) benchmark::DoNotOptimize(lock->Setter(field, 7, TCmPropUpdateFunc()));
  benchmark::DoNotOptimize(notifications);
}
BENCHMARK(BM_CmLock_SetterUnchanged);

void BM_CmLock_SetterChangedAndNotified(benchmark::State& AState) {
  int notifications = 0;
  int updates = 0;
  Ref<TCmLock> lock = TCmLock::Create([&] { ++notifications; });
  const TCmPropUpdateFunc update = [&] { ++updates; };
  int32_t field = 0;
  int32_t next = 1;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(lock->Setter(field, next, update));
    next ^= 1;
  }
  benchmark::DoNotOptimize(notifications + updates);
}
BENCHMARK(BM_CmLock_SetterChangedAndNotified);

// --- std::recursive_mutex doing the same

void BM_StdRecursiveMutex_FirstHold(benchmark::State& AState) {
  std::recursive_mutex mutex;
  for (auto _ : AState) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StdRecursiveMutex_FirstHold);

void BM_StdRecursiveMutex_ReentrantHold(benchmark::State& AState) {
  std::recursive_mutex mutex;
  std::lock_guard<std::recursive_mutex> outer(mutex);
  for (auto _ : AState) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StdRecursiveMutex_ReentrantHold);

// A setter written directly on std::recursive_mutex with the same compare,
// assign and notify steps.
struct TStdSetter {
  std::recursive_mutex Mutex;
  std::function<void()> Notify;
  bool Set(int32_t& AField, int32_t AValue, const std::function<void()>& AUpdated) {
    std::lock_guard<std::recursive_mutex> hold(Mutex);
    if (AField == AValue) return false;
    AField = AValue;
    if (AUpdated) AUpdated();
    if (Notify) Notify();
    return true;
  }
};

void BM_StdRecursiveMutex_SetterUnchanged(benchmark::State& AState) {
  int notifications = 0;
  TStdSetter setter;
  setter.Notify = [&] { ++notifications; };
  int32_t field = 7;
  for (auto _ : AState) benchmark::DoNotOptimize(setter.Set(field, 7, {}));
  benchmark::DoNotOptimize(notifications);
}
BENCHMARK(BM_StdRecursiveMutex_SetterUnchanged);

void BM_StdRecursiveMutex_SetterChangedAndNotified(benchmark::State& AState) {
  int notifications = 0;
  int updates = 0;
  TStdSetter setter;
  setter.Notify = [&] { ++notifications; };
  const std::function<void()> update = [&] { ++updates; };
  int32_t field = 0;
  int32_t next = 1;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(setter.Set(field, next, update));
    next ^= 1;
  }
  benchmark::DoNotOptimize(notifications + updates);
}
BENCHMARK(BM_StdRecursiveMutex_SetterChangedAndNotified);

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first, so that Google Benchmark does not reject it.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--multi-threaded")
      std::thread([] {}).join();
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
