// The framework lock's protocol
// ==============================
//
// FState is one atomic 64-bit word: the owning thread in its low 32 bits
// (0: nobody; owning the lock is owning its mutex), IntHeld (the internal
// section FIntLockSection is held) and SlowPath (something the uncontended
// paths cannot decide alone: a stop pending or held, holds answered without
// the lock counted in FCountStopLocks or FCountStopLocksOwner, or threads
// waiting for the mutex). FCountLocks, the owner's re-entrant count, is a
// word of its own that only the owning thread writes. Every other counter is
// guarded by the internal section.
//
// Who writes FState:
// - a first hold: compare-and-swap 0 -> self (acquire), so only when nobody
//   owns the lock, no flag is set and the internal section is free; then the
//   new owner stores FCountLocks = 1;
// - the owner's last release: stores FCountLocks = 0, then compare-and-swap
//   self -> 0 (release), so only when no flag is set; if that fails (a flag
//   or the internal section appeared meanwhile), it stores FCountLocks = 1
//   back and takes the slow path;
// - entering the internal section: compare-and-swap setting IntHeld
//   (acquire), only while IntHeld is clear;
// - the holder of the internal section, and nobody else while it holds it
//   (every other writer's compare-and-swap expects IntHeld clear): it sets
//   the owner when the mutex changes hands, and on leaving stores the owner
//   with SlowPath recomputed from the counters and IntHeld clear (release).
// A further hold and a release that is not the last are the owner's alone:
// a relaxed read of FState showing the calling thread as owner (only that
// thread can have put itself there, so the read cannot be stale in a way
// that matters), then a plain update of FCountLocks. A release needs
// SlowPath clear as well: then the caller has no share of FCountStopLocks
// (its own share is changed only by itself, sets SlowPath and keeps it set)
// and FCountStopLocksOwner is 0, so the written algorithm would decrement
// FCountLocks too.
//
// While the process has never started a second thread
// (ProcessIsSingleThreaded), the first hold and the last release store the
// owner and 0 with plain stores instead of their compare-and-swaps: nobody
// else can look at the word, and starting a thread orders everything stored
// before it.
//
// Ordering: the acquire of a first hold synchronises with the release of the
// previous owner (its compare-and-swap, or the store that left the internal
// section after giving the mutex up), so the new owner sees everything the
// previous one wrote under the lock, including FCountLocks = 0. Threads that
// wait for the mutex register under the internal section (FWaiters, which
// sets SlowPath) and sleep on FWake; the owner's compare-and-swap then fails
// and its slow release advances FWake and wakes them. A waiter that
// registers after an uncontended release finds the lock free instead.
//
// Counters() reads under the internal section and retries while an owner's
// uncontended first hold or last release is between its two steps (owner
// set, FCountLocks 0), so that the copy is always a state the lock was in.
// Invariants: the owner has FCountLocks >= 1 (FCountStopLocksOwner only ever
// grows from a state that already had it above 0, so it stays 0), and the
// mutex is owned exactly when the lock is.

#include "pins/FlLocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "pins/FlLockSectionPool.h"

namespace {

// Every traced step of a lock goes through the process-wide registry.
void Trace(TFlLock* ALock, TFlLockSection* ASection, uint8_t AOperation) {
  if (TFlLockTraceRegistry::AnyActive()) TFlLockTraceRegistry::Instance().Trace(ALock, ASection, AOperation);
}

// Read and write sections wait with timeouts growing by 1 ms per failed try
// up to this limit [ms]; the slave lock is given up after the try that
// already waited this long failed (the 20th).
constexpr uint32_t MaxHoldTimeout = 20;
// A stop hold waits for the mutex in slices of this length [ms].
constexpr uint32_t StopWaitSlice = 1000;
// A restore retries with this timeout [ms] so that a stop takes effect soon.
constexpr uint32_t RestoreTimeout = 1;

}  // namespace

// ---------------------------------------------------------------------------
// Plain wrappers

TFlMutex::TFlMutex(bool /*AInitialOwner*/) {}

TFlMutex::TFlMutex(const std::string& AName, bool /*AInitialOwner*/) : FHandle(AName) {}

