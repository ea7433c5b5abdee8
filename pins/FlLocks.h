// Framework locks: the lock every framework object and every component guards
// its state with, the destroy lock that keeps an object alive while other
// threads still work on it, and the plain critical-section and mutex wrappers.
//
// A lock is held by taking a section (`IFlLockSection`): the hold lasts
// exactly as long as some `Ref` keeps the section, so every early return or
// exception ends it. The lock is exclusive and re-entrant per thread. Read and
// write holds behave the same (the names document intent). A stop hold has
// priority: while one is requested or held, read and write requests of other
// threads return at once without the lock (`IFlLock::ReadLock`/`WriteLock`
// give an empty section) and the caller proceeds unlocked, so that a thread
// tearing a link down never deadlocks against threads pushing data through
// it. An unlock-all section gives up every hold the calling thread has on a
// lock and takes them back when it ends.
//
// Lock order of the library, outermost first:
//   input owner lock > owner component lock > pin or pin-list lock >
//   internal critical sections.
// A thread that has waited 20 tries for a pin or pin-list lock gives up its
// holds on the owner component's lock (the slave lock) until it has released
// the pin lock; `UnlockAllLockInOrder` retakes the input lock before the lock
// itself. The internal critical section of a lock is held only for short,
// non-blocking steps, never while waiting for the lock's mutex.
//
// Every operation here may be called from any thread; none raises and none
// gives up waiting for good.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Interfaces.h"
#include "platform/Persistent.h"
#include "platform/Sync.h"

class TFlLock;
class TFlLockSection;
class TFlSimpleReadLockSection;
class TFlSimpleWriteLockSection;
class TFlDestroyLock;
class TFlObject;

// ---------------------------------------------------------------------------
// Lock rules the compiler checks

// Clang's thread-safety analysis (-Wthread-safety, on in clang builds):
// internal critical sections are capabilities, the fields they guard say so,
// and a function that expects a section held requires it. Other compilers
// ignore the attributes.
#if defined(__clang__)
#define FL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define FL_THREAD_ATTRIBUTE(x)
#endif
#define FL_CAPABILITY(x) FL_THREAD_ATTRIBUTE(capability(x))
#define FL_SCOPED_CAPABILITY FL_THREAD_ATTRIBUTE(scoped_lockable)
#define FL_GUARDED_BY(x) FL_THREAD_ATTRIBUTE(guarded_by(x))
#define FL_REQUIRES(...) FL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define FL_ACQUIRE(...) FL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define FL_RELEASE(...) FL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define FL_NO_THREAD_SAFETY_ANALYSIS FL_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// ---------------------------------------------------------------------------
// Plain wrappers

// A re-entrant critical section for short, non-blocking steps.
class FL_CAPABILITY("critical section") TFlCriticalSection : public TObject {
 public:
  TFlCriticalSection() = default;
  void Enter() FL_ACQUIRE() { FSection.Enter(); }
  void Leave() FL_RELEASE() { FSection.Leave(); }

 private:
  TSysCriticalSection FSection;
};

// Holds a critical section (anything with Enter and Leave) for the lifetime
// of the guard.
template <class TSection = TFlCriticalSection>
class FL_SCOPED_CAPABILITY TFlCriticalSectionGuard {
 public:
  explicit TFlCriticalSectionGuard(TSection& ASection) FL_ACQUIRE(ASection) : FSection(ASection) { FSection.Enter(); }
  ~TFlCriticalSectionGuard() FL_RELEASE() { FSection.Leave(); }
  TFlCriticalSectionGuard(const TFlCriticalSectionGuard&) = delete;
  TFlCriticalSectionGuard& operator=(const TFlCriticalSectionGuard&) = delete;

 private:
  TSection& FSection;
};

// An operating-system mutex with timed waits; the thread that owns it
// acquires it again at once (and releases it as often).
class TFlMutex : public TObject {
 public:
  // An unnamed mutex. It is never created owned: AInitialOwner is accepted
  // for the callers' sake and not used.
  explicit TFlMutex(bool AInitialOwner = false);
  // The process-wide mutex of that name (CreateNamed), likewise not owned.
  TFlMutex(const std::string& AName, bool AInitialOwner);

  // Waits at most AMilliseconds [ms]; false only when the wait timed out.
  bool Acquire(uint32_t AMilliseconds);
  // Gives up one acquisition; false when the calling thread did not own it.
  bool Release();

