// The pooled block store: free lists of blocks by exact byte size, a trim
// timer that gives idle memory back to the heap one block per tick.
//
// A block released with Deallocate is not returned to the heap; it goes to
// the free list of its size, and the next Allocate of that size hands out the
// most recently returned block (still warm in the cache). Each list counts
// down idle ticks of the 200 ms trim timer: every allocation and release in
// the list sets FCountDown to the number of free blocks + 8; every tick
// decreases it and releases free blocks while there are more than FCountDown.
// A size idle for 8 ticks therefore starts shrinking at one block per tick,
// and its list is destroyed at the tick that brings the countdown to 0.
//
// One process-wide store (BfGlobalStore, buffers/BfInternalStore.h) serves
// StoreAllocate/StoreDeallocate and the memory containers' own memory. Tests
// make managers of their own, with a raw-block source they control.
//
// Threads: any thread may allocate and release, and a block may be
// released on another thread than the one that allocated it. Each thread
// keeps a small cache per store: per size a short stack of free blocks, the
// front of that size's free list. A thread allocates from and releases into
// its own cache with plain loads and stores (no locked instruction, nothing
// shared with other threads); the chain lock is taken only to refill an
// empty stack or to pass on the older half of a full one, and heap calls
// happen outside it. The blocks in the caches are free blocks of their
// lists: every trim tick, Snapshot, ReleaseMemory and the store's end first
// gather every thread's cache back into the lists (Gather), and an
// exhausted heap gathers them before it gives up. So the lists, their
// countdowns and their order look as if every operation had gone to the
// lists directly; "most recently returned first" holds per thread. The
// trim handler runs on the thread that runs or steps the application's
// message loop (TMessageLoop::Application()).
//
// Gathering another thread's cache while that thread may be using it needs
// no lock on the owner's side: the owner marks itself busy with a plain
// store and then looks for a claim; the gatherer sets the claim, runs an
// asymmetric memory barrier (Linux membarrier, which makes every running
// thread of the process execute a full barrier) and then waits for the
// owner to be not busy. Either the owner sees the claim and stays out, or
// the gatherer sees it busy and waits the few instructions of one
// operation. Without membarrier (an old kernel, a sandbox refusing it) the
// store runs without thread caches, every operation on the lists.
//
// Lock order: the registry of thread caches, then the chain lock, which is
// an innermost lock; nothing else is locked while it is held (the heap's
// own lock aside).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SysUtils.h"

class TCmTimer;

// Where a store takes its raw blocks from and returns them to. Allocate
// returns a block of ASize bytes whose address is a multiple of 32, or
// nullptr when none can be had; Free takes back a block of Allocate (never
// called with nullptr). Both may be called from any thread.
struct TBfRawBlockFunctions {
  void* (*Allocate)(uint32_t ASize) noexcept = nullptr;
  void (*Free)(void* ABlock) noexcept = nullptr;
};

// AlignedAlloc/AlignedFree of primitives/CmMalloc.h (sizes above INT32_MAX
// give nullptr), the source of the process-wide store.
TBfRawBlockFunctions BfAlignedRawBlocks() noexcept;

// The chain lock: a mutex that spins briefly and then parks the thread in
// the kernel (futex) instead of yielding in a loop. Taking it when free is
// one compare-exchange, leaving it one exchange; the kernel is called only
// when a thread is parked. Holders stay inside for a search and a few
// pointer moves (in the trim handler, for the heap calls of one pass). Not
// re-entrant.
class TBfStoreLock {
 public:
  TBfStoreLock() = default;
  TBfStoreLock(const TBfStoreLock&) = delete;
  TBfStoreLock& operator=(const TBfStoreLock&) = delete;

  void lock() noexcept {
    uint32_t expected = cFree;
    if (!FState.compare_exchange_strong(expected, cTaken, std::memory_order_acquire, std::memory_order_relaxed))
      [[unlikely]] LockContended();
  }
  void unlock() noexcept {
    if (FState.exchange(cFree, std::memory_order_release) == cParked) [[unlikely]]
      WakeOne();
  }

 private:
  static constexpr uint32_t cFree = 0, cTaken = 1, cParked = 2;  // taken, and a thread may be parked
  void LockContended() noexcept;
  void WakeOne() noexcept;
  std::atomic<uint32_t> FState{cFree};
};

// What a free list looks like at one moment (tests and diagnostics).
struct TBfSmartBufferListInfo {
  uint32_t Size = 0;        // block size the list serves [bytes]
  uint32_t FreeBlocks = 0;  // blocks waiting in the list
  uint32_t CountDown = 0;   // idle ticks left before the list shrinks and goes

