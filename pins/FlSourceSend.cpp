// Sending from a source pin: to all its sinks in serving order, to one
// addressed sink (also behind a shared converter), to a sink that has just
// left, and the new-link operation; the re-sort of the sinks after a send.
#include "pins/FlPins.h"

#include <algorithm>
#include <new>
#include <optional>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

namespace {

// The copies of one send: inline for the usual few sinks, and only as many
// constructed as there are sinks.
class TNotifyCopies {
 public:
  TNotifyCopies() = default;
  // Makes ACount empty copies; once per send.
  void Make(size_t ACount) {
    FCount = ACount;
    if (ACount > InlineCount) {
      FHeap.resize(ACount);
      FData = FHeap.data();
    } else {
      FData = reinterpret_cast<TFlNotifyPinEntry*>(FInline);
      for (size_t i = 0; i < ACount; ++i) new (FData + i) TFlNotifyPinEntry();
    }
  }
  ~TNotifyCopies() {
    if (FCount <= InlineCount)
      for (size_t i = FCount; i-- > 0;) FData[i].~TFlNotifyPinEntry();
  }
  TNotifyCopies(const TNotifyCopies&) = delete;
  TNotifyCopies& operator=(const TNotifyCopies&) = delete;

  size_t Count() const { return FCount; }
  TFlNotifyPinEntry& operator[](size_t AIndex) { return FData[AIndex]; }

 private:
  static constexpr size_t InlineCount = 4;
  size_t FCount = 0;
  TFlNotifyPinEntry* FData = nullptr;
  alignas(TFlNotifyPinEntry) unsigned char FInline[InlineCount * sizeof(TFlNotifyPinEntry)];
  std::vector<TFlNotifyPinEntry> FHeap;
};

// A send addressed to one sink that goes through a converter: the
// converter's output pin (which sends the converted operation on this
// thread) serves only Target, through Detached when the sink has already
// left. Set by the addressing send around its call into the converter.
struct TPendingTarget {
  TFlSourcePin* Output = nullptr;
  TFlBasicPin* Target = nullptr;
  const TFlPinEntry* Detached = nullptr;
};
// Read on every send: the initial-exec model makes that one load from the
// thread pointer instead of a call (the library is linked into programs, not
// loaded later).
__attribute__((tls_model("initial-exec"))) thread_local TPendingTarget PendingTarget;

// Sets or takes the pending address for a scope and puts the previous one
// back when the scope ends.
class TPendingTargetScope {
 public:
  TPendingTargetScope() : FSaved(PendingTarget) {}
  ~TPendingTargetScope() { PendingTarget = FSaved; }
  TPendingTargetScope(const TPendingTargetScope&) = delete;
  TPendingTargetScope& operator=(const TPendingTargetScope&) = delete;

  void Set(const TPendingTarget& ATarget) { PendingTarget = ATarget; }
  // The address this scope took over; hidden from nested sends.
  const TPendingTarget* Take() {
    PendingTarget = {};
    return &FSaved;
  }

 private:
  TPendingTarget FSaved;
};

// Calls AEntry's submit function for a send addressed to ATarget through
// the converter whose output pin is AOutput: that pin serves ATarget only.
[[gnu::noinline]] TFlNotifyResult SubmitAddressed(TFlPinEntry& AEntry, TFlSourcePin* AOutput, TFlBasicPin* ATarget,
                                                  IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  TPendingTargetScope address;
  address.Set({AOutput, ATarget, nullptr});
  return AEntry.SubmitFunction(static_cast<IFlStream*>(AEntry.ConnectionPin), &AEntry.ConnectedID, AOperation, AState);
}

}  // namespace

void TFlSourcePin::Rebalance() {
  std::vector<TFlPinEntry>& items = FSinkPins.Items();
  bool anyLevel = false;
  for (TFlPinEntry& e : items) {
    if (e.ModificationLevel > 0) --e.ModificationLevel;
    anyLevel = anyLevel || e.ModificationLevel > 0;
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TFlPinEntry& a, const TFlPinEntry& b) { return a.ModificationLevel < b.ModificationLevel; });
  ApplyNotifyAfterOrder();
  FNeedsRebalance = anyLevel;
}

