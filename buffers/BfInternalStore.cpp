/*
 * Holds the process-wide debug counters, the two byte-size rules used when asking the block store
 * for memory, and the two container classes. TBfSmartBuffer keeps the owner and transport counts
 * under its recursive lock and deletes itself once its last transport detaches.
 * TBfSmartMemoryBuffer adds one block taken from the store, and its objects are also allocated
 * from the store through the class's own operator new and delete. Constructors, the destructor,
 * Clone(true), CopyFrom and the Note functions bump the counters, and BfGetStoreCounts reads them
 * together with the store's own block counts.
 */
#include "buffers/BfInternalStore.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "buffers/BfSmartBufferManager.h"

namespace {

// Process-wide totals since start. They are only ever increased, so tests compare differences of
// snapshots.
struct TCounters {
  std::atomic<int64_t> ContainersCreated{0};
  std::atomic<int64_t> ContainersDestroyed{0};
  std::atomic<int64_t> CopyOnWriteContainers{0};
  std::atomic<int64_t> ResizeContainers{0};
  std::atomic<int64_t> BytesCopied{0};
};

TCounters& Counters() noexcept {
  // As a function-local static the counters are built on first use with thread-safe
  // initialisation, so containers created while other statics are being constructed are counted
  // too.
  static TCounters counters;
  return counters;
}

void Bump(std::atomic<int64_t>& ACounter, int64_t AValue = 1) noexcept {
  // Relaxed order only makes each increment atomic. A snapshot of several counters is not
  // consistent as a whole.
  ACounter.fetch_add(AValue, std::memory_order_relaxed);
}

}  // namespace

// ---------------------------------------------------------------------------
// Block store

// BfGlobalStore, BfStoreShutdown, StoreAllocate and StoreDeallocate live
// beside the store (BfSmartBufferManager.cpp), where the thread caches'
// fast path is inlined into them.

uint32_t BfAllocationSize(uint32_t ASize) {
  if (ASize > BfMaxBlockSize) throw EOutOfMemory();
  // Examples: 0 gives max(4, bit_ceil(0) = 1) = 4, 5 gives 8, 2^30 stays 2^30, and 2^30 + 1 raises
  // above.
  return std::max<uint32_t>(4, std::bit_ceil(ASize));
}

uint32_t BfCheckedByteCount(uint32_t ACount, uint32_t AItemSize) {
  // With 2^30 items of 4 bytes, a 32-bit product would wrap to 0. Here 2^32 exceeds the limit and
  // raises.
  const uint64_t bytes = uint64_t(ACount) * uint64_t(AItemSize);
  if (bytes > BfMaxBlockSize) throw EOutOfMemory();
  return static_cast<uint32_t>(bytes);
}

TBfStoreCounts BfGetStoreCounts() noexcept {
  const TCounters& c = Counters();
  TBfStoreCounts r;
  // The block counts come from the store's own counters, read separately from the container
  // counters.
  const TBfSmartBufferManager& store = BfGlobalStore();
  r.BlocksTaken = store.CountedTaken();
  r.BlocksReturned = store.CountedReturned();
  r.ContainersCreated = c.ContainersCreated.load(std::memory_order_relaxed);
  r.ContainersDestroyed = c.ContainersDestroyed.load(std::memory_order_relaxed);
  r.CopyOnWriteContainers = c.CopyOnWriteContainers.load(std::memory_order_relaxed);
  r.ResizeContainers = c.ResizeContainers.load(std::memory_order_relaxed);
  r.BytesCopied = c.BytesCopied.load(std::memory_order_relaxed);
  return r;
}

void BfNoteCopyOnWriteContainer() noexcept { Bump(Counters().CopyOnWriteContainers); }
void BfNoteResizeContainer() noexcept { Bump(Counters().ResizeContainers); }

// ---------------------------------------------------------------------------
// TBfSmartBuffer

TBfSmartBuffer::TBfSmartBuffer() { Bump(Counters().ContainersCreated); }

// Delegating to the default constructor counts the copy as a created container and starts it with
// zero counts.
TBfSmartBuffer::TBfSmartBuffer(TBfSmartBuffer* /*AOther*/, bool /*APreserve*/) : TBfSmartBuffer() {}

TBfSmartBuffer::~TBfSmartBuffer() {
  // Destroyed while buffers are still attached: their counts would dangle.
  assert(FCountTransports == 0 && "container destroyed with buffers attached");
  // The assert is compiled out under NDEBUG, so release builds only count the destruction.
  Bump(Counters().ContainersDestroyed);
}

TBfSmartBuffer* TBfSmartBuffer::Create() { return new TBfSmartBuffer(); }

TBfSmartBuffer* TBfSmartBuffer::CreateEx(TBfSmartBuffer* AOther, bool APreserve) {
  return new TBfSmartBuffer(AOther, APreserve);
}

void TBfSmartBuffer::AddReff(bool AOwnsData) {
  std::lock_guard<TBfContainerLock> hold(FCriticalSection);
  if (AOwnsData) ++FCountOwners;
  ++FCountTransports;
}

