// Source pins: what they hold and report, negotiation (with data-type
// dependency), functional dependency, and how sinks join and leave them
// (both sides of a link change in one step).
#include "pins/FlPins.h"

#include <algorithm>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

// ---------------------------------------------------------------------------
// Source pin

TFlSourcePin::TFlSourcePin(TComponent* AOwner, int32_t AMaxConnections)
    : TFlStreamPin(AOwner), FMaxConnections(AMaxConnections) {}

TFlSourcePin::TFlSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, const Ref<IFlLock>& AInputOwnerLock,
                           int32_t AMaxConnections)
    : TFlStreamPin(AOwner, AOwnerLock), FInputOwnerLock(AInputOwnerLock), FMaxConnections(AMaxConnections) {}

TFlSourcePin::~TFlSourcePin() {
  // The function sources forget this pin as their dependant.
  for (TFlBasicSinkPin* s : FFunctionSources.Items()) static_cast<TFlSinkPinList&>(FFunctionSources).Unregistered(s);
  for (TFlBasicSinkPin* s : FDataTypeSources.Items()) static_cast<TFlSinkPinList&>(FDataTypeSources).Unregistered(s);
  std::vector<Ref<TFlFormatConverter>> converters;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    converters.swap(FFormatConverters);
  }
}

int32_t TFlSourcePin::ConverterCount() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return int32_t(FFormatConverters.size());
}

int32_t TFlSourcePin::GetSinkCount() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FSinkPins.Count();
}

TFlBasicPin* TFlSourcePin::GetSink(int32_t AIndex) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  if (AIndex < 0 || AIndex >= FSinkPins.Count()) return nullptr;
  return FSinkPins[AIndex].RealPin;
}

std::vector<TFlPinEntry> TFlSourcePin::Entries() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FSinkPins.Items();
}

bool TFlSourcePin::IsConnected() { return GetSinkCount() > 0 || IsStateConnected(); }

bool TFlSourcePin::IsConnectedTo(TFlBasicPin* AOtherPin) {
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (AOtherPin != nullptr && FSinkPins.GetItemByPin(AOtherPin) != nullptr) return true;
  }
  return IsConnectedByStateTo(AOtherPin);
}

bool TFlSourcePin::IsConnectedByConverterTo(TFlBasicPin* AOtherPin) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  const TFlPinEntry* e = FSinkPins.GetItemByPin(AOtherPin);
  return e != nullptr && e->Converter != nullptr;
}

TGUID TFlSourcePin::GetConnectionID(TFlBasicPin* AOtherPin) {
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (const TFlPinEntry* e = FSinkPins.GetItemByPin(AOtherPin)) return e->ConnectedID;
  }
  return TFlPin::GetConnectionID(AOtherPin);
}

TGUID TFlSourcePin::GetPrimaryConnectionID() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  if (FSinkPins.Count() > 0) return FSinkPins[0].ConnectedID;
  return {};  // state link: the dispatcher's first pin
}

TFlBasicPin* TFlSourcePin::GetNotifyAfterPin(TFlBasicPin* APin) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  const TFlPinEntry* e = FSinkPins.GetItemByPin(APin);
  return e != nullptr ? e->NotifyAfterPin : nullptr;
}

std::string TFlSourcePin::GetAfterPinDisplayName(TFlBasicPin* APin) {
  TFlBasicPin* after = nullptr;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    const TFlPinEntry* e = FSinkPins.GetItemByPin(APin);
    if (e == nullptr || e->NotifyAfterPin == nullptr) return {};
    after = e->NotifyAfterPin;
    inside = EnterPin(after);
  }
  return inside ? after->GetFullName(true) : std::string();
}

void TFlSourcePin::FillRestrictedTypes(TFlPinTypeRestricted& AList, TFlBasicPin* APin) {
  FillSendTypes(AList, APin);
  // A loop of data-type dependencies ends the question at the pin asked
  // twice: the list stays as it is there.
  if (IsAskingTypes(this)) return;
  const std::vector<TFlBasicSinkPin*> sources = FDataTypeSources.Items();
  if (sources.empty()) return;
  TAskingTypes asking(this);
  // The list is in this pin's order already; narrowing only removes.
  for (TFlBasicSinkPin* s : sources) s->RestrictTypes(AList);
  AList.Ordered = true;
}

int32_t TFlSourcePin::QueryUpstreamType(const TGUID& AID) {
  TFlPinTypeRestricted types;
  FillRestrictedTypes(types, nullptr);
  return types.IndexOf(AID) >= 0 ? S_OK : E_NOINTERFACE;
}