 private:
  TSysMutex FHandle;
};

// ---------------------------------------------------------------------------
// Lock interfaces

// A hold on a lock. It has no operations: releasing its last reference ends
// the hold.
struct IFlLockSection : virtual IInterface {
  static constexpr TGUID IID = MakeGUID("{3E2A7C51-9D04-4F6B-8A1E-5C7D2B9F0A01}");
};

struct IFlLock : virtual IInterface {
  static constexpr TGUID IID = MakeGUID("{3E2A7C51-9D04-4F6B-8A1E-5C7D2B9F0A02}");

  // Takes a read hold. Empty when a stop hold of another thread is pending or
  // held: the caller then proceeds without the lock.
  virtual Ref<IFlLockSection> ReadLock() = 0;
  // Takes a write hold; empty in the same case as ReadLock.
  virtual Ref<IFlLockSection> WriteLock() = 0;
  // Takes a stop hold, waiting as long as it takes; never empty.
  virtual Ref<IFlLockSection> StopLock() = 0;
  // Gives up every hold of the calling thread on this lock until the section
  // ends, then takes them back.
  virtual Ref<IFlLockSection> UnlockAll() = 0;
  // As UnlockAll; when the section ends, takes a write hold on AFirstLock
  // first, then retakes this lock, then releases AFirstLock. Keeps the order
  // input lock before owner lock when both are given up around a call.
  virtual Ref<IFlLockSection> UnlockAllLockInOrder(const Ref<IFlLock>& AFirstLock) = 0;
  // The TFlLock that really holds the counters, also for implementations
  // that wrap another lock.
  virtual TFlLock* Instance() = 0;
};

// ---------------------------------------------------------------------------
// Tracing

// What a traced lock step did. One byte; loNone and loError are never
// emitted.
enum TFlLockOperation : uint8_t {
  loNone,
  loError,
  loCreate,
  loDestroy,
  loBeginWriteCreate,
  loWriteCreate,
  loBeginWriteDestroy,
  loWriteDestroy,
  loBeginReadCreate,
  loReadCreate,
  loBeginReadDestroy,
  loReadDestroy,
  loBeginStopCreate,
  loStopCreate,
  loBeginStopDestroy,
  loStopDestroy,
  loBeginUnlockCreate,
  loUnlockCreate,
  loBeginUnlockDestroy,
  loUnlockDestroy,
};

inline constexpr int FlLockOperationCount = 20;
inline constexpr int FlLockOperationNameLength = 18;

// Display names of the operations, indexed by code, each exactly
// FlLockOperationNameLength characters, space-padded.
extern const char* const FlLockOperationNames[FlLockOperationCount];

// Receives every traced step while it is registered and active.
struct IFlLockTraceListener : virtual IInterface {
  static constexpr TGUID IID = MakeGUID("{3E2A7C51-9D04-4F6B-8A1E-5C7D2B9F0A03}");

  // Called on the thread that took or released the lock, inside the
  // registry's critical section. ASection is null for loCreate and loDestroy.
  virtual void Trace(TFlLock* ALock, TFlLockSection* ASection, uint8_t AOperation,
                     TThreadID AThreadID) = 0;
};

// The process-wide list of trace listeners. With no active listener a traced
// step reads the active count once (atomically), enters no critical section
// and calls nothing, so that untraced locks of different objects never meet
// on the registry's section.
class TFlLockTraceRegistry : public TObject {
 public:
  // The registry; made on first use and kept until the process ends.
  static TFlLockTraceRegistry& Instance();

  // Adds an active listener (at the end of the list).
  void AddListener(const Ref<IFlLockTraceListener>& AListener);
  // Removes the listener, if registered.
  void RemoveListener(const Ref<IFlLockTraceListener>& AListener);
  int32_t ActiveCount();
  // True while a listener is active; an untraced step asks nothing else.
  static bool AnyActive() noexcept { return FActiveCount.load() > 0; }

  // Calls every listener in list order when the active count is above 0.
  void Trace(TFlLock* ALock, TFlLockSection* ASection, uint8_t AOperation);

 private:
  TFlCriticalSection FSection;
  std::vector<Ref<IFlLockTraceListener>> FListeners;  // guarded by FSection
  // Process-wide like the registry, and constant-initialised, so that the
  // check of an untraced step is one load with no initialisation guard.
  static inline std::atomic<int32_t> FActiveCount{0};  // changed under FSection
};