void TBfSmartBuffer::RemoveReff(bool AOwnsData) {
  bool last = false;
  {
    std::lock_guard<TBfContainerLock> hold(FCriticalSection);
    // The guards keep the counts from going below zero when detaches outnumber attaches.
    if (AOwnsData && FCountOwners > 0) --FCountOwners;
    if (FCountTransports > 0) {
      --FCountTransports;
      // The decision is taken under the lock, but the delete runs after the guard's scope;
      // destroying a std::recursive_mutex while it is held is undefined behaviour.
      last = FCountTransports == 0;
    }
  }
  // The lock is released before the container destroys itself. No other
  // buffer can reach it any more: the transports were its only holders.
  if (last) delete this;
}

void TBfSmartBuffer::RemoveOwnerShip() {
  std::lock_guard<TBfContainerLock> hold(FCriticalSection);
  if (FCountOwners > 0) --FCountOwners;
}

bool TBfSmartBuffer::SingleOwner() {
  std::lock_guard<TBfContainerLock> hold(FCriticalSection);
  // Also true with no owners at all.
  return FCountOwners <= 1;
}

TBfSmartBuffer* TBfSmartBuffer::Clone(bool APreserve) { return CreateEx(this, APreserve); }

int32_t TBfSmartBuffer::GetCountOwners() {
  std::lock_guard<TBfContainerLock> hold(FCriticalSection);
  return FCountOwners;
}

int32_t TBfSmartBuffer::GetCountTransports() {
  std::lock_guard<TBfContainerLock> hold(FCriticalSection);
  return FCountTransports;
}

// ---------------------------------------------------------------------------
// TBfSmartMemoryBuffer

TBfSmartMemoryBuffer::TBfSmartMemoryBuffer(uint32_t ASize, bool /*AExactSize*/)
    : FAllocatedSize(BfAllocationSize(ASize)) {
  // FAllocatedSize is already set by the initialiser list, so the block matches the rounded size.
  FDataPtr = StoreAllocate(FAllocatedSize);
}

TBfSmartMemoryBuffer::TBfSmartMemoryBuffer(TBfSmartMemoryBuffer* AOther, bool APreserve)
    : TBfSmartBuffer(AOther, APreserve), FAllocatedSize(AOther->FAllocatedSize) {
  FDataPtr = StoreAllocate(FAllocatedSize);
  if (APreserve && FAllocatedSize > 0) {
    // The whole block is copied, not just the bytes in use. A 12-byte buffer in a 16-byte block
    // copies, and counts, 16 bytes.
    std::memcpy(FDataPtr, AOther->FDataPtr, FAllocatedSize);
    Bump(Counters().BytesCopied, FAllocatedSize);
  }
}

TBfSmartMemoryBuffer::~TBfSmartMemoryBuffer() {
  // The block goes back under the same size it was taken with, which the store's free lists by
  // exact size rely on.
  if (FDataPtr != nullptr) StoreDeallocate(FDataPtr, FAllocatedSize);
  FDataPtr = nullptr;
}

void* TBfSmartMemoryBuffer::operator new(std::size_t ASize) {
  // The object's size is a small constant, and the block comes zeroed: a new
  // container starts with every field zero before its constructor runs.
  void* memory = BfGlobalStore().Allocate(static_cast<uint32_t>(ASize));
  std::memset(memory, 0, ASize);
  return memory;
}

void TBfSmartMemoryBuffer::operator delete(void* AObject, std::size_t ASize) noexcept {
  // Sized delete passes the class size, the same size operator new took from the store.
  BfGlobalStore().Deallocate(AObject, static_cast<uint32_t>(ASize));
}

void TBfSmartMemoryBuffer::ReleaseMemory() noexcept { BfGlobalStore().ReleaseMemory(); }

TBfSmartMemoryBuffer* TBfSmartMemoryBuffer::Create(uint32_t ASize, bool AExactSize) {
  return new TBfSmartMemoryBuffer(ASize, AExactSize);
}

TBfSmartMemoryBuffer* TBfSmartMemoryBuffer::CreateEx(TBfSmartMemoryBuffer* AOther, bool APreserve) {
  return new TBfSmartMemoryBuffer(AOther, APreserve);
}

TBfSmartMemoryBuffer* TBfSmartMemoryBuffer::CreateData(const void* AData, uint32_t ASize,
                                                       bool AExactSize) {
  TBfSmartMemoryBuffer* r = Create(ASize, AExactSize);
  // ASize <= FAllocatedSize by the allocation size rule.
  if (AData != nullptr && ASize > 0) std::memcpy(r->FDataPtr, AData, ASize);
  return r;
}

TBfSmartMemoryBuffer* TBfSmartMemoryBuffer::Clone(bool APreserve) { return CreateEx(this, APreserve); }

void TBfSmartMemoryBuffer::CopyFrom(TBfSmartMemoryBuffer* AOther) {
  // Only the shorter block's length is copied: 16 and 8 bytes give 8. A self-copy is skipped.
  const uint32_t n = std::min(FAllocatedSize, AOther->FAllocatedSize);
  if (n == 0 || AOther == this) return;
  std::memcpy(FDataPtr, AOther->FDataPtr, n);
  Bump(Counters().BytesCopied, n);
}