TFlNotifyResult TFlSourcePin::Notify(IFlNotifyOperation* AOperation) { return NotifyTo(AOperation, nullptr); }

TFlNotifyResult TFlSourcePin::NotifyTo(IFlNotifyOperation* AOperation, TFlBasicPin* ATarget) {
  // A send addressed to one sink behind a converter arrives here as the
  // converter's plain send of the converted operation: take the address
  // over, and hide it from the sends the receivers make in turn.
  const TPendingTarget* pending = nullptr;
  std::optional<TPendingTargetScope> hidden;
  if (ATarget == nullptr && PendingTarget.Output == this) [[unlikely]] {
    pending = hidden.emplace().Take();
    ATarget = pending->Target;
  }

  // The owner component's holds are given up for the length of the send and
  // come back, input lock first, when these sections end (in reverse order
  // of declaration).
  // A lock this thread holds nothing on is not given up at all: its
  // section would save and restore nothing (a traced lock always gets it).
  Ref<IFlLockSection> inputUnlock;
  Ref<IFlLockSection> ownerUnlock;
  if (FOwnerLock) {
    const bool ownerHeld = !FOwnerLock->Instance()->NothingToGiveUp();
    if (FInputOwnerLock) {
      if (!FInputOwnerLock->Instance()->NothingToGiveUp()) inputUnlock = FInputOwnerLock->UnlockAll();
      if (ownerHeld) ownerUnlock = FOwnerLock->UnlockAllLockInOrder(FInputOwnerLock);
    } else if (ownerHeld) {
      ownerUnlock = FOwnerLock->UnlockAll();
    }
  }

  // Copy the entries; each copy keeps its converter alive and holds its
  // receiver's destroy lock, taken while the link is still recorded. A sink
  // that has just left is reached through the entry it left with.
  TNotifyCopies copies;
  bool rebalance = false;
  if (pending != nullptr && pending->Detached != nullptr) [[unlikely]] {
    copies.Make(1);
    TFlNotifyPinEntry& c = copies[0];
    c.Entry = *pending->Detached;
    if (c.Entry.ConnectionPin != nullptr)
      c.Hold = TFlDestroyLockHold(c.Entry.ConnectionPin->DestroyLockIntf()->Instance());
  } else {
    // The pin's read hold, as ReadLock takes it, kept in place.
    TFlScopedReadHold read(FIntLock->Instance(), FOwnerLock);
    TFlCriticalSectionGuard hold(FIntLockSection);
    size_t count = 0;
    for (const TFlPinEntry& e : FSinkPins.Items())
      if (ATarget == nullptr || e.RealPin == ATarget) ++count;
    copies.Make(count);
    size_t k = 0;
    for (const TFlPinEntry& e : FSinkPins.Items()) {
      if (ATarget != nullptr && e.RealPin != ATarget) continue;
      TFlNotifyPinEntry& c = copies[k++];
      c.Entry = e;
      if (e.Converter != nullptr) c.Converter = Ref<TFlFormatConverter>(e.Converter);
      if (e.ConnectionPin != nullptr) c.Hold = TFlDestroyLockHold(e.ConnectionPin->DestroyLockIntf()->Instance());
    }
    rebalance = FNeedsRebalance;
  }
  const size_t count = copies.Count();

  // A converter shared by several sinks is served once.
  for (size_t i = count; i-- > 1;) {
    TFlPinEntry& e = copies[i].Entry;
    if (e.ConnectionPin == e.RealPin || !e.SubmitFunction.Assigned()) continue;
    for (size_t j = 0; j < i; ++j)
      if (copies[j].Entry.ConnectionPin == e.ConnectionPin) {
        e.SubmitFunction = {};
        break;
      }
  }

  EnterSending(200);
  TSendingDepth depth(FInSending);
  TFlNotifyResult result = NotifyState(AOperation, {}, ATarget);
  for (size_t i = 0; i < count; ++i) {
    TFlNotifyPinEntry& c = copies[i];
    const TFlNotifyState state = i + 1 == count ? TFlNotifyState(nsLastIteration) : TFlNotifyState();
    if (c.Entry.SubmitFunction.Assigned() && c.Hold) {
      const TFlNotifyResult r =
          ATarget != nullptr && c.Converter
              ? SubmitAddressed(c.Entry, c.Converter->OutputPin(), ATarget, AOperation, state)
              : c.Entry.SubmitFunction(static_cast<IFlStream*>(c.Entry.ConnectionPin), &c.Entry.ConnectedID,
                                       AOperation, state);
      result |= r;
      if (r.Contains(nrDataChanged)) {
        TFlCriticalSectionGuard hold(FIntLockSection);
        for (TFlPinEntry& e : FSinkPins.Items())
          if (e.RealPin == c.Entry.RealPin && e.ConnectionPin == c.Entry.ConnectionPin) {
            if (e.ModificationLevel < 10000) e.ModificationLevel += 4;
            FNeedsRebalance = true;
            rebalance = true;
            break;
          }
      }
    }
    c.Hold.Reset();
  }
  ownerUnlock.Reset();
  inputUnlock.Reset();
  if (rebalance) {
    Ref<IFlLockSection> write = WriteLock();
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (!FInDisconnect) Rebalance();
  }
  return result;
}