bool TFlMutex::Acquire(uint32_t AMilliseconds) {
  return FHandle.Wait(AMilliseconds) != TWaitResult::wrTimeout;
}

bool TFlMutex::Release() { return FHandle.Release(); }

// ---------------------------------------------------------------------------
// The lock's word, internal section and mutex

// Ends the internal section when it goes out of scope.
class TFlLock::TIntHold {
 public:
  explicit TIntHold(TFlLock& ALock) noexcept : FLock(ALock) { FLock.IntEnter(); }
  ~TIntHold() { FLock.IntLeave(); }
  TIntHold(const TIntHold&) = delete;
  TIntHold& operator=(const TIntHold&) = delete;

 private:
  TFlLock& FLock;
};

void TFlLock::IntEnter() noexcept {
  const TThreadID self = GetCurrentThreadId();
  // Only this thread can have stored its own identifier here.
  if (FIntOwner.load(std::memory_order_relaxed) == self) {
    ++FIntDepth;
    return;
  }
  uint64_t state = FState.load(std::memory_order_relaxed) & ~IntHeld;
  if (!FState.compare_exchange_strong(state, state | IntHeld, std::memory_order_acquire, std::memory_order_relaxed))
    [[unlikely]] IntEnterContended(self);
  FIntOwner.store(self, std::memory_order_relaxed);
  FIntDepth = 1;
}

void TFlLock::IntEnterContended(TThreadID /*ASelf*/) noexcept {
  // The holder is inside for a few counter updates: try again a few times,
  // then let the other threads of this core run.
  for (uint32_t attempt = 0;; ++attempt) {
    uint64_t state = FState.load(std::memory_order_relaxed);
    if ((state & IntHeld) == 0 &&
        FState.compare_exchange_weak(state, state | IntHeld, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    if (attempt < 64)
      __builtin_ia32_pause();
    else
      std::this_thread::yield();
  }
}

void TFlLock::IntLeave() noexcept {
  if (--FIntDepth != 0) return;
  FIntOwner.store(0, std::memory_order_relaxed);
  const bool slow =
      FInStopCount > 0 || FCountStopLocks > 0 || FCountStopLocksOwner > 0 || FWaiters > 0 || FOrphaned;
  // Nobody else writes FState while IntHeld is set.
  const uint64_t owner = FState.load(std::memory_order_relaxed) & OwnerMask;
  FState.store(owner | (slow ? SlowPath : 0), std::memory_order_release);
}

void TFlLock::SetOwningThread(TThreadID AThread) noexcept {
  const uint64_t state = FState.load(std::memory_order_relaxed);
  FState.store((state & ~OwnerMask) | AThread, std::memory_order_relaxed);
}

bool TFlLock::TryTakeMutex(TThreadID AThread) noexcept {
  const TThreadID owner = OwningThread();
  if (owner != 0 && owner != AThread) return false;
  SetOwningThread(AThread);
  return true;
}

bool TFlLock::TakeMutex(TThreadID AThread, uint32_t AMilliseconds) noexcept {
  if (TryTakeMutex(AThread)) return true;
  if (AMilliseconds == 0) return false;
  using TClock = std::chrono::steady_clock;
  const bool unlimited = AMilliseconds == INFINITE;
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(unlimited ? 0 : AMilliseconds);
  for (;;) {
    uint32_t left = INFINITE;
    if (!unlimited) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (rest <= 0) return false;
      left = static_cast<uint32_t>(rest);
    }
    // Registered as a waiter before the internal section is given up (which
    // sets SlowPath), so that the owner's release takes the slow path and
    // advances FWake, and FutexWait returns at once if that happened before
    // it sleeps.
    ++FWaiters;
    const uint32_t seen = FWake.load(std::memory_order_relaxed);
    IntLeave();
    FutexWait(FWake, seen, left);
    IntEnter();
    --FWaiters;
    if (TryTakeMutex(AThread)) return true;
  }
}

void TFlLock::ReleaseMutex() noexcept {
  SetOwningThread(0);
  if (FWaiters > 0) [[unlikely]] {
    FWake.fetch_add(1, std::memory_order_relaxed);
    FutexWakeAll(FWake);
  }
}

// ---------------------------------------------------------------------------
// The lock

TFlLock::TFlLock() { Trace(this, nullptr, loCreate); }

TFlLock::~TFlLock() { Trace(this, nullptr, loDestroy); }

void* TFlLock::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlLock>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

// ---------------------------------------------------------------------------
// Making sections (their memory comes from FlLockSectionPool.h)

// What MakeObject does, with the pool's steps inline: the block, the
// constructor, the first reference (AfterConstruction does nothing for a
// section). The hold is already counted, so the constructor raises nothing.
template <class TSection>
FR_POOL_INLINE Ref<TSection> TFlLockSection::NewHeld(TFlLock* ALock) {
  TSection* section = ::new (PooledNew(sizeof(TSection))) TSection(TFlLock::THeldHold{ALock});
  section->TakeFirstReference();
  return Ref<TSection>::Adopt(section);
}

// What `delete this` does (the class's operator delete is the pool), with
// the pool's steps inline.


template <class TSection>
FR_POOL_INLINE Ref<TSection> TFlLock::NewSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock) {
  // The compare-and-swap before the section's fields are written, so that it
  // has few stores to wait for.
  if (ALock->TryInPlaceHold()) {
    try {
      return TFlLockSection::NewHeld<TSection>(ALock);
    } catch (...) {
      ALock->ReleaseHold();
      throw;
    }
  }
  return MakeObject<TSection>(TFlBorrowedLock{ALock}, ASlaveLock);
}