// ---------------------------------------------------------------------------
// The lock

// The framework lock. The owner and the internal section live in one atomic
// word (FState) so that an uncontended hold never enters the internal
// section; the protocol is described at the top of FlLocks.cpp. Counters:
// - FCountStopLocks: holds of threads other than the owner that were answered
//   without the lock while a stop was pending or held, plus holds carried
//   over by a restore; always the sum of FStopShares;
// - FStopShares: the same holds counted per thread. Every step that counts,
//   ends, saves or restores such a hold uses the calling thread's own share,
//   so that a release can only ever balance a hold of the thread that makes
//   it: the owner ending its last hold (or its stop) while other threads
//   still hold sections answered without the lock releases the lock instead
//   of using up one of their counts;
// - FCountStopLocksOwner: holds of the owning thread answered without the
//   lock;
// - FCountLocks: re-entrant hold count of the owning thread (written only by
//   that thread);
// - FInStopCount: stop holds requested or held (> 0: a stop is pending or
//   active);
// - the owning thread (FOwningThread), 0 when nobody owns the lock: the low
//   half of FState. Owning the lock is owning its mutex.
// Everything but FState and FCountLocks is guarded by the internal section
// (FIntLockSection), the IntHeld bit of FState.
//
// Lifetime: read and write sections keep no reference to their lock. A lock
// lives while it has references or is not idle (owned, holds answered
// without the lock counted, a stop pending or held, or waiters); every live
// read or write section is counted in one of these (or in the saved counts of
// an unlock-all section, which keeps a reference). When the last reference
// goes while the lock is not idle, the lock is marked orphaned, and the
// release of a hold that leaves it idle frees it.
class TFlLock : public TInterfacedObject, public virtual IFlLock {
 public:
  TFlLock();
  ~TFlLock() override;

  static Ref<TFlLock> Create() { return MakeObject<TFlLock>(); }

  Ref<IFlLockSection> ReadLock() override;
  Ref<IFlLockSection> WriteLock() override;
  Ref<IFlLockSection> StopLock() override;
  Ref<IFlLockSection> UnlockAll() override;
  Ref<IFlLockSection> UnlockAllLockInOrder(const Ref<IFlLock>& AFirstLock) override;
  TFlLock* Instance() override { return this; }