TFlNotifyResult TFlLeavingSink::Notify(IFlNotifyOperation* AOperation) {
  if (!Reachable() || FSource == nullptr) return {};
  const TFlPinEntry& e = FEntry;
  if (!e.SubmitFunction.Assigned() || e.ConnectionPin == nullptr) return {};
  if (!FConverter) {
    // Directly: the sink's destroy hold is kept by this record.
    return e.SubmitFunction(static_cast<IFlStream*>(e.ConnectionPin), &FEntry.ConnectedID, AOperation,
                            TFlNotifyState(nsLastIteration));
  }
  // Through the converter: its input pin converts and its output pin sends
  // the result along the output entry the sink left with, to it alone.
  TFlDestroyLockHold inputHold(e.ConnectionPin->DestroyLockIntf()->Instance());
  if (!inputHold || FOutputEntry.RealPin == nullptr) return {};
  TPendingTargetScope address;
  address.Set({FConverter->OutputPin(), e.RealPin, &FOutputEntry});
  return e.SubmitFunction(static_cast<IFlStream*>(e.ConnectionPin), &FEntry.ConnectedID, AOperation,
                          TFlNotifyState(nsLastIteration));
}

void TFlSourcePin::NotifyNewSink(TFlBasicPin* ASink) {
  TFlSubmit submit;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    const TFlPinEntry* e = FSinkPins.GetItemByPin(ASink);
    if (e == nullptr) return;
    submit = e->SubmitFunction;
  }
  NotifyFunctionDependant(ASink, submit);
}

void TFlSourcePin::NotifyFunctionDependant(TFlBasicPin* ASink, TFlSubmit ASubmit) {
  if (!ASubmit.Assigned() || ASink == nullptr) return;
  TGUID id;
  Ref<IFlDestroyLockSection> inside;
  {
    Ref<IFlLockSection> write = WriteLock();
    EnterSending(10);
  }
  TSendingDepth depth(FInSending);
  id = Negotiate(ASink, true, false).ID;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (FSinkPins.GetItemByPin(ASink) != nullptr) inside = EnterPin(ASink);
  }
  if (inside) {
    Ref<IFlLockSection> own = UnlockAll();
    Ref<IFlLockSection> owner;
    if (FOwnerLock) owner = FOwnerLock->UnlockAllLockInOrder(FInputOwnerLock);
    Ref<TFlNotifyOperation> operation = TFlNotifyOperation::Create();
    ASubmit(static_cast<IFlStream*>(ASink), &id, operation.Get(), TFlNotifyState(nsNewLink, nsLastIteration));
  }
  inside.Reset();
  Ref<IFlLockSection> write = WriteLock();
  RaisePinChanged(this);
}
