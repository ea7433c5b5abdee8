// Section memory of the framework locks: per-thread lists of section blocks
// kept for reuse. Included by FlLocks.cpp only, where every step is inlined
// into the making and freeing of a section (one per hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// Blocks of section objects kept for reuse, per thread, by size [16-byte
// steps up to 256 bytes]. A block freed on another thread than the one that
// made it joins the freeing thread's list; each list keeps at most
// SectionPoolKeep blocks, so a thread that only frees cannot hoard memory.
// Builds with AddressSanitizer use the heap directly, so that it still sees
// every use of a freed section.
#if defined(__SANITIZE_ADDRESS__)
#define FR_SECTION_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FR_SECTION_POOL 0
#endif
#endif
#ifndef FR_SECTION_POOL
#define FR_SECTION_POOL 1
#endif

constexpr std::size_t SectionPoolStep = 16;
constexpr std::size_t SectionPoolClasses = 16;
constexpr uint32_t SectionPoolKeep = 32;

// The lists themselves are trivially destructible and constant-initialised,
// so reaching them is one thread-local access with no initialisation
// guard; a second thread-local object, made when the thread first keeps a
// block, frees the kept blocks when the thread ends and marks the lists
// closed, so that sections freed later in thread or process exit go to the
// heap.
struct TSectionPool {
  struct TFree {
    TFree* Next;
  };
  TFree* Heads[SectionPoolClasses];
  uint32_t Counts[SectionPoolClasses];
  bool Open;    // the cleanup object exists and the thread is not ending
  bool Closed;  // the thread is ending: use the heap
};

constinit thread_local TSectionPool ThreadPool{};

struct TSectionPoolCleanup {
  ~TSectionPoolCleanup() {
    ThreadPool.Open = false;
    ThreadPool.Closed = true;
    for (TSectionPool::TFree*& head : ThreadPool.Heads)
      while (head != nullptr) ::operator delete(std::exchange(head, head->Next));
  }
};

// A thread's first use of its lists registers the cleanup and opens them;
// once they are closed, none.
[[gnu::noinline]] TSectionPool* OpenThreadPool() {
  if (ThreadPool.Closed) return nullptr;
  thread_local TSectionPoolCleanup cleanup;
  (void)cleanup;
  ThreadPool.Open = true;
  return &ThreadPool;
}

// The pool functions are forced inline: a section is made and freed on every
// hold, and each call level costs as much as the list step itself.
#define FR_POOL_INLINE [[gnu::always_inline]] inline

// This thread's lists, or none once they are closed (or in builds that use
// the heap directly). The cleanup is registered before a block is kept.
FR_POOL_INLINE TSectionPool* ThreadSectionPool() {
  if (!FR_SECTION_POOL) return nullptr;
  TSectionPool& pool = ThreadPool;
  if (pool.Open) [[likely]]
    return &pool;
  return OpenThreadPool();
}

FR_POOL_INLINE void* PoolTake(TSectionPool& APool, std::size_t AClass) {
  if (TSectionPool::TFree* block = APool.Heads[AClass]) {
    APool.Heads[AClass] = block->Next;
    --APool.Counts[AClass];
    return block;
  }
  return ::operator new((AClass + 1) * SectionPoolStep);
}

FR_POOL_INLINE void PoolGive(TSectionPool& APool, void* ABlock, std::size_t AClass) {
  if (APool.Counts[AClass] >= SectionPoolKeep) {
    ::operator delete(ABlock);
    return;
  }
  auto* block = static_cast<TSectionPool::TFree*>(ABlock);
  block->Next = APool.Heads[AClass];
  APool.Heads[AClass] = block;
  ++APool.Counts[AClass];
}

FR_POOL_INLINE std::size_t SectionClass(std::size_t ASize) { return (ASize + SectionPoolStep - 1) / SectionPoolStep - 1; }

FR_POOL_INLINE void* PooledNew(std::size_t ASize) {
  const std::size_t sizeClass = SectionClass(ASize);
  if (sizeClass < SectionPoolClasses)
    if (TSectionPool* pool = ThreadSectionPool()) return PoolTake(*pool, sizeClass);
  return ::operator new(ASize);
}

FR_POOL_INLINE void PooledDelete(void* APointer, std::size_t ASize) noexcept {
  const std::size_t sizeClass = SectionClass(ASize);
  if (sizeClass < SectionPoolClasses)
    if (TSectionPool* pool = ThreadSectionPool()) {
      PoolGive(*pool, APointer, sizeClass);
      return;
    }
  ::operator delete(APointer);
}

}  // namespace