  // The read or write section that ReadLock and WriteLock of framework
  // objects return: on ALock (kept alive by the caller while the section is
  // made, by the hold afterwards, see TFlBorrowedLock), with ASlaveLock as
  // slave lock, returned also when it was answered without the lock. An
  // untraced uncontended hold is taken before the section object is made.
  static Ref<TFlSimpleReadLockSection> NewReadSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock);
  static Ref<TFlSimpleWriteLockSection> NewWriteSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock);

  // A read or write hold taken in place, without a section object: only
  // when nobody traces and the hold is uncontended (a first hold of a free
  // lock, or a further hold of the owner). True when taken; the caller ends
  // it with EndInPlaceHold on the same thread, else takes a section.
  bool TryInPlaceHold() noexcept;
  void EndInPlaceHold() noexcept;

  // True when an unlock-all section of the calling thread would give up
  // nothing and trace nothing: nobody traces, and the thread neither owns
  // the lock nor has a hold on it counted without the lock. A send skips
  // the section then.
  bool NothingToGiveUp() const noexcept;

  // One try to take a hold, waiting at most ATimeout [ms] for the mutex. The
  // owner gets a further hold at once; while a stop is pending or held any
  // other thread fails at once. True when the hold was counted.
  bool TryAcquire(uint32_t ATimeout);

  // A consistent copy of the counters, for diagnostics and tests.
  struct TCounters {
    int32_t CountStopLocks = 0;
    int32_t CountStopLocksOwner = 0;
    int32_t CountLocks = 0;
    int32_t InStopCount = 0;
    TThreadID OwningThread = 0;
    friend bool operator==(const TCounters&, const TCounters&) = default;
  };
  TCounters Counters();

 protected:
  void* FindInterface(const TGUID& AIID) noexcept override;

 private:
  friend class TFlSimpleReadLockSection;
  friend class TFlSimpleWriteLockSection;
  friend class TFlSimpleStopLockSection;
  friend class TFlSimpleUnlockSection;
  friend class TFlScopedReadHold;
  friend class TFlLockSection;

  // Hands a hold already taken (uncontended, untraced) to a new section.
  struct THeldHold {
    TFlLock* Lock;
  };

  // NewReadSection and NewWriteSection for their section class.
  template <class TSection>
  static Ref<TSection> NewSection(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock);

  void LastReferenceReleased() noexcept override;
  // Under the internal section: no owner, no counted hold, no stop, nobody
  // waiting.
  bool Idle() const noexcept;
  // BeforeDestruction and the destructor.
  void Free() noexcept;
  // Around the end of a traced read or write section: the steps after the
  // release still name the lock, so it must not be freed before they are
  // done.
  void BeginTracedRelease() noexcept;
  void EndTracedRelease() noexcept;
  // The start of a read or write section: the uncontended hold when nobody
  // traces, else the begin step and AcquireHold. True when really locked.
  bool BeginHold(TFlLockSection* ASection, const Ref<IFlLock>& ASlaveLock, uint8_t ABeginCode, uint8_t AEndCode,
                 Ref<IFlLockSection>& AUnlockSection, int32_t& ASlaveReleaseTry);
  // The end of a read or write section (ABorrowed: it keeps no reference).
  void EndHold(TFlLockSection* ASection, bool ABorrowed, uint8_t ABeginCode, uint8_t AEndCode);
  void EndTracedHold(TFlLockSection* ASection, bool ABorrowed, uint8_t ABeginCode, uint8_t AEndCode) noexcept;

  // FState: the owning thread in the low 32 bits, then two flags.
  static constexpr uint64_t OwnerMask = 0xFFFFFFFFull;
  // The internal section is held; only its holder writes FState meanwhile.
  static constexpr uint64_t IntHeld = 1ull << 32;
  // A stop is pending or held, holds answered without the lock are counted,
  // a thread waits for the mutex, or the lock is orphaned: holds and
  // releases take the internal section. Recomputed whenever the internal
  // section is left.
  static constexpr uint64_t SlowPath = 1ull << 33;

  // The uncontended paths: a first hold of a free lock with no flag (one
  // compare-and-swap), a further hold of the owner (no atomic operation), and
  // their releases. False when the internal section must decide.
  bool TryFastHold(TThreadID ASelf) noexcept;
  bool TryFastRelease(TThreadID ASelf) noexcept;

  // The internal section: re-entrant; entering it when it is free is one
  // compare-and-swap on FState and leaving it one release store. A thread
  // that finds it taken spins briefly and then yields; it never sleeps in
  // the kernel.
  void IntEnter() noexcept;
  void IntLeave() noexcept;
  void IntEnterContended(TThreadID ASelf) noexcept;
  class TIntHold;

  // Under the internal section: the owning thread, and setting it.
  TThreadID OwningThread() const noexcept { return TThreadID(FState.load(std::memory_order_relaxed) & OwnerMask); }
  void SetOwningThread(TThreadID AThread) noexcept;
  // Under the internal section: takes the mutex if it is free or AThread
  // owns it; with a timeout waits (the internal section given up meanwhile)
  // at most AMilliseconds [ms] (INFINITE: no limit). False only when the
  // time ran out; the internal section is held again on return either way.
  bool TryTakeMutex(TThreadID AThread) noexcept;
  bool TakeMutex(TThreadID AThread, uint32_t AMilliseconds) noexcept;
  // Under the internal section: gives the mutex up (no owner) and wakes the
  // threads that wait for it.
  void ReleaseMutex() noexcept;

  // The loop of a read or write section: tries with growing timeouts, gives
  // up the slave's holds after the 20th failed try. True when really locked.
  bool AcquireHold(TFlLockSection* ASection, const Ref<IFlLock>& ASlaveLock, uint8_t AEndCode,
                   Ref<IFlLockSection>& AUnlockSection, int32_t& ASlaveReleaseTry);
  // End of a read or write section, whether or not it was really locked.
  // Frees the lock at its end when the release left an orphaned lock idle;
  // the caller must not touch the lock afterwards unless it keeps a
  // reference.
  void ReleaseHold();
  // Stop section: take and end.
  void AcquireStop(TFlLockSection* ASection);
  void ReleaseStop(TFlLockSection* ASection);
  // Unlock-all section: give up the calling thread's holds (AOwn, AOther get
  // the saved counts: its own holds, and its share of the holds answered
  // without the lock) and take them back.
  void SaveAndUnlock(TFlLockSection* ASection, int32_t& AOwn, int32_t& AOther);
  void Restore(int32_t AOwn, int32_t AOther);

  // AThread's share of FCountStopLocks; the caller holds FIntLockSection.
  int32_t StopShare(TThreadID AThread) const;
  // Adds ADelta to AThread's share and to FCountStopLocks; the caller holds
  // FIntLockSection. Shares that drop to 0 are forgotten.
  void AddStopShare(TThreadID AThread, int32_t ADelta);

  std::atomic<uint64_t> FState{0};
  // The internal section's holder and depth (the depth written only by it).
  std::atomic<TThreadID> FIntOwner{0};
  uint32_t FIntDepth = 0;
  std::atomic<int32_t> FCountLocks{0};
  int32_t FCountStopLocks = 0;
  // (thread, count > 0) pairs; a handful at most, since only threads that
  // met a stop have one.
  std::vector<std::pair<TThreadID, int32_t>> FStopShares;
  int32_t FCountStopLocksOwner = 0;
  int32_t FInStopCount = 0;
  uint32_t FWaiters = 0;           // threads sleeping in TakeMutex
  bool FOrphaned = false;          // the last reference went while not idle
  int32_t FTraceHolds = 0;         // traced section ends in progress (not idle)
  std::atomic<uint32_t> FWake{0};  // advanced by a release that has waiters
};