Ref<TFlSimpleReadLockSection> TFlLock::NewReadSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock) {
  return NewSection<TFlSimpleReadLockSection>(ALock, ASlaveLock);
}

Ref<TFlSimpleWriteLockSection> TFlLock::NewWriteSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock) {
  return NewSection<TFlSimpleWriteLockSection>(ALock, ASlaveLock);
}

Ref<IFlLockSection> TFlLock::ReadLock() {
  Ref<TFlSimpleReadLockSection> section = NewSection<TFlSimpleReadLockSection>(this, Ref<IFlLock>());
  // Answered without the lock: dropping the section balances its count.
  if (!section->Locked()) return {};
  return section;
}

Ref<IFlLockSection> TFlLock::WriteLock() {
  Ref<TFlSimpleWriteLockSection> section = NewSection<TFlSimpleWriteLockSection>(this, Ref<IFlLock>());
  if (!section->Locked()) return {};
  return section;
}

Ref<IFlLockSection> TFlLock::StopLock() {
  return MakeObject<TFlSimpleStopLockSection>(Ref<IFlLock>(static_cast<IFlLock*>(this)), this);
}

Ref<IFlLockSection> TFlLock::UnlockAll() {
  return MakeObject<TFlSimpleUnlockSection>(Ref<IFlLock>(static_cast<IFlLock*>(this)), this, Ref<IFlLock>());
}

Ref<IFlLockSection> TFlLock::UnlockAllLockInOrder(const Ref<IFlLock>& AFirstLock) {
  return MakeObject<TFlSimpleUnlockSection>(Ref<IFlLock>(static_cast<IFlLock*>(this)), this, AFirstLock);
}

TFlLock::TCounters TFlLock::Counters() {
  for (;;) {
    {
      TIntHold hold(*this);
      const TCounters counters{FCountStopLocks, FCountStopLocksOwner, FCountLocks.load(std::memory_order_relaxed),
                               FInStopCount, OwningThread()};
      // An owner with no hold at all is an uncontended first hold or last
      // release between its two steps: look again once it is through.
      if (counters.OwningThread == 0 || counters.CountLocks > 0 || counters.CountStopLocksOwner > 0) return counters;
    }
    std::this_thread::yield();
  }
}

