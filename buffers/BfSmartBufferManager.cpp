#include "buffers/BfSmartBufferManager.h"

#include "buffers/BfInternalStore.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "component/core/CmTimer.h"
#include "primitives/CmMalloc.h"

namespace {

// Idle ticks a list waits, beyond its free blocks, before it shrinks.
constexpr uint32_t cIdleTicks = 8;

void* AlignedRawAllocate(uint32_t ASize) noexcept {
  // AlignedAlloc takes a signed 32-bit count; a larger size must not wrap
  // into a small block.
  if (ASize > uint32_t(INT32_MAX)) return nullptr;
  return AlignedAlloc(static_cast<int32_t>(ASize));
}

void AlignedRawFree(void* ABlock) noexcept { AlignedFree(ABlock); }

// A short wait for another thread that is inside a few instructions: spin a
// little, then give the core away.
void Backoff(uint32_t& AAttempt) noexcept {
  if (AAttempt++ < 64)
    __builtin_ia32_pause();
  else
    std::this_thread::yield();
}

// The asymmetric barrier (see the header): registered once per process;
// without it threads keep no caches.
bool HeavyBarrierAvailable() noexcept {
  static const bool available =
      syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return available;
}

// Every running thread of the process executes a full memory barrier before
// this returns (and so does the caller).
void HeavyBarrier() noexcept { syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }

// The registry of thread caches: each store's FCaches, each cache's FStore.
// Taken when a thread makes or ends its cache, by Gather and by a store's
// end; never on the allocation path. Never destroyed: threads may end
// during the exit.
std::mutex& Registry() noexcept {
  static std::mutex* const registry = new std::mutex();
  return *registry;
}

std::atomic<uint64_t> gNextStoreId{1};

}  // namespace

TBfRawBlockFunctions BfAlignedRawBlocks() noexcept { return {&AlignedRawAllocate, &AlignedRawFree}; }

// ---------------------------------------------------------------------------
// TBfStoreLock

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic itself");

void TBfStoreLock::LockContended() noexcept {
  // The holder is inside for a few instructions: try again a few times
  // while it finishes, then sleep in the kernel until unlock wakes us.
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    __builtin_ia32_pause();
    uint32_t expected = cFree;
    if (FState.load(std::memory_order_relaxed) == cFree &&
        FState.compare_exchange_weak(expected, cTaken, std::memory_order_acquire, std::memory_order_relaxed))
      return;
  }
  // Taken from here on as "parked", so that our unlock wakes the next one.
  while (FState.exchange(cParked, std::memory_order_acquire) != cFree)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&FState), FUTEX_WAIT_PRIVATE, cParked, nullptr, nullptr, 0);
}