// The uncontended paths are inline: every hold of a send or a property
// call takes them.
inline bool TFlLock::TryFastHold(TThreadID ASelf) noexcept {
  uint64_t state = FState.load(std::memory_order_relaxed);
  if (state == 0) {
    // Alone in the process nobody can take the word meanwhile.
    if (ProcessIsSingleThreaded())
      FState.store(ASelf, std::memory_order_relaxed);
    else if (!FState.compare_exchange_strong(state, ASelf, std::memory_order_acquire, std::memory_order_relaxed))
      return false;
    FCountLocks.store(1, std::memory_order_relaxed);
    return true;
  }
  // A further hold of the owner, also while a stop is pending (the written
  // algorithm counts it before it looks at stops).
  if ((state & OwnerMask) != ASelf) return false;
  const int32_t count = FCountLocks.load(std::memory_order_relaxed);
  if (count <= 0) return false;
  FCountLocks.store(count + 1, std::memory_order_relaxed);
  return true;
}

inline bool TFlLock::TryFastRelease(TThreadID ASelf) noexcept {
  uint64_t state = FState.load(std::memory_order_relaxed);
  if (state != ASelf) return false;  // not the owner, or a flag is set
  const int32_t count = FCountLocks.load(std::memory_order_relaxed);
  if (count > 1) {
    FCountLocks.store(count - 1, std::memory_order_relaxed);
    return true;
  }
  if (count != 1) return false;
  FCountLocks.store(0, std::memory_order_relaxed);
  if (ProcessIsSingleThreaded()) {
    FState.store(0, std::memory_order_relaxed);
    return true;
  }
  if (FState.compare_exchange_strong(state, 0, std::memory_order_release, std::memory_order_relaxed)) return true;
  FCountLocks.store(1, std::memory_order_relaxed);
  return false;
}

inline bool TFlLock::TryInPlaceHold() noexcept {
  return !TFlLockTraceRegistry::AnyActive() && TryFastHold(GetCurrentThreadId());
}

inline void TFlLock::EndInPlaceHold() noexcept {
  if (!TryFastRelease(GetCurrentThreadId())) ReleaseHold();
}

// ---------------------------------------------------------------------------
// Lock sections

// The base of the sections. Sections are made and freed on every hold, so
// they come from a small free list of the thread that frees them (no heap
// call once a thread has warmed up) and are not counted in
// TInterfacedObject::LiveInstances (a leaked section keeps its lock alive,
// which is counted).
class TFlLockSection : public TInterfacedObject, public virtual IFlLockSection {
 public:
  static void* operator new(std::size_t ASize);
  static void operator delete(void* APointer, std::size_t ASize) noexcept;

  // A section does nothing after construction or before destruction, and
  // no section class may: a hold is made and ended on every call, and the
  // construction helpers' two calls are then resolved at compile time.
  void AfterConstruction() final {}
  void BeforeDestruction() final {}