int32_t TFlSourcePin::QueryDownstreamType(const TGUID& AID) {
  if (IsAskingTypes(this)) return S_OK;
  TAskingTypes asking(this);
  for (const TFlPinEntry& e : Entries()) {
    if (e.RealPin == nullptr || e.RealPin->QueryStream(AID)) continue;
    if (e.Converter != nullptr && e.Converter->InputPin()->QueryStream(AID)) continue;
    return E_NOINTERFACE;
  }
  return S_OK;
}

TFlConnectionChoice TFlSourcePin::Negotiate(TFlBasicPin* ASink, bool AUseConverters, bool AAllowNew) {
  if (ASink == nullptr) return {};
  TFlPinTypeRestricted types;
  FillRestrictedTypes(types, ASink);
  const std::vector<TFlPinTypeEntry>& list = types.Types();
  for (size_t i = list.size(); i-- > 0;)
    if (ASink->QueryStream(list[i].ID)) return {list[i].ID, nullptr, nullptr};
  if (!AUseConverters) return {};
  std::vector<Ref<TFlFormatConverter>> converters;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    converters = FFormatConverters;
  }
  for (size_t c = converters.size(); c-- > 0;) {
    const TGUID out = converters[c]->OutputPin()->Negotiate(ASink, false, false).ID;
    if (out.IsNull() || !ASink->QueryStream(out)) continue;
    const TGUID in = Negotiate(converters[c]->InputPin(), false, false).ID;
    if (!in.IsNull()) return {in, converters[c], nullptr};
  }
  if (!AAllowNew) return {};
  return FindRegisteredConverter(list, ASink);
}

bool TFlSourcePin::CanAddSink(TFlBasicSinkPin* ASink, bool AUseConverters) {
  return !Negotiate(ASink, AUseConverters, AUseConverters).ID.IsNull();
}

bool TFlSourcePin::IsCompatible(TFlBasicPin* AOtherPin, bool AUseConverters) {
  if (auto* sink = dynamic_cast<TFlBasicSinkPin*>(AOtherPin)) return sink->IsCompatible(this, AUseConverters);
  return TFlPin::IsCompatible(AOtherPin, AUseConverters);
}

bool TFlSourcePin::CanConnectEx(TFlBasicPin* APin, Ref<TFlFormatConverter>& AConverter, bool AUseConverters) {
  if (APin == nullptr || APin == this) return false;
  if (!DesignRuleAllows(this, APin)) return false;
  if (auto* sink = dynamic_cast<TFlBasicSinkPin*>(APin)) return sink->CanConnectTo(this, AUseConverters);
  return TFlPin::CanConnectEx(APin, AConverter, AUseConverters);
}

bool TFlSourcePin::DependsOn(TFlBasicPin* AOtherPin) {
  if (AOtherPin == nullptr) return false;
  if (std::find(AskingDependsOn.begin(), AskingDependsOn.end(), this) != AskingDependsOn.end()) return false;
  AskingDependsOn.push_back(this);
  struct TPop {
    ~TPop() { AskingDependsOn.pop_back(); }
  } pop;
  const std::vector<TFlBasicSinkPin*> sources = FFunctionSources.Items();
  for (TFlBasicSinkPin* s : sources)
    if (s == AOtherPin) return true;
  for (TFlBasicSinkPin* s : sources)
    if (s->DependsOn(AOtherPin)) return true;
  return false;
}

bool TFlSourcePin::DirectDependsOn(TFlBasicPin* AOtherPin) {
  for (TFlBasicSinkPin* s : FFunctionSources.Items())
    if (s == AOtherPin) return true;
  return false;
}

void TFlSourcePin::CollectDependencyChain(std::vector<std::vector<TFlBasicPin*>>& AChains, size_t ACurrent) {
  TFlStreamPin::CollectDependencyChain(AChains, ACurrent);
  if (ACurrent >= AChains.size()) return;
  if (std::find(AskingDependsOn.begin(), AskingDependsOn.end(), this) != AskingDependsOn.end()) return;
  AskingDependsOn.push_back(this);
  struct TPop {
    ~TPop() { AskingDependsOn.pop_back(); }
  } pop;
  const std::vector<TFlBasicPin*> chain = AChains[ACurrent];
  const std::vector<TFlBasicSinkPin*> sources = FFunctionSources.Items();
  for (size_t k = 0; k < sources.size(); ++k) {
    size_t target = ACurrent;
    if (k > 0) {
      AChains.push_back(chain);
      target = AChains.size() - 1;
    }
    sources[k]->CollectDependencyChain(AChains, target);
  }
}

