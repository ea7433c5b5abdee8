// Lock tracing: the process-wide registry of trace listeners, which every
// traced step of a framework lock reaches while a listener is registered.
#include <algorithm>

#include "pins/FlLocks.h"

// ---------------------------------------------------------------------------
// Tracing

const char* const FlLockOperationNames[FlLockOperationCount] = {
    "None              ", "Error             ", "Create            ", "Destroy           ",
    "BeginWriteCreate  ", "WriteCreate       ", "BeginWriteDestroy ", "WriteDestroy      ",
    "BeginReadCreate   ", "ReadCreate        ", "BeginReadDestroy  ", "ReadDestroy       ",
    "BeginStopCreate   ", "StopCreate        ", "BeginStopDestroy  ", "StopDestroy       ",
    "BeginUnlockCreate ", "UnlockCreate      ", "BeginUnlockDestroy", "UnlockDestroy     ",
};

TFlLockTraceRegistry& TFlLockTraceRegistry::Instance() {
  // Never destroyed: locks that live in static objects still trace their
  // destruction while the process exits.
  static TFlLockTraceRegistry* registry = new TFlLockTraceRegistry;
  return *registry;
}

void TFlLockTraceRegistry::AddListener(const Ref<IFlLockTraceListener>& AListener) {
  if (!AListener) return;
  TFlCriticalSectionGuard hold(FSection);
  FListeners.push_back(AListener);
  ++FActiveCount;
}

void TFlLockTraceRegistry::RemoveListener(const Ref<IFlLockTraceListener>& AListener) {
  Ref<IFlLockTraceListener> removed;  // released after leaving the section
  TFlCriticalSectionGuard hold(FSection);
  auto it = std::find(FListeners.begin(), FListeners.end(), AListener);
  if (it == FListeners.end()) return;
  removed = *it;
  FListeners.erase(it);
  --FActiveCount;
}

int32_t TFlLockTraceRegistry::ActiveCount() { return FActiveCount.load(); }

void TFlLockTraceRegistry::Trace(TFlLock* ALock, TFlLockSection* ASection, uint8_t AOperation) {
  // A listener added concurrently with this step may or may not see it; one
  // added before (in happens-before order) always does.
  if (FActiveCount.load() <= 0) return;
  TFlCriticalSectionGuard hold(FSection);
  if (FActiveCount.load() <= 0) return;
  const TThreadID self = GetCurrentThreadId();
  // By index and through a copy of the reference: a listener may remove
  // itself (the registry's section is re-entrant).
  for (size_t i = 0; i < FListeners.size(); ++i) {
    Ref<IFlLockTraceListener> listener = FListeners[i];
    listener->Trace(ALock, ASection, AOperation, self);
  }
}