 protected:
  TFlLockSection() noexcept : TInterfacedObject(TUncounted{}) {}
  void* FindInterface(const TGUID& AIID) noexcept override;

 private:
  friend class TFlLock;
  // A read or write section for a hold already taken, built in this
  // thread's pool with every step inline (as MakeObject would build it).
  template <class TSection>
  static Ref<TSection> NewHeld(TFlLock* ALock);
};

// Hands a lock to a read or write section without a reference. The caller
// keeps the lock alive while the section is made; from then on the hold
// itself does: a lock whose last reference is released while holds are
// still counted on it is freed by the release that leaves it idle (see
// TFlLock). Such a section takes and ends its hold exactly as any other,
// with no reference-count change.
struct TFlBorrowedLock {
  TFlLock* Lock;
};

// A read hold on a lock, taken by the constructor and ended by the
// destructor. With a slave lock, the waiting thread gives up its holds on the
// slave after the 20th failed try and gets them back once this hold has ended.
class TFlSimpleReadLockSection final : public TFlLockSection {
 public:
  TFlSimpleReadLockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& ASlaveLock);
  TFlSimpleReadLockSection(TFlBorrowedLock ALock, const Ref<IFlLock>& ASlaveLock);
  explicit TFlSimpleReadLockSection(TFlLock::THeldHold AHold) noexcept : FOwner(AHold.Lock), FLocked(true) {}
  ~TFlSimpleReadLockSection() override;
  // The last reference frees the section with no further virtual call.
  int32_t _Release() noexcept override;
  void LastReferenceReleased() noexcept override;

  // True when the hold was really acquired; false when it was answered
  // without the lock because of a stop.
  bool Locked() const { return FLocked; }
  // The failed try after which the slave's holds were given up; 0 if never.
  int32_t SlaveReleaseTry() const { return FSlaveReleaseTry; }

 private:
  Ref<IFlLock> FOwnerIntf;
  TFlLock* FOwner;
  Ref<IFlLockSection> FUnlockSection;
  bool FLocked = false;
  int32_t FSlaveReleaseTry = 0;
};

class TFlSimpleLockSection : public TFlLockSection {
 protected:
  explicit TFlSimpleLockSection(Ref<IFlLock> ALock);
  TFlSimpleLockSection(Ref<IFlLock> ALock, TFlLock* AInstance) noexcept
      : FOwnerIntf(std::move(ALock)), FOwner(AInstance) {}
  explicit TFlSimpleLockSection(TFlBorrowedLock ALock) noexcept : FOwner(ALock.Lock) {}

  Ref<IFlLock> FOwnerIntf;
  TFlLock* FOwner;
};

// A write hold; behaves as TFlSimpleReadLockSection.
class TFlSimpleWriteLockSection final : public TFlSimpleLockSection {
 public:
  TFlSimpleWriteLockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& ASlaveLock);
  TFlSimpleWriteLockSection(TFlBorrowedLock ALock, const Ref<IFlLock>& ASlaveLock);
  explicit TFlSimpleWriteLockSection(TFlLock::THeldHold AHold) noexcept
      : TFlSimpleLockSection(TFlBorrowedLock{AHold.Lock}), FLocked(true) {}
  ~TFlSimpleWriteLockSection() override;
  int32_t _Release() noexcept override;
  void LastReferenceReleased() noexcept override;

  bool Locked() const { return FLocked; }
  int32_t SlaveReleaseTry() const { return FSlaveReleaseTry; }

 private:
  Ref<IFlLockSection> FUnlockSection;
  bool FLocked = false;
  int32_t FSlaveReleaseTry = 0;
};

// A read hold for the length of a scope, as TFlLock::NewReadSection gives,
// without a section object when nobody traces and the hold is uncontended
// (the usual case of a send); otherwise it keeps that section. The lock must
// stay alive for the scope.
class TFlScopedReadHold {
 public:
  TFlScopedReadHold(TFlLock* ALock, const Ref<IFlLock>& ASlaveLock);
  ~TFlScopedReadHold();
  TFlScopedReadHold(const TFlScopedReadHold&) = delete;
  TFlScopedReadHold& operator=(const TFlScopedReadHold&) = delete;