void TBfStoreLock::WakeOne() noexcept {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&FState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------
// TBfThreadCache: one thread's cache of one store

// Per size a stack of free blocks, the most recently returned on top. Only
// the owning thread pushes and pops, inside Enter ... Leave; a gatherer
// (Gather, under the registry lock) empties it only after claiming it and
// seeing the owner not busy.
class alignas(64) TBfThreadCache {
 public:
  static constexpr uint32_t cSlots = 64;
  static constexpr uint32_t cMaxBlocks = 16;

  // Blocks a thread keeps per size: 16 up to 64 KiB, 4 up to 1 MiB, 2 up
  // to 4 MiB; larger sizes always go to their list.
  static uint32_t Capacity(uint32_t ASize) noexcept {
    if (ASize <= (uint32_t(1) << 16)) return cMaxBlocks;
    if (ASize <= (uint32_t(1) << 20)) return 4;
    if (ASize <= (uint32_t(1) << 22)) return 2;
    return 0;
  }

  // The slot of a size: a power of two 2^k has slot k, any other size one
  // of the upper 32 slots by a multiplicative hash. A slot serves the first
  // size that took it (until the next Gather); another size meeting it
  // goes to its list directly.
  static uint32_t SlotOf(uint32_t ASize) noexcept {
    // (No std::has_single_bit: without a popcount instruction in the
    // baseline it becomes a library call.)
    if ((ASize & (ASize - 1)) == 0) return uint32_t(std::countr_zero(ASize));
    return 32 + ((ASize * 0x9E3779B1u) >> 27);
  }

  enum class TResult { Done, Empty, Unassigned, OtherSize, Claimed };

  // The allocation's fast path: the top block of ASize's stack, when the
  // slot serves ASize and holds a block and no gatherer claims the cache;
  // false otherwise (Pop then tells why).
  bool TryPop(uint32_t ASize, void*& ABlock) noexcept {
    TEntry& e = FEntries[SlotOf(ASize)];
    if (!Enter()) return false;
    const bool hit = e.Size == ASize && e.Count > 0;
    if (hit) {
      ABlock = e.Blocks[--e.Count];
      e.Used = true;
      e.Bonus = 1;  // took a free block: the countdown counts it
    }
    Leave();
    return hit;
  }

  // The release's fast path: ABlock on top of ASize's stack when it has
  // room; false otherwise (Push then does the rest).
  bool TryPush(uint32_t ASize, void* ABlock) noexcept {
    TEntry& e = FEntries[SlotOf(ASize)];
    if (!Enter()) return false;
    const bool room = e.Size == ASize && e.Count < e.Capacity;
    if (room) {
      e.Blocks[e.Count++] = ABlock;
      e.Used = true;
      e.Bonus = 0;
    }
    Leave();
    return room;
  }

  TBfThreadCache(TBfSmartBufferManager* AStore, uint64_t AStoreId) : FStore(AStore), FStoreId(AStoreId) {}

  // The top block of ASize into ABlock (Done); Empty when the size has no
  // block here, Unassigned when its slot is free.
  TResult Pop(uint32_t ASize, void*& ABlock) noexcept {
    TEntry& e = FEntries[SlotOf(ASize)];
    if (!Enter()) return TResult::Claimed;
    TResult r = TResult::Done;
    if (e.Size != ASize) {
      r = e.Size == 0 ? TResult::Unassigned : TResult::OtherSize;
    } else if (e.Count == 0) {
      r = TResult::Empty;
    } else {
      ABlock = e.Blocks[--e.Count];
      e.Used = true;
      e.Bonus = 1;  // took a free block: the countdown counts it
    }
    Leave();
    return r;
  }

  // ABlock on top of ASize's stack (Done). A full stack first gives its
  // older half to ASpill (ASpilled blocks, oldest first), which the caller
  // appends to the list.
  TResult Push(uint32_t ASize, void* ABlock, void** ASpill, uint32_t& ASpilled) noexcept {
    TEntry& e = FEntries[SlotOf(ASize)];
    ASpilled = 0;
    if (!Enter()) return TResult::Claimed;
    TResult r = TResult::Done;
    if (e.Size != ASize) {
      r = e.Size == 0 ? TResult::Unassigned : TResult::OtherSize;
    } else {
      const uint32_t capacity = Capacity(ASize);
      if (e.Count >= capacity) {
        const uint32_t half = std::max<uint32_t>(1, capacity / 2);
        std::memcpy(ASpill, e.Blocks, half * sizeof(void*));
        std::memmove(e.Blocks, e.Blocks + half, (e.Count - half) * sizeof(void*));
        e.Count -= half;
        ASpilled = half;
      }
      e.Blocks[e.Count++] = ABlock;
      e.Used = true;
      e.Bonus = 0;
    }
    Leave();
    return r;
  }

  // Gives ASize's slot to ASize (if free) and puts ACount blocks (oldest
  // first) on its stack, recording a use with ABonus. The slow paths call it
  // after the list of ASize exists; the stack is empty then (only the owner
  // fills it, a gatherer only empties it). Waits out a claim.
  void Fill(uint32_t ASize, void* const* ABlocks, uint32_t ACount, uint8_t ABonus) noexcept {
    TEntry& e = FEntries[SlotOf(ASize)];
    while (!Enter()) WaitWhileClaimed();
    if (e.Size == 0) {
      e.Size = ASize;
      e.Capacity = Capacity(ASize);
    }
    if (e.Size == ASize) {
      const uint32_t n = std::min(ACount, Capacity(ASize) - std::min(e.Count, Capacity(ASize)));
      for (uint32_t i = 0; i < n; ++i) e.Blocks[e.Count++] = ABlocks[i];
      e.Used = true;
      e.Bonus = ABonus;
    }
    Leave();
  }

  void WaitWhileClaimed() const noexcept {
    for (uint32_t attempt = 0; FClaim.load(std::memory_order_acquire) != 0;) Backoff(attempt);
  }

  // Counted blocks of this thread: only the owner writes them (a load and a
  // store, no locked instruction); others read whole values.
  void CountTaken() noexcept { FTaken.store(FTaken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
  void CountReturned() noexcept {
    FReturned.store(FReturned.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

 private:
  friend class TBfSmartBufferManager;
  friend struct TBfThreadCaches;

  struct TEntry {
    uint32_t Size = 0;      // the size this slot serves; 0: free
    uint32_t Count = 0;     // blocks on the stack
    uint32_t Capacity = 0;  // Capacity(Size)
    bool Used = false;      // used since the last Gather
    uint8_t Bonus = 0;      // 1 when the last use took a free block
    void* Blocks[cMaxBlocks];
  };

  // The owner's side of the claim: busy with a plain store, then look for a
  // claim. The compiler must keep that order; the processor's store buffer
  // is the gatherer's business (its asymmetric barrier drains it).
  bool Enter() noexcept {
    FBusy.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (FClaim.load(std::memory_order_acquire) == 0) [[likely]]
      return true;
    FBusy.store(0, std::memory_order_release);
    return false;
  }
  void Leave() noexcept { FBusy.store(0, std::memory_order_release); }

  std::atomic<uint32_t> FBusy{0};   // the owner is inside Enter ... Leave
  std::atomic<uint32_t> FClaim{0};  // a gatherer wants the cache
  std::atomic<int64_t> FTaken{0};
  std::atomic<int64_t> FReturned{0};
  TBfSmartBufferManager* FStore;  // under the registry lock; nullptr once the store is gone
  uint64_t FStoreId;
  TEntry FEntries[cSlots];
};

namespace {

// The calling thread's caches seen last: two, so that a thread working two
// stores by turns (the process-wide one and a test's) finds both at once.
// Initial-exec: the library is linked into programs, so these are plain
// offsets from the thread pointer (no lookup call on the allocation path).
#define FR_STORE_TLS __attribute__((tls_model("initial-exec")))
thread_local FR_STORE_TLS uint64_t tCacheIds[2] = {0, 0};
thread_local FR_STORE_TLS TBfThreadCache* tCaches[2] = {nullptr, nullptr};
// Set once the thread's caches have been given back (the thread is ending):
// later calls of this thread go to the lists.
thread_local FR_STORE_TLS bool tCachesEnded = false;
#undef FR_STORE_TLS

// The calling thread's cache of the store AId when it is the one seen last.
inline TBfThreadCache* LastCacheOf(uint64_t AId) noexcept {
  return tCacheIds[0] == AId ? tCaches[0] : nullptr;
}

}  // namespace

// All caches of one thread. Its end (the thread's end) gives every cached
// block back to its store's lists and folds the thread's counts into the
// store's.
struct TBfThreadCaches {
  std::vector<TBfThreadCache*> All;

  ~TBfThreadCaches() {
    std::lock_guard<std::mutex> hold(Registry());
    for (TBfThreadCache* c : All) {
      if (TBfSmartBufferManager* store = c->FStore) {
        // No gatherer can hold a claim: gatherers hold the registry lock.
        store->FlushCache(*c);
        store->CountBlocks(c->FTaken.load(std::memory_order_relaxed), c->FReturned.load(std::memory_order_relaxed));
        std::erase(store->FCaches, c);
      }
      delete c;
    }
    All.clear();
    tCacheIds[0] = tCacheIds[1] = 0;
    tCaches[0] = tCaches[1] = nullptr;
    tCachesEnded = true;
  }
};

namespace {
TBfThreadCaches& CachesOfThisThread() {
  thread_local TBfThreadCaches caches;
  return caches;
}
}  // namespace

// ---------------------------------------------------------------------------
// TBfSmartBufferList

TBfSmartBufferList::TBfSmartBufferList(uint32_t ASize, const TBfRawBlockFunctions& ARaw)
    : FSize(ASize), FRaw(ARaw) {
  // Room for a burst's worth of returns, so that a steady stream of one size
  // never makes the list grow.
  BufferList.reserve(16);
}

TBfSmartBufferList::~TBfSmartBufferList() {
  for (void* block : BufferList) FRaw.Free(block);
}

void* TBfSmartBufferList::TakeFree() noexcept {
  FCountDown = FreeCount() + cIdleTicks;
  if (BufferList.empty()) return nullptr;
  void* block = BufferList.back();
  BufferList.pop_back();
  return block;
}

void* TBfSmartBufferList::NewBlock() const {
  void* block = FRaw.Allocate(FSize);
  if (block == nullptr) throw EOutOfMemory("Out of memory");
  return block;
}

void* TBfSmartBufferList::Allocate() {
  void* block = TakeFree();
  return block != nullptr ? block : NewBlock();
}

void TBfSmartBufferList::Deallocate(void* ADataPtr) {
  BufferList.push_back(ADataPtr);
  FCountDown = FreeCount() + cIdleTicks;
}

uint32_t TBfSmartBufferList::TakeBatch(void** ABlocks, uint32_t ACount) noexcept {
  const uint32_t n = std::min(ACount, FreeCount());
  const size_t first = BufferList.size() - n;
  for (uint32_t i = 0; i < n; ++i) ABlocks[i] = BufferList[first + i];
  BufferList.resize(first);
  return n;
}

void TBfSmartBufferList::PutBatch(void* const* ABlocks, uint32_t ACount) {
  BufferList.insert(BufferList.end(), ABlocks, ABlocks + ACount);  // all or nothing
}

void TBfSmartBufferList::NoteUse(uint32_t ABonus) noexcept { FCountDown = FreeCount() + cIdleTicks + ABonus; }

bool TBfSmartBufferList::DownSize() noexcept {
  if (FCountDown > 0) {
    --FCountDown;
    while (FreeCount() > FCountDown) {
      FRaw.Free(BufferList.back());
      BufferList.pop_back();
    }
  }
  return FCountDown == 0;
}

// ---------------------------------------------------------------------------
// TBfSmartBufferManager

TBfSmartBufferManager::TBfSmartBufferManager(const TBfRawBlockFunctions& ARaw, bool AThreadCaches)
    : FRaw(ARaw),
      FThreadCaches(AThreadCaches && HeavyBarrierAvailable()),
      FId(gNextStoreId.fetch_add(1, std::memory_order_relaxed)) {
  // One entry per size in use: one per power of two plus the container size
  // in practice, so this never grows.
  ChainsList.reserve(64);
  FTimer.reset(CreateComponent<TCmTimer>(nullptr));
  FTimer->SetOnTimer(TNotifyEvent([this](TObject* ASender) { TrimTick(ASender); }));
  FTimer->SetInterval(cTrimInterval);
}

TBfSmartBufferManager::~TBfSmartBufferManager() {
  StopTrimTimer();
  // The caches of this store give their blocks back and are left to their
  // threads, which free them (nobody uses a store while it is destroyed).
  Gather();
  {
    std::lock_guard<std::mutex> hold(Registry());
    for (TBfThreadCache* c : FCaches) c->FStore = nullptr;
    FCaches.clear();
  }
  ReleaseMemory();
}

void TBfSmartBufferManager::StopTrimTimer() noexcept {
  if (FTimerStopped.exchange(true)) return;
  // Freeing the timer kills its platform timer and waits for a tick being
  // dispatched on another thread to return.
  FTimer.reset();
}

TBfSmartBufferList& TBfSmartBufferManager::ListOf(uint32_t ASize) {
  const size_t count = ChainsList.size();
  if (FLastHit < count && ChainsList[FLastHit]->Size() == ASize) return *ChainsList[FLastHit];
  for (size_t i = 0; i < count; ++i) {
    if (ChainsList[i]->Size() == ASize) {
      FLastHit = i;
      return *ChainsList[i];
    }
  }
  ChainsList.push_back(std::make_unique<TBfSmartBufferList>(ASize, FRaw));  // may raise: nothing changed yet
  FLastHit = count;
  return *ChainsList.back();
}

TBfThreadCache* TBfSmartBufferManager::CacheOfThisThread() noexcept {
  if (tCacheIds[0] == FId) return tCaches[0];
  if (tCacheIds[1] == FId) {
    std::swap(tCacheIds[0], tCacheIds[1]);
    std::swap(tCaches[0], tCaches[1]);
    return tCaches[0];
  }
  if (tCachesEnded) return nullptr;
  try {
    TBfThreadCaches& mine = CachesOfThisThread();
    std::lock_guard<std::mutex> hold(Registry());
    // Caches of stores that are gone are freed here.
    std::erase_if(mine.All, [](TBfThreadCache* c) {
      if (c->FStore != nullptr) return false;
      delete c;
      return true;
    });
    TBfThreadCache* found = nullptr;
    for (TBfThreadCache* c : mine.All)
      if (c->FStoreId == FId) found = c;
    if (found == nullptr) {
      mine.All.reserve(mine.All.size() + 1);
      FCaches.reserve(FCaches.size() + 1);
      found = new TBfThreadCache(this, FId);
      mine.All.push_back(found);
      FCaches.push_back(found);
    }
    tCacheIds[1] = tCacheIds[0];
    tCaches[1] = tCaches[0];
    tCacheIds[0] = FId;
    tCaches[0] = found;
    return found;
  } catch (...) {
    return nullptr;  // no memory for a cache: this call goes to the lists
  }
}

void TBfSmartBufferManager::CountBlocks(int64_t ATaken, int64_t AReturned) noexcept {
  FTaken.fetch_add(ATaken, std::memory_order_relaxed);
  FReturned.fetch_add(AReturned, std::memory_order_relaxed);
}

template <bool Counted>
void* TBfSmartBufferManager::AllocateShared(uint32_t ASize) {
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    TBfSmartBufferList* list = nullptr;
    try {
      list = &ListOf(ASize);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory");  // the guard releases the lock
    }
    if (void* block = list->TakeFree()) {
      if constexpr (Counted) FTaken.fetch_add(1, std::memory_order_relaxed);
      return block;
    }
  }
  // The list had no free block: a new heap block, with the lock released so
  // that other threads go on meanwhile and an exhausted heap raises with the
  // lock free. The list may be trimmed in between; the block is not its
  // business until it comes back.
  void* block = NewBlockOrGathered(ASize);
  if constexpr (Counted) FTaken.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* TBfSmartBufferManager::NewBlockOrGathered(uint32_t ASize) {
  if (void* block = FRaw.Allocate(ASize)) return block;
  if (FThreadCaches) {
    // Free blocks of this size may wait in other threads' caches: gather
    // them before giving up.
    Gather();
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    TBfSmartBufferList* list = nullptr;
    try {
      list = &ListOf(ASize);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory");
    }
    if (void* block = list->TakeFree()) return block;
  }
  throw EOutOfMemory("Out of memory");
}

template <bool Counted>
inline void* TBfSmartBufferManager::AllocateBlock(uint32_t ASize) {
  if (TBfThreadCache* cache = LastCacheOf(FId)) [[likely]] {
    void* block = nullptr;
    if (cache->TryPop(ASize, block)) [[likely]] {
      if constexpr (Counted) cache->CountTaken();
      return block;
    }
  }
  return AllocateSlow<Counted>(ASize);
}

template <bool Counted>
void* TBfSmartBufferManager::AllocateSlow(uint32_t ASize) {
  if (ASize == 0) return nullptr;
  const uint32_t capacity = TBfThreadCache::Capacity(ASize);
  TBfThreadCache* cache = LastCacheOf(FId);
  if (cache == nullptr || capacity == 0) [[unlikely]] {
    cache = FThreadCaches && capacity != 0 ? CacheOfThisThread() : nullptr;
    if (cache == nullptr) return AllocateShared<Counted>(ASize);
  }
  for (;;) {
    void* block = nullptr;
    const TBfThreadCache::TResult r = cache->Pop(ASize, block);
    if (r == TBfThreadCache::TResult::Done) [[likely]] {
      if constexpr (Counted) cache->CountTaken();
      return block;
    }
    if (r == TBfThreadCache::TResult::Claimed) {
      cache->WaitWhileClaimed();
      continue;
    }
    if (r == TBfThreadCache::TResult::OtherSize) return AllocateShared<Counted>(ASize);
    break;  // Empty or Unassigned: refill from the list
  }
  // The most recently returned blocks of the list, up to half a stack, in
  // one visit under the lock.
  void* blocks[TBfThreadCache::cMaxBlocks];
  uint32_t n = 0;
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    TBfSmartBufferList* list = nullptr;
    try {
      list = &ListOf(ASize);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory");
    }
    n = list->TakeBatch(blocks, std::max<uint32_t>(1, capacity / 2));
  }
  void* block = nullptr;
  if (n > 0) {
    block = blocks[n - 1];
    cache->Fill(ASize, blocks, n - 1, 1);
  } else {
    cache->Fill(ASize, nullptr, 0, 0);
    block = NewBlockOrGathered(ASize);
  }
  if constexpr (Counted) cache->CountTaken();
  return block;
}

template <bool Counted>
void TBfSmartBufferManager::DeallocateShared(void* ADataPtr, uint32_t ASize) noexcept {
  if constexpr (Counted) FReturned.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    try {
      ListOf(ASize).Deallocate(ADataPtr);
      return;
    } catch (...) {
      // No memory to record the block: it goes back to the heap below.
    }
  }
  FRaw.Free(ADataPtr);
}

template <bool Counted>
inline void TBfSmartBufferManager::DeallocateBlock(void* ADataPtr, uint32_t ASize) noexcept {
  if (TBfThreadCache* cache = LastCacheOf(FId)) [[likely]] {
    if (ADataPtr != nullptr && cache->TryPush(ASize, ADataPtr)) [[likely]] {
      if constexpr (Counted) cache->CountReturned();
      return;
    }
  }
  DeallocateSlow<Counted>(ADataPtr, ASize);
}

template <bool Counted>
void TBfSmartBufferManager::DeallocateSlow(void* ADataPtr, uint32_t ASize) noexcept {
  if (ADataPtr == nullptr) return;
  const uint32_t capacity = TBfThreadCache::Capacity(ASize);
  TBfThreadCache* cache = LastCacheOf(FId);
  if (cache == nullptr || capacity == 0) [[unlikely]] {
    cache = FThreadCaches && capacity != 0 ? CacheOfThisThread() : nullptr;
    if (cache == nullptr) return DeallocateShared<Counted>(ADataPtr, ASize);
  }
  void* spill[TBfThreadCache::cMaxBlocks];
  uint32_t spilled = 0;
  for (;;) {
    const TBfThreadCache::TResult r = cache->Push(ASize, ADataPtr, spill, spilled);
    if (r == TBfThreadCache::TResult::Claimed) {
      cache->WaitWhileClaimed();
      continue;
    }
    if (r == TBfThreadCache::TResult::OtherSize) return DeallocateShared<Counted>(ADataPtr, ASize);
    if constexpr (Counted) cache->CountReturned();
    if (r == TBfThreadCache::TResult::Done && spilled == 0) [[likely]]
      return;
    break;
  }
  if (spilled > 0) {
    // The older half of a full stack goes to the end of the list (they are
    // newer than the list's blocks, older than the stack's).
    {
      std::lock_guard<TBfStoreLock> hold(FChainLock);
      try {
        ListOf(ASize).PutBatch(spill, spilled);
        return;
      } catch (...) {
        // No memory to record them: they go back to the heap below.
      }
    }
    for (uint32_t i = 0; i < spilled; ++i) FRaw.Free(spill[i]);
    return;
  }
  // The first use of this size in this cache (since the last Gather): its
  // list is made now, so that lists stay in order of first use.
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    try {
      (void)ListOf(ASize);
    } catch (...) {
      spilled = 1;  // no list: the block goes back to the heap below
    }
  }
  if (spilled != 0) {
    FRaw.Free(ADataPtr);
    return;
  }
  cache->Fill(ASize, &ADataPtr, 1, 0);
}

void* TBfSmartBufferManager::Allocate(uint32_t ASize) { return AllocateBlock<false>(ASize); }
void TBfSmartBufferManager::Deallocate(void* ADataPtr, uint32_t ASize) noexcept {
  DeallocateBlock<false>(ADataPtr, ASize);
}
void* TBfSmartBufferManager::AllocateCounted(uint32_t ASize) { return AllocateBlock<true>(ASize); }
void TBfSmartBufferManager::DeallocateCounted(void* ADataPtr, uint32_t ASize) noexcept {
  DeallocateBlock<true>(ADataPtr, ASize);
}

int64_t TBfSmartBufferManager::CountedTaken() const noexcept {
  std::lock_guard<std::mutex> hold(Registry());
  int64_t n = FTaken.load(std::memory_order_relaxed);
  for (const TBfThreadCache* c : FCaches) n += c->FTaken.load(std::memory_order_relaxed);
  return n;
}

int64_t TBfSmartBufferManager::CountedReturned() const noexcept {
  std::lock_guard<std::mutex> hold(Registry());
  int64_t n = FReturned.load(std::memory_order_relaxed);
  for (const TBfThreadCache* c : FCaches) n += c->FReturned.load(std::memory_order_relaxed);
  return n;
}

void TBfSmartBufferManager::FlushCache(TBfThreadCache& ACache) noexcept {
  std::lock_guard<TBfStoreLock> hold(FChainLock);
  // The blocks first, then the countdowns: a list's countdown counts the
  // free blocks of every cache gathered with it.
  for (TBfThreadCache::TEntry& e : ACache.FEntries) {
    if (e.Size == 0 || e.Count == 0) continue;
    try {
      ListOf(e.Size).PutBatch(e.Blocks, e.Count);
    } catch (...) {
      for (uint32_t i = 0; i < e.Count; ++i) FRaw.Free(e.Blocks[i]);  // no memory for the list
    }
    e.Count = 0;
  }
  for (TBfThreadCache::TEntry& e : ACache.FEntries) {
    if (e.Size != 0 && e.Used) {
      try {
        ListOf(e.Size).NoteUse(e.Bonus);
      } catch (...) {
        // No list and no memory for one: nothing to count down.
      }
    }
    e = TBfThreadCache::TEntry{};
  }
}

void TBfSmartBufferManager::Gather() noexcept {
  if (!FThreadCaches) return;
  std::lock_guard<std::mutex> hold(Registry());
  if (FCaches.empty()) return;
  for (TBfThreadCache* c : FCaches) c->FClaim.store(1, std::memory_order_relaxed);
  // Every owner now either is seen busy below or sees its claim.
  HeavyBarrier();
  for (TBfThreadCache* c : FCaches)
    for (uint32_t attempt = 0; c->FBusy.load(std::memory_order_acquire) != 0;) Backoff(attempt);
  for (TBfThreadCache* c : FCaches) FlushCache(*c);
  for (TBfThreadCache* c : FCaches) c->FClaim.store(0, std::memory_order_release);
}

void TBfSmartBufferManager::ReleaseMemory() noexcept {
  Gather();
  // The lists leave the chain under the lock and release their blocks after
  // it, so that allocating threads do not wait for the heap.
  std::vector<std::unique_ptr<TBfSmartBufferList>> gone;
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    gone.swap(ChainsList);
    FLastHit = 0;
    // Keep the chain's room, so that the sizes in use need no allocation.
    try {
      ChainsList.reserve(gone.capacity());
    } catch (...) {
      // Without room the chain grows again on demand.
    }
  }
  gone.clear();
}

void TBfSmartBufferManager::TrimTick(TObject* /*ASender*/) noexcept {
  // The blocks cached by threads are free blocks of their lists: they are
  // counted and trimmed like the others.
  Gather();
  // Destroying a list only releases its blocks and erasing moves pointers,
  // so the pass itself cannot fail; the catch keeps the handler's promise
  // that no error reaches the timer (an error ends the pass early).
  try {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    for (size_t i = ChainsList.size(); i-- > 0;) {
      if (!ChainsList[i]->DownSize()) continue;
      // The list's countdown reached 0: it goes with whatever it still holds.
      ChainsList.erase(ChainsList.begin() + static_cast<std::ptrdiff_t>(i));
      FLastHit = 0;
    }
  } catch (...) {
  }
}

std::vector<TBfSmartBufferListInfo> TBfSmartBufferManager::Snapshot() const {
  // Gathering moves blocks between a thread's cache and its list; what the
  // store holds does not change.
  const_cast<TBfSmartBufferManager*>(this)->Gather();
  std::vector<TBfSmartBufferListInfo> r;
  std::lock_guard<TBfStoreLock> hold(FChainLock);
  r.reserve(ChainsList.size());
  for (const auto& list : ChainsList) r.push_back({list->Size(), list->FreeCount(), list->CountDown()});
  return r;
}

// ---------------------------------------------------------------------------
// The process-wide store and the block store functions

// Lifetime of the process-wide store. Buffers may sit in static objects of
// any translation unit and be released during static destruction, in an
// order nobody controls, so the store itself is never destroyed: it is made
// on first use and lives until the process is gone (its memory is still
// reachable then, so leak checkers stay quiet). Its trim timer, however,
// lives in the message loop TMessageLoop::Application(), a function-local
// static that is destroyed at exit; the timer must be freed before that.
// The loop is complete before the store is: the store's timer constructor
// calls TMessageLoop::Application(), so the loop's destructor is registered
// (at the latest then) before the std::atexit below. Exit functions and
// static destructors run in reverse order of registration, hence
// BfStoreShutdown runs before the loop is destroyed, whichever was used
// first.
TBfSmartBufferManager& BfGlobalStore() {
  static TBfSmartBufferManager* const store = [] {
    auto* s = new TBfSmartBufferManager();
    std::atexit([] { BfStoreShutdown(); });
    return s;
  }();
  return *store;
}

void BfStoreShutdown() noexcept {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  TBfSmartBufferManager& store = BfGlobalStore();
  store.StopTrimTimer();
  store.ReleaseMemory();
}

namespace {
// The store exists before main, as the buffers' start-up demands, even in a
// program whose first buffer comes later.
[[maybe_unused]] TBfSmartBufferManager& gStoreAtStartUp = BfGlobalStore();
}  // namespace

void* StoreAllocate(uint32_t ASize) {
  // A larger request must never come back as a smaller block, nor reach
  // AlignedAlloc's signed 32-bit count. (Size 0 gives nullptr on the slow
  // path: no slot serves it.)
  if (ASize > BfMaxBlockSize) [[unlikely]]
    throw EOutOfMemory();
  return BfGlobalStore().AllocateBlock<true>(ASize);
}

void StoreDeallocate(void* ADataPtr, uint32_t ASize) noexcept {
  BfGlobalStore().DeallocateBlock<true>(ADataPtr, ASize);  // nullptr: nothing
}
