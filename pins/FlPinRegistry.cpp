// The pin registry (every live pin) and the pin event registry (its
// listeners), each guarded by a critical section of its own.
#include "pins/FlPins.h"

#include <algorithm>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

namespace {

struct TPinRegistry {
  TFlCriticalSection Section;
  std::vector<TFlBasicPin*> Pins;  // guarded by Section
};

TPinRegistry& PinRegistry() {
  static TPinRegistry* registry = new TPinRegistry;
  return *registry;
}

struct TEventRegistry {
  TFlCriticalSection Section;
  std::vector<Ref<IFlPinEventListener>> Listeners;  // guarded by Section
  std::atomic<int32_t> Count{0};
};

TEventRegistry& Events() {
  static TEventRegistry* registry = new TEventRegistry;
  return *registry;
}

// Calls AEvent on a copy of the listener list, in list order or reversed;
// outside the registry's section, so that a listener may use pins.
template <class F>
void RaiseEvent(bool AForward, F AEvent) {
  TEventRegistry& r = Events();
  if (r.Count.load(std::memory_order_acquire) == 0) return;
  std::vector<Ref<IFlPinEventListener>> listeners;
  {
    TFlCriticalSectionGuard hold(r.Section);
    listeners = r.Listeners;
  }
  if (!AForward) std::reverse(listeners.begin(), listeners.end());
  for (const Ref<IFlPinEventListener>& l : listeners) {
    try {
      AEvent(l.Get());
    } catch (...) {
      // A listener's error never stops the pins nor the other listeners.
    }
  }
}

}  // namespace

void FlPinDetail::RaisePinCreated(TFlBasicPin* APin) {
  RaiseEvent(true, [&](IFlPinEventListener* l) { l->PinCreated(APin); });
}
void FlPinDetail::RaisePinDestroying(TFlBasicPin* APin, bool AWithRoot) {
  RaiseEvent(false, [&](IFlPinEventListener* l) { l->PinDestroying(APin, AWithRoot); });
}
void FlPinDetail::RaisePinChanged(TFlBasicPin* APin) {
  RaiseEvent(false, [&](IFlPinEventListener* l) { l->PinChanged(APin); });
}
void FlPinDetail::RaisePinConnected(TFlBasicPin* APin, TFlPinObject* APartner) {
  RaiseEvent(true, [&](IFlPinEventListener* l) { l->PinConnected(APin, APartner); });
}
void FlPinDetail::RaisePinDisconnecting(TFlBasicPin* APin, TFlPinObject* APartner) {
  RaiseEvent(false, [&](IFlPinEventListener* l) { l->PinDisconnecting(APin, APartner); });
}

void FlPinDetail::RegisterPin(TFlBasicPin* APin) {
  TPinRegistry& r = PinRegistry();
  TFlCriticalSectionGuard hold(r.Section);
  r.Pins.push_back(APin);
}

void FlPinDetail::UnregisterPin(TFlBasicPin* APin) {
  TPinRegistry& r = PinRegistry();
  TFlCriticalSectionGuard hold(r.Section);
  auto it = std::find(r.Pins.begin(), r.Pins.end(), APin);
  if (it != r.Pins.end()) r.Pins.erase(it);
  for (size_t i = r.Pins.size(); i-- > 0;) r.Pins[i]->PinDestroying(APin);
}

// ---------------------------------------------------------------------------
// Pin registry and pin events

int32_t FlRegisteredPinCount() {
  TPinRegistry& r = PinRegistry();
  TFlCriticalSectionGuard hold(r.Section);
  return int32_t(r.Pins.size());
}

bool FlIsRegisteredPin(TFlBasicPin* APin) {
  TPinRegistry& r = PinRegistry();
  TFlCriticalSectionGuard hold(r.Section);
  return std::find(r.Pins.begin(), r.Pins.end(), APin) != r.Pins.end();
}

void FlAddPinEventListener(const Ref<IFlPinEventListener>& AListener) {
  if (!AListener) return;
  TEventRegistry& r = Events();
  TFlCriticalSectionGuard hold(r.Section);
  r.Listeners.push_back(AListener);
  r.Count.store(int32_t(r.Listeners.size()), std::memory_order_release);
}

void FlRemovePinEventListener(const Ref<IFlPinEventListener>& AListener) {
  Ref<IFlPinEventListener> removed;  // released after leaving the section
  TEventRegistry& r = Events();
  TFlCriticalSectionGuard hold(r.Section);
  auto it = std::find(r.Listeners.begin(), r.Listeners.end(), AListener);
  if (it == r.Listeners.end()) return;
  removed = *it;
  r.Listeners.erase(it);
  r.Count.store(int32_t(r.Listeners.size()), std::memory_order_release);
}