 private:
  TFlLock* FInPlace = nullptr;  // the lock of a hold taken in place
  Ref<TFlSimpleReadLockSection> FSection;
};

// A stop hold: always acquired, possibly after a long wait.
class TFlSimpleStopLockSection : public TFlSimpleLockSection {
 public:
  explicit TFlSimpleStopLockSection(Ref<IFlLock> ALock);
  TFlSimpleStopLockSection(Ref<IFlLock> ALock, TFlLock* AInstance);
  ~TFlSimpleStopLockSection() override;
};

// Gives up every hold of the calling thread on a lock; the destructor takes
// them back (after a write hold on the first lock, when one was given).
class TFlSimpleUnlockSection : public TFlSimpleLockSection {
 public:
  TFlSimpleUnlockSection(Ref<IFlLock> ALock, const Ref<IFlLock>& AFirstLock);
  TFlSimpleUnlockSection(Ref<IFlLock> ALock, TFlLock* AInstance, const Ref<IFlLock>& AFirstLock);
  ~TFlSimpleUnlockSection() override;

  // The saved own holds and other-thread counts.
  int32_t SavedCountLocks() const { return FCountLocks; }
  int32_t SavedCountOtherLocks() const { return FCountOtherLocks; }

 private:
  int32_t FCountLocks = 0;
  int32_t FCountOtherLocks = 0;
  Ref<IFlLock> FFirstLockIntf;
};

// ---------------------------------------------------------------------------
// Destroy lock

struct IFlDestroyLockSection : virtual IInterface {
  static constexpr TGUID IID = MakeGUID("{3E2A7C51-9D04-4F6B-8A1E-5C7D2B9F0A04}");
};

struct IFlDestroyLock : virtual IInterface {
  static constexpr TGUID IID = MakeGUID("{3E2A7C51-9D04-4F6B-8A1E-5C7D2B9F0A05}");

  // Registers a worker. Empty while another thread destroys the object: the
  // caller must then not touch it.
  virtual Ref<IFlDestroyLockSection> Lock() = 0;
  // Announces destruction, waits until every worker has left (giving up the
  // calling thread's holds on the owner's lock meanwhile) and marks the
  // calling thread as the destroyer until the section ends. The destroyer
  // must not hold a Lock section itself, or it waits for itself forever.
  virtual Ref<IFlDestroyLockSection> DestroyLock() = 0;
  // Suspends every destroy hold until the section ends.
  virtual Ref<IFlDestroyLockSection> DestroyUnlockLock() = 0;
  virtual TFlDestroyLock* Instance() = 0;
};

// Keeps AOwner alive while workers are inside it. The counters change only
// through interlocked operations; FThreadID only under FSection.
class TFlDestroyLock : public TInterfacedObject, public virtual IFlDestroyLock {
 public:
  // AOwner is not owned; its UnlockAll is taken while the destroyer waits.
  // It may be null (then nothing is given up).
  explicit TFlDestroyLock(TFlObject* AOwner);

  static Ref<TFlDestroyLock> Create(TFlObject* AOwner) { return MakeObject<TFlDestroyLock>(AOwner); }

  Ref<IFlDestroyLockSection> Lock() override;
  Ref<IFlDestroyLockSection> DestroyLock() override;
  Ref<IFlDestroyLockSection> DestroyUnlockLock() override;
  TFlDestroyLock* Instance() override { return this; }

  // A worker's registration without a section object, for a caller that
  // keeps it in a scope of its own (TFlDestroyLockHold). False, with nothing
  // registered, while another thread destroys the object.
  bool Enter();
  // Ends a registration made by Enter. The destroy lock may be freed by it
  // (see LastReferenceReleased); the caller must not touch it afterwards.
  void Leave() noexcept;

  // Atomic reads of the state, for diagnostics and tests.
  int32_t LockCount() { return InterlockedExchangeAdd(FLockCounter, 0); }
  int32_t DestroyingCount() { return InterlockedExchangeAdd(FDestroying, 0); }
  TThreadID DestroyingThread();

 protected:
  void* FindInterface(const TGUID& AIID) noexcept override;

 private:
  friend class TFlDestroyLockSection;
  friend class TFlDestroyLockLockSection;
  friend class TFlDestroyLockUnlockSection;

