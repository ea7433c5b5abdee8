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
// Threads: any thread may allocate and release. The chain list's lock guards
// the chain and every free list; it is held only for a search and a few
// vector operations, never while the heap is asked for a new block (a miss
// takes its heap block after the lock is released, so an exhausted heap
// raises with the lock free). The trim handler runs on the thread that runs
// or steps the application's message loop (TMessageLoop::Application()).
//
// Lock order: the chain lock is an innermost lock; nothing else is locked
// while it is held (the heap's own lock aside).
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

// The chain lock: taking it when free is one exchange, leaving it a plain
// store. A thread that finds it taken spins briefly, then yields its time
// slice; it never sleeps in the kernel, so leaving has no one to wake.
// Holders stay inside for a handful of instructions (or, in the trim
// handler and when a free list grows, one heap call). Not re-entrant.
class TBfStoreLock {
 public:
  TBfStoreLock() = default;
  TBfStoreLock(const TBfStoreLock&) = delete;
  TBfStoreLock& operator=(const TBfStoreLock&) = delete;

  void lock() noexcept {
    if (FTaken.exchange(true, std::memory_order_acquire)) [[unlikely]]
      LockContended();
  }
  void unlock() noexcept { FTaken.store(false, std::memory_order_release); }

 private:
  void LockContended() noexcept;
  std::atomic<bool> FTaken{false};
};

// What a free list looks like at one moment (tests and diagnostics).
struct TBfSmartBufferListInfo {
  uint32_t Size = 0;        // block size the list serves [bytes]
  uint32_t FreeBlocks = 0;  // blocks waiting in the list
  uint32_t CountDown = 0;   // idle ticks left before the list shrinks and goes

  friend bool operator==(const TBfSmartBufferListInfo&, const TBfSmartBufferListInfo&) = default;
};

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
  explicit TBfSmartBufferManager(const TBfRawBlockFunctions& ARaw = BfAlignedRawBlocks());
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

  // Destroys every list, releasing all free blocks of all sizes. Blocks in
  // use are not affected; they go to new lists when they are released.
  void ReleaseMemory() noexcept;

  // The timer's OnTimer handler: from the last list to the first, DownSize,
  // and a list whose countdown reached 0 is destroyed and removed. Nothing
  // raised during the pass leaves it.
  void TrimTick(TObject* ASender) noexcept;

  // Frees the trim timer now (no tick after this returns); the store keeps
  // serving, without trimming. Used at the end of the process, before the
  // message loop goes. Does nothing the second time.
  void StopTrimTimer() noexcept;

  // The lists in chain order (tests and diagnostics).
  std::vector<TBfSmartBufferListInfo> Snapshot() const;

 private:
  template <bool Counted>
  void* AllocateBlock(uint32_t ASize);
  template <bool Counted>
  void DeallocateBlock(void* ADataPtr, uint32_t ASize) noexcept;
  // Under the chain lock: the list of ASize, appended when there is none.
  // May raise std::bad_alloc (nothing is changed then).
  TBfSmartBufferList& ListOf(uint32_t ASize);

  // The chain list and its lock. A size appears at most once, so the first
  // list of a size is the only one, and FLastHit (the index found last) is
  // only a hint that saves the search when the same size comes again.
  mutable TBfStoreLock FChainLock;
  std::vector<std::unique_ptr<TBfSmartBufferList>> ChainsList;
  size_t FLastHit = 0;

  std::unique_ptr<TCmTimer> FTimer;  // the trim timer; nullptr once stopped
  std::atomic<bool> FTimerStopped{false};
  TBfRawBlockFunctions FRaw;

  // Counted blocks. The ones served from a free list and all returns change
  // under the chain lock (a load and a store, no locked instruction); the
  // ones that took a heap block are added outside it.
  std::atomic<int64_t> FTakenFromLists{0};
  std::atomic<int64_t> FTakenFromHeap{0};
  std::atomic<int64_t> FReturned{0};
};