TFlBasicPin* TFlSourcePin::SinkToMakeRoomFor(TFlBasicPin* AOtherPin) {
  if (FMaxConnections <= 0 || FSinkPins.Count() < FMaxConnections) return nullptr;
  if (FSinkPins.GetItemByPin(AOtherPin) != nullptr) return nullptr;
  return FSinkPins.Count() > 0 ? FSinkPins[0].RealPin : nullptr;
}

bool TFlSourcePin::ConnectAfter(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin) {
  if (AOtherPin == this) return false;
  if (AOtherPin != nullptr && !CanConnectAfter(AOtherPin, ANotifyAfterPin, true)) return false;
  return ConnectSink(AOtherPin, ANotifyAfterPin);
}

bool TFlSourcePin::ConnectSink(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin) {
  // Sinks and, once they exist, placeholder pins.
  auto* sink = dynamic_cast<TFlSinkPin*>(AOtherPin);
  if (sink == nullptr) return false;
  TFlBasicPin* oldest = nullptr;
  Ref<IFlDestroyLockSection> inside;
  {
    Ref<IFlLockSection> write = WriteLock();
    TFlCriticalSectionGuard hold(FIntLockSection);
    oldest = SinkToMakeRoomFor(AOtherPin);
    inside = EnterPin(oldest);
  }
  // The sink side does the linking; no lock of this pin is held meanwhile.
  if (inside) oldest->Disconnect();
  inside.Reset();
  return sink->ConnectAfter(this, ANotifyAfterPin);
}

bool TFlSourcePin::CanConnectAfter(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin, bool AUseConverters) {
  if (TFlStreamPin::CanConnectAfter(AOtherPin, ANotifyAfterPin, AUseConverters)) return true;
  if (AOtherPin == ANotifyAfterPin) return false;
  if (IsOwnerLoading() || FInEditor.load()) return true;
  TFlCriticalSectionGuard hold(FIntLockSection);
  TFlBasicPin* after = ANotifyAfterPin;
  // The notify-after chain must end in a sink of this pin; a chain longer
  // than the list is a loop.
  for (int32_t steps = 0; steps <= FSinkPins.Count(); ++steps) {
    const TFlPinEntry* e = FSinkPins.GetItemByPin(after);
    if (e == nullptr) return false;
    if (e->NotifyAfterPin == nullptr) return true;
    after = e->NotifyAfterPin;
  }
  return false;
}

void TFlSourcePin::AddLink(TFlBasicPin* APin, TFlBasicPin* /*ANotifyAfterPin*/) { NotifyNewSink(APin); }

void TFlSourcePin::SinkLeaving(TFlLeavingSink& /*ASink*/) {}

bool TFlSourcePin::RemoveEntryOf(TFlBasicPin* ASink, TFlLeavingSink& ALeave,
                                 std::vector<Ref<TFlFormatConverter>>& ADropped) {
  std::vector<TFlPinEntry>& items = FSinkPins.Items();
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i].RealPin != ASink) continue;
    ALeave.FSource = this;
    ALeave.FEntry = items[i];
    // The sink is alive while its entry is recorded: its destruction removes
    // the entry under this section first.
    ALeave.FSinkHold = EnterPin(ASink);
    items.erase(items.begin() + std::ptrdiff_t(i));
    if (ALeave.FEntry.Converter != nullptr) {
      // Every converter is in FFormatConverters while an entry names it.
      ALeave.FConverter = Ref<TFlFormatConverter>(ALeave.FEntry.Converter);
      for (size_t c = FFormatConverters.size(); c-- > 0;) {
        TFlSourcePin* output = FFormatConverters[c]->OutputPin();
        bool empty;
        {
          TFlCriticalSectionGuard hold(output->FIntLockSection);
          std::vector<TFlPinEntry>& outputItems = output->FSinkPins.Items();
          for (size_t k = outputItems.size(); k-- > 0;)
            if (outputItems[k].RealPin == ASink) {
              if (FFormatConverters[c].Get() == ALeave.FEntry.Converter) ALeave.FOutputEntry = outputItems[k];
              outputItems.erase(outputItems.begin() + std::ptrdiff_t(k));
            }
          empty = outputItems.empty();
        }
        if (empty) {
          ADropped.push_back(FFormatConverters[c]);
          FFormatConverters.erase(FFormatConverters.begin() + std::ptrdiff_t(c));
        }
      }
    }
    return true;
  }
  return false;
}

