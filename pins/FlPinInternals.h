// What the pin sources share and users of pins do not need: the pin
// registry's steps, the pin events, and small helpers of linking and
// sending. Included by the files of pins/ that implement FlPins.h only.
#pragma once

#include <algorithm>
#include <vector>

#include "pins/FlPins.h"

namespace FlPinDetail {

// ---------------------------------------------------------------------------
// Pin registry (FlPinRegistry.cpp)

// Enters a pin that is whole into the registry.
void RegisterPin(TFlBasicPin* APin);
// Removes APin from the registry and tells every remaining pin, last to
// first, that it goes away (PinDestroying), under the registry's section.
void UnregisterPin(TFlBasicPin* APin);

// Pin events, to the listeners of the event registry.
void RaisePinCreated(TFlBasicPin* APin);
void RaisePinDestroying(TFlBasicPin* APin, bool AWithRoot);
void RaisePinChanged(TFlBasicPin* APin);
void RaisePinConnected(TFlBasicPin* APin, TFlPinObject* APartner);
void RaisePinDisconnecting(TFlBasicPin* APin, TFlPinObject* APartner);

// ---------------------------------------------------------------------------
// Helpers of linking and sending

// Whether APin belongs to a format converter.
inline bool OwnedByConverter(TFlBasicPin* APin) {
  return APin != nullptr && dynamic_cast<TFlFormatConverter*>(APin->GetOwner()) != nullptr;
}

// The design-time rule: a design-time pin never links to a run-time pin,
// unless one of them belongs to a format converter.
inline bool DesignRuleAllows(TFlBasicPin* APin, TFlBasicPin* AOther) {
  if (OwnedByConverter(APin) || OwnedByConverter(AOther)) return true;
  return APin->IsDesignTime() == AOther->IsDesignTime();
}

// A worker's hold on APin's destroy lock; empty while APin is destroyed by
// another thread. The caller must know APin is alive (it is still linked
// under the section the caller holds).
inline Ref<IFlDestroyLockSection> EnterPin(TFlBasicPin* APin) {
  if (APin == nullptr) return {};
  return APin->DestroyLockIntf()->Lock();
}

// The converter registry from its last entry to its first, and for each the
// sender's types ATypes from the last to the first: the first registry entry
// whose input type the sender sends and whose output type AReceiver receives
// answers its input type and its converter class; none answers nothing.
inline TFlConnectionChoice FindRegisteredConverter(const std::vector<TFlPinTypeEntry>& ATypes, TFlBasicPin* AReceiver) {
  const std::vector<TFlTypeConverterEntry> registry = TypeConverterEntries();
  for (size_t c = registry.size(); c-- > 0;)
    for (size_t i = ATypes.size(); i-- > 0;)
      if (ATypes[i].ID == registry[c].InputID && AReceiver->QueryStream(registry[c].OutputID))
        return {registry[c].InputID, nullptr, registry[c].ConverterClass};
  return {};
}

// Undoes one level of sending depth when it goes out of scope.
class TSendingDepth {
 public:
  explicit TSendingDepth(std::atomic<int32_t>& ADepth) : FDepth(ADepth) {}
  ~TSendingDepth() { FDepth.fetch_sub(1); }
  TSendingDepth(const TSendingDepth&) = delete;
  TSendingDepth& operator=(const TSendingDepth&) = delete;

 private:
  std::atomic<int32_t>& FDepth;
};

// The pins whose data-type question runs on this thread: a loop of
// data-type dependencies (a sink fed by a source that depends on it) ends
// the question instead of recursing for ever.
inline thread_local std::vector<const TFlBasicPin*> AskingTypes;

inline bool IsAskingTypes(const TFlBasicPin* APin) {
  return std::find(AskingTypes.begin(), AskingTypes.end(), APin) != AskingTypes.end();
}

class TAskingTypes {
 public:
  explicit TAskingTypes(const TFlBasicPin* APin) { AskingTypes.push_back(APin); }
  ~TAskingTypes() { AskingTypes.pop_back(); }
  TAskingTypes(const TAskingTypes&) = delete;
  TAskingTypes& operator=(const TAskingTypes&) = delete;
};

// The source pins whose DependsOn runs on this thread: a loop of function
// sources ends the question instead of recursing for ever.
inline thread_local std::vector<const TFlSourcePin*> AskingDependsOn;

}  // namespace FlPinDetail