  friend bool operator==(const TBfSmartBufferListInfo&, const TBfSmartBufferListInfo&) = default;
};

class TBfThreadCache;

// The free list of one block size. Not locked: its manager touches it only
// under the chain lock.
class TBfSmartBufferList {
 public:
  // An empty list for blocks of ASize bytes, taking new blocks from ARaw.
  TBfSmartBufferList(uint32_t ASize, const TBfRawBlockFunctions& ARaw);
  // Releases every free block to the heap.
  ~TBfSmartBufferList();
  TBfSmartBufferList(const TBfSmartBufferList&) = delete;
  TBfSmartBufferList& operator=(const TBfSmartBufferList&) = delete;

  uint32_t Size() const { return FSize; }
  uint32_t FreeCount() const { return static_cast<uint32_t>(BufferList.size()); }
  uint32_t CountDown() const { return FCountDown; }

  // FCountDown := free blocks + 8 (counted before this request); then the
  // most recently returned free block, or a new heap block of Size() bytes.
  // EOutOfMemory ("Out of memory") when the heap has none.
  void* Allocate();
  // The first half of Allocate: sets the countdown and takes the most
  // recently returned free block, or returns nullptr when there is none (the
  // caller then takes a heap block with NewBlock, outside any lock).
  void* TakeFree() noexcept;
  // A new heap block of Size() bytes; EOutOfMemory when the heap has none.
  void* NewBlock() const;

  // Appends ADataPtr to the free blocks; FCountDown := free blocks + 8.
  // May raise std::bad_alloc when the list must grow (ADataPtr is then not
  // in the list and still belongs to the caller).
  void Deallocate(void* ADataPtr);

  // Moves up to ACount of the most recently returned free blocks to
  // ABlocks, oldest first (so the last one is the most recently returned);
  // the number moved. The countdown is not changed: the thread cache that
  // takes them records the use.
  uint32_t TakeBatch(void** ABlocks, uint32_t ACount) noexcept;
  // Appends ACount blocks, oldest first, without touching the countdown.
  // May raise std::bad_alloc (then none of them is in the list).
  void PutBatch(void* const* ABlocks, uint32_t ACount);
  // A use of the list recorded elsewhere (a thread cache): FCountDown :=
  // free blocks + 8 + ABonus (1 when the last use took a free block, which
  // the rule counts before the request).
  void NoteUse(uint32_t ABonus) noexcept;

  // One trim tick: when FCountDown > 0 it is decreased by 1 and free blocks
  // are released from the end (most recently returned first) while there
  // are more than FCountDown. True when FCountDown is 0: the list may go.
  bool DownSize() noexcept;

 private:
  uint32_t FSize;                  // block size served [bytes]
  std::vector<void*> BufferList;   // free blocks, most recently returned last
  uint32_t FCountDown = 0;         // idle ticks left [ticks]
  TBfRawBlockFunctions FRaw;
};

// The store: the chain of free lists in order of first use, and the trim
// timer.
class TBfSmartBufferManager {
 public:
  // Interval of the trim timer [ms].
  static constexpr uint32_t cTrimInterval = 200;

  // An empty chain and a running trim timer (Interval 200) on
  // TMessageLoop::Application(). Raw blocks come from ARaw. Raises
  // EOutOfResources when the message loop has no timer left.
  // AThreadCaches false: every operation on the lists under the chain lock
  // (also the case when the system has no asymmetric barrier).
  explicit TBfSmartBufferManager(const TBfRawBlockFunctions& ARaw = BfAlignedRawBlocks(), bool AThreadCaches = true);
  // Stops the timer first (no further tick), then ReleaseMemory. Blocks
  // still in use are not tracked and stay valid.
  ~TBfSmartBufferManager();
  TBfSmartBufferManager(const TBfSmartBufferManager&) = delete;
  TBfSmartBufferManager& operator=(const TBfSmartBufferManager&) = delete;

  // nullptr for ASize 0 (without locking). Otherwise a block of ASize bytes
  // from the first list of that size (one is created and appended if there
  // is none): its most recently returned block, or a new heap block.
  // EOutOfMemory ("Out of memory") when the heap has none; the store stays
  // usable.
  void* Allocate(uint32_t ASize);
  // Puts ADataPtr into the list of ASize (created and appended if there is
  // none); it is never released at once. Does nothing for nullptr. Should
  // the list be unable to grow, the block goes straight back to the heap.
  void Deallocate(void* ADataPtr, uint32_t ASize) noexcept;