bool TFlSourcePin::DetachSink(TFlBasicPin* ASink, TFlLeavingSink& ALeave,
                              std::vector<Ref<TFlFormatConverter>>& ADropped) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  const bool removed = RemoveEntryOf(ASink, ALeave, ADropped);
  // The sink's side, when it names this pin (a sink fed through a converter
  // names the source in front of it, not the converter's output pin).
  if (auto* sink = dynamic_cast<TFlSinkPin*>(ASink)) sink->ClearSourceIf(this);
  return removed;
}

uint64_t TFlSourcePin::InstallSink(TFlSinkPin* ASink, TFlBasicPin* ANotifyAfterPin, const TFlConnectionChoice& AChoice,
                                   TFlLeavingSink& AEvicted, std::vector<Ref<TFlFormatConverter>>& ADropped) {
  TFlFormatConverter* converter = AChoice.Converter.Get();
  TFlSourcePin* output = converter != nullptr ? converter->OutputPin() : nullptr;
  // What each side sends with: negotiated before any section is taken.
  TFlPinEntry entry;
  entry.RealPin = ASink;
  entry.ConnectionPin = converter != nullptr ? static_cast<TFlBasicPin*>(converter->InputPin()) : ASink;
  entry.NotifyAfterPin = ANotifyAfterPin;
  entry.ConnectedID = AChoice.ID;
  entry.SubmitFunction = GetSubmitFunction(AChoice.ID);
  entry.Converter = converter;
  TFlPinEntry outputEntry;
  if (output != nullptr) {
    outputEntry.RealPin = ASink;
    outputEntry.ConnectionPin = ASink;
    outputEntry.NotifyAfterPin = ANotifyAfterPin;
    outputEntry.ConnectedID = output->Negotiate(ASink, false, false).ID;
    outputEntry.SubmitFunction = output->GetSubmitFunction(outputEntry.ConnectedID);
  }
  const TFlSubmit upstream = ASink->GetSubmitFunction(AChoice.ID);

  TFlCriticalSectionGuard hold(FIntLockSection);
  // The connection limit: another thread may have linked since the caller
  // made room. The oldest sink leaves on this side now; its own side is
  // cleared by the caller once no section is held.
  if (TFlBasicPin* oldest = SinkToMakeRoomFor(ASink)) RemoveEntryOf(oldest, AEvicted, ADropped);
  // An entry left over for this sink (a source-side leave still on its way)
  // is replaced.
  TFlLeavingSink stale;
  if (FSinkPins.GetItemByPin(ASink) != nullptr) RemoveEntryOf(ASink, stale, ADropped);
  if (converter != nullptr) {
    // An existing converter may have been dropped since negotiation; the
    // caller's reference kept it whole, and it feeds this sink from now on.
    if (std::find(FFormatConverters.begin(), FFormatConverters.end(), AChoice.Converter) == FFormatConverters.end())
      FFormatConverters.push_back(AChoice.Converter);
    TFlCriticalSectionGuard outputHold(output->FIntLockSection);
    output->FSinkPins.Items().push_back(outputEntry);
    output->ApplyNotifyAfterOrder();
  }
  FSinkPins.Items().push_back(entry);
  ApplyNotifyAfterOrder();
  TFlCriticalSectionGuard sinkHold(ASink->FIntLockSection);
  ASink->FIntRealSourcePin = this;
  ASink->FRealSourcePin = this;
  ASink->FConnectionSourcePin = output != nullptr ? static_cast<TFlBasicPin*>(output) : this;
  ASink->FConverter = converter;
  ASink->FConnectedID = AChoice.ID;
  ASink->FSubmitFunction = upstream;
  return ++ASink->FLinkGeneration;
}

void TFlSourcePin::FinishLeave(TFlLeavingSink& ALeave, bool AFromSink, bool APlaceholder) {
  TFlBasicPin* sink = ALeave.Sink();
  if (sink == nullptr) return;  // nothing was removed
  if (!ALeave.FSinkHold) {
    // The sink is being destroyed: the source hears of it, nobody tells the sink.
    SinkLeaving(ALeave);
    RaisePinChanged(this);
    return;
  }
  if (!AFromSink) sink->BeforeDisconnect();
  SinkLeaving(ALeave);
  RaisePinDisconnecting(AFromSink ? sink : static_cast<TFlBasicPin*>(this), AFromSink ? static_cast<TFlBasicPin*>(this) : sink);
  if (AFromSink) {
    // The sink unlinked: the source forgets it (and may keep a placeholder).
    if (APlaceholder && !IsOwnerDestroying()) LeavePlaceholderFor(sink);
    RaisePinChanged(this);
    sink->LinkRemoved(this);
    RaisePinChanged(sink);
    LinkRemoved(sink);
  } else {
    // The source unlinked: the sink forgets it (and may keep a placeholder).
    sink->RemoveLink(this, APlaceholder);
    RaisePinChanged(this);
    sink->LinkRemoved(this);
  }
  ALeave.FSinkHold.Reset();
}

