#include "buffers/BfSmartBufferManager.h"

#include <cstdint>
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

// A counter that changes only under the chain lock: a plain read and write
// of the atomic, so that readers outside the lock see a whole value.
void BumpUnderLock(std::atomic<int64_t>& ACounter) noexcept {
  ACounter.store(ACounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

TBfRawBlockFunctions BfAlignedRawBlocks() noexcept { return {&AlignedRawAllocate, &AlignedRawFree}; }

// ---------------------------------------------------------------------------
// TBfStoreLock

void TBfStoreLock::LockContended() noexcept {
  // The holder is inside for a few instructions: try again a few times, then
  // let the other threads of this core run.
  for (uint32_t attempt = 0;; ++attempt) {
    if (!FTaken.load(std::memory_order_relaxed) && !FTaken.exchange(true, std::memory_order_acquire)) return;
    if (attempt < 64)
      __builtin_ia32_pause();
    else
      std::this_thread::yield();
  }
}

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

TBfSmartBufferManager::TBfSmartBufferManager(const TBfRawBlockFunctions& ARaw) : FRaw(ARaw) {
  // One entry per size in use: one per power of two plus the container size
  // in practice, so this never grows.
  ChainsList.reserve(64);
  FTimer.reset(CreateComponent<TCmTimer>(nullptr));
  FTimer->SetOnTimer(TNotifyEvent([this](TObject* ASender) { TrimTick(ASender); }));
  FTimer->SetInterval(cTrimInterval);
}

TBfSmartBufferManager::~TBfSmartBufferManager() {
  StopTrimTimer();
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

template <bool Counted>
void* TBfSmartBufferManager::AllocateBlock(uint32_t ASize) {
  if (ASize == 0) return nullptr;
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    TBfSmartBufferList* list = nullptr;
    try {
      list = &ListOf(ASize);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory");  // the guard releases the lock
    }
    if (void* block = list->TakeFree()) {
      if constexpr (Counted) BumpUnderLock(FTakenFromLists);
      return block;
    }
  }
  // The list had no free block: a new heap block, with the lock released so
  // that other threads go on meanwhile and an exhausted heap raises with the
  // lock free. The list may be trimmed in between; the block is not its
  // business until it comes back.
  void* block = FRaw.Allocate(ASize);
  if (block == nullptr) throw EOutOfMemory("Out of memory");
  if constexpr (Counted) FTakenFromHeap.fetch_add(1, std::memory_order_relaxed);
  return block;
}

template <bool Counted>
void TBfSmartBufferManager::DeallocateBlock(void* ADataPtr, uint32_t ASize) noexcept {
  if (ADataPtr == nullptr) return;
  {
    std::lock_guard<TBfStoreLock> hold(FChainLock);
    if constexpr (Counted) BumpUnderLock(FReturned);
    try {
      ListOf(ASize).Deallocate(ADataPtr);
      return;
    } catch (...) {
      // No memory to record the block: it goes back to the heap below.
    }
  }
  FRaw.Free(ADataPtr);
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
  return FTakenFromLists.load(std::memory_order_relaxed) + FTakenFromHeap.load(std::memory_order_relaxed);
}

int64_t TBfSmartBufferManager::CountedReturned() const noexcept {
  return FReturned.load(std::memory_order_relaxed);
}

void TBfSmartBufferManager::ReleaseMemory() noexcept {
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
  std::vector<TBfSmartBufferListInfo> r;
  std::lock_guard<TBfStoreLock> hold(FChainLock);
  r.reserve(ChainsList.size());
  for (const auto& list : ChainsList) r.push_back({list->Size(), list->FreeCount(), list->CountDown()});
  return r;
}