bool TFlLock::TryAcquire(uint32_t ATimeout) {
  const TThreadID self = GetCurrentThreadId();
  if (TryFastHold(self)) return true;
  TIntHold hold(*this);
  const int32_t count = FCountLocks.load(std::memory_order_relaxed);
  if (self == OwningThread() && count > 0) {
    // Re-entrant path: no mutex call.
    FCountLocks.store(count + 1, std::memory_order_relaxed);
    return true;
  }
  if (FInStopCount > 0) return false;
  // A free mutex is taken at once; waiting for it gives the internal section
  // up for the length of the wait.
  if (!TakeMutex(self, ATimeout)) return false;
  FCountLocks.store(FCountLocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return true;
}

int32_t TFlLock::StopShare(TThreadID AThread) const {
  for (const auto& [thread, count] : FStopShares)
    if (thread == AThread) return count;
  return 0;
}

void TFlLock::AddStopShare(TThreadID AThread, int32_t ADelta) {
  if (ADelta == 0) return;
  FCountStopLocks += ADelta;
  for (auto it = FStopShares.begin(); it != FStopShares.end(); ++it) {
    if (it->first != AThread) continue;
    it->second += ADelta;
    if (it->second == 0) FStopShares.erase(it);
    return;
  }
  FStopShares.emplace_back(AThread, ADelta);
}

bool TFlLock::AcquireHold(TFlLockSection* ASection, const Ref<IFlLock>& ASlaveLock, uint8_t AEndCode,
                          Ref<IFlLockSection>& AUnlockSection, int32_t& ASlaveReleaseTry) {
  uint32_t timeout = 1;
  int32_t failedTries = 0;
  for (;;) {
    if (TryAcquire(timeout)) {
      Trace(this, ASection, AEndCode);
      return true;
    }
    ++failedTries;
    {
      TIntHold hold(*this);
      if (FInStopCount > 0) {
        // Answered without the lock; counted, as this thread's own, so that
        // its release balances.
        const TThreadID self = GetCurrentThreadId();
        if (self == OwningThread())
          ++FCountStopLocksOwner;
        else
          AddStopShare(self, +1);
        Trace(this, ASection, AEndCode);
        return false;
      }
    }
    if (timeout < MaxHoldTimeout) {
      ++timeout;
    } else if (ASlaveLock && !AUnlockSection) {
      // Give up our holds on the owner component's lock while we keep
      // waiting, so that the thread owning this lock can take it and finish.
      AUnlockSection = ASlaveLock->UnlockAll();
      ASlaveReleaseTry = failedTries;
    }
  }
}

[[gnu::noinline]] void TFlLock::ReleaseHold() {
  const TThreadID self = GetCurrentThreadId();
  if (TryFastRelease(self)) return;
  bool free = false;
  {
    TIntHold hold(*this);
    // FCountStopLocks is the sum of the shares: 0 means no share to look up.
    const bool ownShare = FCountStopLocks > 0 && StopShare(self) > 0;
    if (self != OwningThread()) {
      if (ownShare) AddStopShare(self, -1);
    } else {
      int32_t count = FCountLocks.load(std::memory_order_relaxed);
      if (FCountStopLocksOwner > 0)
        --FCountStopLocksOwner;
      else if (ownShare)
        AddStopShare(self, -1);
      else
        FCountLocks.store(--count, std::memory_order_relaxed);
      if (count == 0 && FCountStopLocksOwner == 0) ReleaseMutex();
    }
    // The last reference went while this hold was still counted.
    free = FOrphaned && Idle() && RefCount() == 0;
  }
  if (free) Free();
}

bool TFlLock::Idle() const noexcept {
  return OwningThread() == 0 && FCountStopLocks == 0 && FCountStopLocksOwner == 0 && FInStopCount == 0 &&
         FWaiters == 0 && FTraceHolds == 0;
}

void TFlLock::Free() noexcept {
  BeforeDestruction();
  delete this;
}

void TFlLock::LastReferenceReleased() noexcept {
  // No reference is left, so nobody can take a new hold; holds still counted
  // may end on other threads. The decision is taken under the internal
  // section, where every release that could leave the lock idle takes it
  // too: exactly one of them frees the lock.
  bool free;
  {
    TIntHold hold(*this);
    free = Idle();
    if (!free) FOrphaned = true;
  }
  if (free) Free();
}

void TFlLock::BeginTracedRelease() noexcept {
  TIntHold hold(*this);
  ++FTraceHolds;
}

void TFlLock::EndTracedRelease() noexcept {
  bool free;
  {
    TIntHold hold(*this);
    --FTraceHolds;
    free = FOrphaned && Idle() && RefCount() == 0;
  }
  if (free) Free();
}

void TFlLock::AcquireStop(TFlLockSection* ASection) {
  Trace(this, ASection, loBeginStopCreate);
  {
    // From now on other threads' read and write requests fail over at once.
    TIntHold hold(*this);
    ++FInStopCount;
  }
  const TThreadID self = GetCurrentThreadId();
  {
    TIntHold hold(*this);
    const int32_t count = FCountLocks.load(std::memory_order_relaxed);
    if (self == OwningThread() && count > 0) {
      FCountLocks.store(count + 1, std::memory_order_relaxed);
    } else {
      // Waits in slices, the internal section given up meanwhile.
      while (!TakeMutex(self, StopWaitSlice)) {
      }
      FCountLocks.store(FCountLocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    ++FInStopCount;
  }
  {
    // Net effect of the hold: FInStopCount + 1 until its end.
    TIntHold hold(*this);
    --FInStopCount;
  }
  Trace(this, ASection, loStopCreate);
}

void TFlLock::ReleaseStop(TFlLockSection* ASection) {
  Trace(this, ASection, loBeginStopDestroy);
  {
    TIntHold hold(*this);
    --FInStopCount;
    const TThreadID self = GetCurrentThreadId();
    if (self != OwningThread()) {
      if (StopShare(self) > 0) AddStopShare(self, -1);
    } else {
      int32_t count = FCountLocks.load(std::memory_order_relaxed);
      if (FCountStopLocksOwner > 0)
        --FCountStopLocksOwner;
      else if (count > 1)
        FCountLocks.store(--count, std::memory_order_relaxed);
      else if (StopShare(self) > 0)
        AddStopShare(self, -1);
      else
        FCountLocks.store(--count, std::memory_order_relaxed);
      if (count == 0 && FCountStopLocksOwner == 0) ReleaseMutex();
    }
  }
  Trace(this, ASection, loStopDestroy);
}

bool TFlLock::NothingToGiveUp() const noexcept {
  if (TFlLockTraceRegistry::AnyActive()) return false;
  // Seen without the internal section: another thread owns the lock, or
  // nobody does and no hold is counted without the lock (SlowPath clear, so
  // this thread has no share; only this thread can change that).
  const uint64_t state = FState.load(std::memory_order_relaxed);
  const TThreadID owner = TThreadID(state & OwnerMask);
  const TThreadID self = GetCurrentThreadId();
  return owner != self && (owner != 0 || (state & (SlowPath | IntHeld)) == 0);
}

void TFlLock::SaveAndUnlock(TFlLockSection* ASection, int32_t& AOwn, int32_t& AOther) {
  if (NothingToGiveUp()) return;
  const TThreadID self = GetCurrentThreadId();
  TIntHold hold(*this);
  Trace(this, ASection, loBeginUnlockCreate);
  const TThreadID owner = OwningThread();
  if (owner != 0 && owner != self) {
    // Another thread owns the lock: nothing of ours to give up.
    Trace(this, ASection, loUnlockCreate);
    return;
  }
  const int32_t count = FCountLocks.load(std::memory_order_relaxed);
  AOwn = count + FCountStopLocksOwner;
  // Only this thread's share: the holds other threads were answered
  // without the lock stay theirs to end.
  AOther = StopShare(self);
  FCountLocks.store(0, std::memory_order_relaxed);
  AddStopShare(self, -AOther);
  FCountStopLocksOwner = 0;
  // The mutex is owned exactly when the lock is.
  if (owner != 0) ReleaseMutex();
  Trace(this, ASection, loUnlockCreate);
}

void TFlLock::Restore(int32_t AOwn, int32_t AOther) {
  if (AOwn == 0 && AOther == 0) return;
  const TThreadID self = GetCurrentThreadId();
  if (AOwn == 0) {
    TIntHold hold(*this);
    AddStopShare(self, AOther);
    return;
  }
  for (;;) {
    if (TryAcquire(RestoreTimeout)) {
      TIntHold hold(*this);
      // The successful try already counted one.
      FCountLocks.store(FCountLocks.load(std::memory_order_relaxed) + AOwn - 1, std::memory_order_relaxed);
      AddStopShare(self, AOther);
      return;
    }
    TIntHold hold(*this);
    if (FInStopCount > 0) {
      // A stop is pending or held: the holds come back as holds answered
      // without the lock, each still this thread's to end. A thread that
      // does not own the lock gets both its own holds and its saved share
      // back in its share, so none of its sections is left uncounted.
      if (self == OwningThread()) {
        FCountStopLocksOwner += AOwn;
        AddStopShare(self, AOther);
      } else {
        AddStopShare(self, AOwn + AOther);
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Lock sections


void* TFlLockSection::operator new(std::size_t ASize) { return PooledNew(ASize); }

void TFlLockSection::operator delete(void* APointer, std::size_t ASize) noexcept { PooledDelete(APointer, ASize); }

void* TFlDestroyLockSectionBase::operator new(std::size_t ASize) { return PooledNew(ASize); }

void TFlDestroyLockSectionBase::operator delete(void* APointer, std::size_t ASize) noexcept {
  PooledDelete(APointer, ASize);
}

void* TFlLockSection::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlLockSection>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

// The end of a read or write section: the release and, when traced, its two
// steps. A section without a reference may see its lock freed by the
// release; traced, the lock is kept until both steps are done. Whether it is
// traced is decided once, so a listener added meanwhile sees both steps or
// neither.
inline bool TFlLock::BeginHold(TFlLockSection* ASection, const Ref<IFlLock>& ASlaveLock, uint8_t ABeginCode,
                               uint8_t AEndCode, Ref<IFlLockSection>& AUnlockSection, int32_t& ASlaveReleaseTry) {
  if (TryInPlaceHold()) return true;
  Trace(this, ASection, ABeginCode);
  return AcquireHold(ASection, ASlaveLock, AEndCode, AUnlockSection, ASlaveReleaseTry);
}

inline void TFlLock::EndHold(TFlLockSection* ASection, bool ABorrowed, uint8_t ABeginCode, uint8_t AEndCode) {
  if (!TFlLockTraceRegistry::AnyActive())
    EndInPlaceHold();
  else
    EndTracedHold(ASection, ABorrowed, ABeginCode, AEndCode);
}

// Out of line, so that a section's end inlines only the untraced path.
[[gnu::noinline]] void TFlLock::EndTracedHold(TFlLockSection* ASection, bool ABorrowed, uint8_t ABeginCode,
                                              uint8_t AEndCode) noexcept {
  if (ABorrowed) BeginTracedRelease();
  Trace(this, ASection, ABeginCode);
  ReleaseHold();
  Trace(this, ASection, AEndCode);
  if (ABorrowed) EndTracedRelease();
}

TFlSimpleReadLockSection::TFlSimpleReadLockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& ASlaveLock)
    : FOwnerIntf(std::move(ALock)), FOwner(FOwnerIntf->Instance()) {
  FLocked = FOwner->BeginHold(this, ASlaveLock, loBeginReadCreate, loReadCreate, FUnlockSection, FSlaveReleaseTry);
}

TFlSimpleReadLockSection::TFlSimpleReadLockSection(TFlBorrowedLock ALock, const Ref<IFlLock>& ASlaveLock)
    : FOwner(ALock.Lock) {
  FLocked = FOwner->BeginHold(this, ASlaveLock, loBeginReadCreate, loReadCreate, FUnlockSection, FSlaveReleaseTry);
}

TFlSimpleReadLockSection::~TFlSimpleReadLockSection() {
  FOwner->EndHold(this, !FOwnerIntf, loBeginReadDestroy, loReadDestroy);
  // Our holds on the slave come back only now that this lock is given up.
  FUnlockSection.Reset();
}

// The lock reference is moved in: a section costs one reference count
// change of its lock on each end, not three.
TFlSimpleLockSection::TFlSimpleLockSection(Ref<IFlLock> ALock)
    : FOwnerIntf(std::move(ALock)), FOwner(FOwnerIntf->Instance()) {}

TFlSimpleWriteLockSection::TFlSimpleWriteLockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& ASlaveLock)
    : TFlSimpleLockSection(std::move(ALock)) {
  FLocked = FOwner->BeginHold(this, ASlaveLock, loBeginWriteCreate, loWriteCreate, FUnlockSection, FSlaveReleaseTry);
}

TFlSimpleWriteLockSection::TFlSimpleWriteLockSection(TFlBorrowedLock ALock, const Ref<IFlLock>& ASlaveLock)
    : TFlSimpleLockSection(ALock) {
  FLocked = FOwner->BeginHold(this, ASlaveLock, loBeginWriteCreate, loWriteCreate, FUnlockSection, FSlaveReleaseTry);
}

TFlSimpleWriteLockSection::~TFlSimpleWriteLockSection() {
  FOwner->EndHold(this, !FOwnerIntf, loBeginWriteDestroy, loWriteDestroy);
  FUnlockSection.Reset();
}

// The release of the last reference inlines the destructor and the pool
// (flattened: every call that can be inlined is).
[[gnu::flatten]] int32_t TFlSimpleReadLockSection::_Release() noexcept {
  return ReleaseReference([this]() noexcept { TFlSimpleReadLockSection::LastReferenceReleased(); });
}

[[gnu::flatten]] int32_t TFlSimpleWriteLockSection::_Release() noexcept {
  return ReleaseReference([this]() noexcept { TFlSimpleWriteLockSection::LastReferenceReleased(); });
}

[[gnu::flatten]] void TFlSimpleReadLockSection::LastReferenceReleased() noexcept {
  this->~TFlSimpleReadLockSection();
  PooledDelete(this, sizeof(TFlSimpleReadLockSection));
}

[[gnu::flatten]] void TFlSimpleWriteLockSection::LastReferenceReleased() noexcept {
  this->~TFlSimpleWriteLockSection();
  PooledDelete(this, sizeof(TFlSimpleWriteLockSection));
}

TFlSimpleStopLockSection::TFlSimpleStopLockSection(Ref<IFlLock> ALock) : TFlSimpleLockSection(std::move(ALock)) {
  FOwner->AcquireStop(this);
}

TFlSimpleStopLockSection::TFlSimpleStopLockSection(Ref<IFlLock> ALock, TFlLock* AInstance)
    : TFlSimpleLockSection(std::move(ALock), AInstance) {
  FOwner->AcquireStop(this);
}

TFlSimpleStopLockSection::~TFlSimpleStopLockSection() { FOwner->ReleaseStop(this); }

TFlScopedReadHold::TFlScopedReadHold(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock) {
  if (ALock->TryInPlaceHold())
    FInPlace = ALock;
  else
    FSection = TFlLock::NewReadSection(ALock, ASlaveLock);
}

TFlScopedReadHold::~TFlScopedReadHold() {
  if (FInPlace != nullptr) FInPlace->EndInPlaceHold();
}

TFlSimpleUnlockSection::TFlSimpleUnlockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& AFirstLock)
    : TFlSimpleLockSection(std::move(ALock)), FFirstLockIntf(AFirstLock) {
  FOwner->SaveAndUnlock(this, FCountLocks, FCountOtherLocks);
}

TFlSimpleUnlockSection::TFlSimpleUnlockSection(Ref<IFlLock> ALock, TFlLock* AInstance, const Ref<IFlLock>& AFirstLock)
    : TFlSimpleLockSection(std::move(ALock), AInstance), FFirstLockIntf(AFirstLock) {
  FOwner->SaveAndUnlock(this, FCountLocks, FCountOtherLocks);
}

TFlSimpleUnlockSection::~TFlSimpleUnlockSection() {
  Trace(FOwner, this, loBeginUnlockDestroy);
  Ref<TFlSimpleWriteLockSection> first;
  if (FFirstLockIntf) first = MakeObject<TFlSimpleWriteLockSection>(FFirstLockIntf, Ref<IFlLock>());
  FOwner->Restore(FCountLocks, FCountOtherLocks);
  Trace(FOwner, this, loUnlockDestroy);
  first.Reset();
}

// ---------------------------------------------------------------------------
// Destroy lock

TFlDestroyLock::TFlDestroyLock(TFlObject* AOwner) : FOwner(AOwner) {}

void* TFlDestroyLock::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlDestroyLock>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

TThreadID TFlDestroyLock::DestroyingThread() {
  TFlCriticalSectionGuard hold(FSection);
  return FThreadID;
}

bool TFlDestroyLock::Enter() {
  // Register first, then look for a destroyer; DestroyLock announces itself
  // first and then looks for workers. Both sides are sequentially
  // consistent, so at least one of them sees the other: no worker enters
  // once the destroyer has stopped waiting. With nobody destroying, no
  // critical section is needed.
  InterlockedIncrement(FLockCounter);
  if (std::atomic_ref<int32_t>(FDestroying).load() == 0) return true;
  // Someone destroys the object: only the destroyer itself may work on it.
  TFlCriticalSectionGuard hold(FSection);
  if (InterlockedExchangeAdd(FDestroying, 0) != 0 && GetCurrentThreadId() != FThreadID) {
    InterlockedDecrement(FLockCounter);
    return false;
  }
  return true;
}

void TFlDestroyLock::Leave() noexcept {
  // The last worker to leave an orphaned destroy lock frees it; nothing
  // touches it after the decrement otherwise.
  if (InterlockedDecrement(FLockCounter) == OrphanedWorkers) Free();
}

Ref<IFlDestroyLockSection> TFlDestroyLock::Lock() {
  if (!Enter()) return {};
  try {
    return MakeObject<TFlDestroyLockSection>(this);
  } catch (...) {
    Leave();
    throw;
  }
}

void TFlDestroyLock::LastReferenceReleased() noexcept {
  if (InterlockedExchangeAdd(FLockCounter, OrphanedWorkers) == 0) Free();
}

void TFlDestroyLock::Free() noexcept {
  BeforeDestruction();
  delete this;
}

Ref<IFlDestroyLockSection> TFlDestroyLock::DestroyLock() {
  InterlockedIncrement(FDestroying);  // new Lock calls of other threads fail from now on
  {
    // Workers waiting for the owner's lock that we hold can finish meanwhile.
    Ref<IFlLockSection> unlock;
    if (FOwner != nullptr) unlock = FOwner->UnlockAll();
    while (InterlockedExchangeAdd(FLockCounter, 0) != 0) Sleep(0);
  }
  TFlCriticalSectionGuard hold(FSection);
  FThreadID = GetCurrentThreadId();
  return MakeObject<TFlDestroyLockLockSection>(this);
}

Ref<IFlDestroyLockSection> TFlDestroyLock::DestroyUnlockLock() {
  const int32_t count = InterlockedExchange(FDestroying, 0);
  return MakeObject<TFlDestroyLockUnlockSection>(this, count);
}

void* TFlDestroyLockSectionBase::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlDestroyLockSection>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

TFlDestroyLockSection::~TFlDestroyLockSection() { FInstance->Leave(); }

TFlDestroyLockLockSection::~TFlDestroyLockLockSection() {
  TFlCriticalSectionGuard hold(FLock->FSection);
  if (InterlockedDecrement(FLock->FDestroying) == 0) FLock->FThreadID = 0;
}

TFlDestroyLockUnlockSection::~TFlDestroyLockUnlockSection() { InterlockedExchangeAdd(FLock->FDestroying, FCount); }

// ---------------------------------------------------------------------------
// Framework object

TFlObject::TFlObject() : FIntLock(TFlLock::Create()) {}

// The holds keep the lock alive themselves, so the sections need no
// reference of their own.
Ref<IFlLockSection> TFlObject::ReadLock() { return TFlLock::NewReadSection(FIntLock->Instance(), Ref<IFlLock>()); }

Ref<IFlLockSection> TFlObject::WriteLock() { return TFlLock::NewWriteSection(FIntLock->Instance(), Ref<IFlLock>()); }

Ref<IFlLockSection> TFlObject::UnlockAll() { return FIntLock->UnlockAll(); }

#undef FR_POOL_INLINE