  // Allocate and Deallocate that also count the block for BfGetStoreCounts()
  // (StoreAllocate/StoreDeallocate use these).
  void* AllocateCounted(uint32_t ASize);
  void DeallocateCounted(void* ADataPtr, uint32_t ASize) noexcept;
  // Blocks handed out by AllocateCounted and taken back by
  // DeallocateCounted since the store was made.
  int64_t CountedTaken() const noexcept;
  int64_t CountedReturned() const noexcept;

  // Destroys every list, releasing all free blocks of all sizes, also those
  // cached by threads. Blocks in use are not affected; they go to new lists
  // when they are released.
  void ReleaseMemory() noexcept;

  // Moves the free blocks of every thread's cache back to their lists (in
  // their order, each list's countdown set by its last use) and empties the
  // caches. The trim handler, Snapshot and ReleaseMemory do it first.
  void Gather() noexcept;

  // Whether threads keep caches of their own in this store.
  bool ThreadCaches() const noexcept { return FThreadCaches; }

  // The timer's OnTimer handler: Gather, then from the last list to the first, DownSize,
  // and a list whose countdown reached 0 is destroyed and removed. Nothing
  // raised during the pass leaves it.
  void TrimTick(TObject* ASender) noexcept;

  // Frees the trim timer now (no tick after this returns); the store keeps
  // serving, without trimming. Used at the end of the process, before the
  // message loop goes. Does nothing the second time.
  void StopTrimTimer() noexcept;

  // The lists in chain order, after Gather (tests and diagnostics).
  std::vector<TBfSmartBufferListInfo> Snapshot() const;

 private:
  friend class TBfThreadCache;
  friend struct TBfThreadCaches;
  friend void* StoreAllocate(uint32_t ASize);
  friend void StoreDeallocate(void* ADataPtr, uint32_t ASize) noexcept;

  // The fast paths (this thread's cache, inline) and the rest.
  template <bool Counted>
  void* AllocateBlock(uint32_t ASize);
  template <bool Counted>
  void DeallocateBlock(void* ADataPtr, uint32_t ASize) noexcept;
  template <bool Counted>
  [[gnu::noinline]] void* AllocateSlow(uint32_t ASize);
  template <bool Counted>
  [[gnu::noinline]] void DeallocateSlow(void* ADataPtr, uint32_t ASize) noexcept;
  // Without a thread cache: everything under the chain lock.
  template <bool Counted>
  void* AllocateShared(uint32_t ASize);
  template <bool Counted>
  void DeallocateShared(void* ADataPtr, uint32_t ASize) noexcept;
  // A heap block of ASize bytes; when the heap has none, the thread caches
  // are gathered and a free block of that size is looked for once more.
  // EOutOfMemory when there is none either.
  void* NewBlockOrGathered(uint32_t ASize);
  // Under the chain lock: the list of ASize, appended when there is none.
  // May raise std::bad_alloc (nothing is changed then).
  TBfSmartBufferList& ListOf(uint32_t ASize);
  // The calling thread's cache of this store (made on first use), or
  // nullptr when threads keep none (or no memory for one).
  TBfThreadCache* CacheOfThisThread() noexcept;
  // Under the registry lock: the blocks of ACache go back to the lists (all
  // claimed caches are idle) and the cache forgets its sizes.
  void FlushCache(TBfThreadCache& ACache) noexcept;
  void CountBlocks(int64_t ATaken, int64_t AReturned) noexcept;

  // The chain list and its lock. A size appears at most once, so the first
  // list of a size is the only one, and FLastHit (the index found last) is
  // only a hint that saves the search when the same size comes again.
  mutable TBfStoreLock FChainLock;
  std::vector<std::unique_ptr<TBfSmartBufferList>> ChainsList;
  size_t FLastHit = 0;

  std::unique_ptr<TCmTimer> FTimer;  // the trim timer; nullptr once stopped
  std::atomic<bool> FTimerStopped{false};
  TBfRawBlockFunctions FRaw;

  // Thread caches: on when asked for and the system has the barrier. FId
  // names this store in the threads' caches (never reused, unlike an
  // address). FCaches: the caches of live threads, under the registry lock.
  bool FThreadCaches = false;
  uint64_t FId = 0;
  std::vector<TBfThreadCache*> FCaches;

  // Counted blocks of the operations without a thread cache, and those of
  // caches whose thread has ended; each cache counts its own thread's.
  std::atomic<int64_t> FTaken{0};
  std::atomic<int64_t> FReturned{0};
};