  // A worker's section keeps no reference: the destroy lock lives while it
  // has references or workers. When the last reference goes with workers
  // inside, this is added to FLockCounter, and the worker that leaves last
  // (its decrement leaves exactly this) frees the destroy lock; both steps
  // are atomic operations on FLockCounter, so exactly one of them frees it.
  static constexpr int32_t OrphanedWorkers = 1 << 30;
  void LastReferenceReleased() noexcept override;
  void Free() noexcept;

  int32_t FLockCounter = 0;
  int32_t FDestroying = 0;
  TFlObject* FOwner;
  TFlCriticalSection FSection;
  TThreadID FThreadID = 0;
};

// A worker's registration on a destroy lock kept in place: what a send
// holds on each receiver for its length. Empty when it was refused.
class TFlDestroyLockHold {
 public:
  TFlDestroyLockHold() noexcept = default;
  explicit TFlDestroyLockHold(TFlDestroyLock* ALock) : FLock(ALock != nullptr && ALock->Enter() ? ALock : nullptr) {}
  ~TFlDestroyLockHold() { Reset(); }
  TFlDestroyLockHold(TFlDestroyLockHold&& AOther) noexcept : FLock(std::exchange(AOther.FLock, nullptr)) {}
  TFlDestroyLockHold& operator=(TFlDestroyLockHold&& AOther) noexcept {
    if (this != &AOther) {
      Reset();
      FLock = std::exchange(AOther.FLock, nullptr);
    }
    return *this;
  }

  explicit operator bool() const noexcept { return FLock != nullptr; }
  void Reset() noexcept {
    if (TFlDestroyLock* lock = std::exchange(FLock, nullptr)) lock->Leave();
  }

 private:
  TFlDestroyLock* FLock = nullptr;
};

// The base of the destroy-lock sections. A worker's hold is made and freed
// on every send, so these come from the same per-thread free list as the
// lock sections and are not counted in TInterfacedObject::LiveInstances (a
// leaked one keeps its destroy lock alive, which is counted).
class TFlDestroyLockSectionBase : public TInterfacedObject, public virtual IFlDestroyLockSection {
 public:
  static void* operator new(std::size_t ASize);
  static void operator delete(void* APointer, std::size_t ASize) noexcept;

 protected:
  TFlDestroyLockSectionBase() noexcept : TInterfacedObject(TUncounted{}) {}
  void* FindInterface(const TGUID& AIID) noexcept override;
};

// A worker's registration (a Lock hold).
class TFlDestroyLockSection : public TFlDestroyLockSectionBase {
 public:
  // Without a reference: the registration itself keeps ALock alive.
  explicit TFlDestroyLockSection(TFlDestroyLock* ALock) noexcept : FInstance(ALock) {}
  ~TFlDestroyLockSection() override;

 private:
  TFlDestroyLock* FInstance;
};

// The destroyer's hold.
class TFlDestroyLockLockSection : public TFlDestroyLockSectionBase {
 public:
  explicit TFlDestroyLockLockSection(TFlDestroyLock* ALock) : FLock(ALock) {}
  ~TFlDestroyLockLockSection() override;

 private:
  Ref<TFlDestroyLock> FLock;
};

// Destroy holds suspended by DestroyUnlockLock.
class TFlDestroyLockUnlockSection : public TFlDestroyLockSectionBase {
 public:
  TFlDestroyLockUnlockSection(TFlDestroyLock* ALock, int32_t ACount) : FLock(ALock), FCount(ACount) {}
  ~TFlDestroyLockUnlockSection() override;

 private:
  Ref<TFlDestroyLock> FLock;
  int32_t FCount;
};

// ---------------------------------------------------------------------------
// Framework object

// The persistent base of framework objects: each has a lock of its own.
class TFlObject : public TPersistent {
 public:
  TFlObject();

  std::string ClassName() const override { return "TFlObject"; }

  // A read, write or unlock-all section on the object's lock, with no slave
  // lock. Read and write sections are returned also when they were answered
  // without the lock because of a stop. Pins and pin lists override ReadLock
  // and WriteLock to pass their owner component's lock as slave lock.
  virtual Ref<IFlLockSection> ReadLock();
  virtual Ref<IFlLockSection> WriteLock();
  virtual Ref<IFlLockSection> UnlockAll();

  const Ref<IFlLock>& IntLock() const { return FIntLock; }

 protected:
  Ref<IFlLock> FIntLock;
  TFlCriticalSection FIntLockSection;
};