void TFlSourcePin::RemoveLink(TFlBasicPin* APin, bool APlaceholder) {
  TFlLeavingSink leave;
  std::vector<Ref<TFlFormatConverter>> dropped;  // released after every section
  {
    Ref<IFlLockSection> write = WriteLock();
    {
      TFlCriticalSectionGuard hold(FIntLockSection);
      if (FInDisconnect) return;
    }
    if (!DetachSink(APin, leave, dropped)) return;
  }
  FinishLeave(leave, false, APlaceholder);
}

void TFlSourcePin::Disconnect() {
  BeforeDisconnect();
  DisconnectState();
  std::vector<Ref<TFlFormatConverter>> dropped;  // released after every section
  std::vector<TFlLeavingSink> leaves;
  {
    Ref<IFlLockSection> write = WriteLock();
    TFlCriticalSectionGuard hold(FIntLockSection);
    FInDisconnect = true;
    // From the last sink to the first, each removed on both sides at once.
    while (FSinkPins.Count() > 0) {
      TFlBasicPin* sink = FSinkPins[FSinkPins.Count() - 1].RealPin;
      TFlLeavingSink& leave = leaves.emplace_back();
      DetachSink(sink, leave, dropped);
    }
    for (Ref<TFlFormatConverter>& c : FFormatConverters) dropped.push_back(std::move(c));
    FFormatConverters.clear();
    FNeedsRebalance = false;
  }
  const bool placeholder = IsDesignTime() && IsOwnerDestroying();
  for (TFlLeavingSink& leave : leaves) FinishLeave(leave, false, placeholder);
  TFlCriticalSectionGuard hold(FIntLockSection);
  FInDisconnect = false;
}

void TFlSourcePin::DisconnectFrom(TFlBasicPin* AOtherPin) {
  BeforeDisconnect();
  if (IsConnectedTo(AOtherPin)) {
    if (auto* sink = dynamic_cast<TFlSinkPin*>(AOtherPin)) {
      Ref<IFlDestroyLockSection> inside;
      {
        TFlCriticalSectionGuard hold(FIntLockSection);
        if (FSinkPins.GetItemByPin(AOtherPin) != nullptr) inside = EnterPin(AOtherPin);
      }
      if (inside) sink->Disconnect();
      return;
    }
  }
  DisconnectState();
}

void TFlSourcePin::PinDestroying(TFlBasicPin* APin) {
  // Called with the pin registry's section held: internal section only.
  // Converters left without sinks are dropped by the next unlink.
  TFlCriticalSectionGuard hold(FIntLockSection);
  for (TFlSinkPinList* list : {static_cast<TFlSinkPinList*>(&FFunctionSources),
                               static_cast<TFlSinkPinList*>(&FDataTypeSources)}) {
    auto& items = list->FList;
    items.erase(std::remove(items.begin(), items.end(), APin), items.end());
  }
  std::vector<TFlPinEntry>& items = FSinkPins.Items();
  items.erase(std::remove_if(items.begin(), items.end(), [&](const TFlPinEntry& e) { return e.RealPin == APin; }),
              items.end());
  for (TFlPinEntry& e : items)
    if (e.NotifyAfterPin == APin) e.NotifyAfterPin = nullptr;
}

void TFlSourcePin::ReplaceAfterPin(TFlBasicPin* AOldPin, TFlBasicPin* ANewPin) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  for (TFlPinEntry& e : FSinkPins.Items())
    if (e.NotifyAfterPin == AOldPin) e.NotifyAfterPin = ANewPin;
  ApplyNotifyAfterOrder();
}

void TFlSourcePin::ApplyNotifyAfterOrder() {
  std::vector<TFlPinEntry>& items = FSinkPins.Items();
  const size_t n = items.size();
  // Each move puts an entry behind its notify-after pin; a loop of
  // notify-after pins would move for ever, so the moves are bounded.
  size_t moves = n * n + 1;
  for (size_t i = 0; i < n;) {
    TFlBasicPin* after = items[i].NotifyAfterPin;
    if (after != nullptr && moves > 0) {
      const int32_t j = FSinkPins.IndexOfPin(after);
      if (j > int32_t(i)) {
        TFlPinEntry moved = items[i];
        items.erase(items.begin() + std::ptrdiff_t(i));
        items.insert(items.begin() + j, moved);
        --moves;
        continue;
      }
    }
    ++i;
  }
}
