// Sink pins: their queries, data-type answers, how they link (one step under
// the link gate) and unlink, and upstream sends.
#include "pins/FlPins.h"

#include <algorithm>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

// ---------------------------------------------------------------------------
// Sink pins

bool TFlBasicSinkPin::CheckUpstreamTypes(TFlSourcePin* ASource, bool AUseConverters) {
  if (IgnoreUpstream() || StreamTypes().empty()) return true;
  const TGUID id = ASource->Negotiate(this, AUseConverters, AUseConverters).ID;
  return !id.IsNull() && QueryDownstreamType(id) == S_OK;
}

void TFlBasicSinkPin::RestrictTypes(TFlPinTypeRestricted& AList) {
  for (int32_t i = AList.Count(); i-- > 0;)
    if (QueryUpstreamType(AList.GetID(i)) != S_OK) AList.RemoveType(AList.GetID(i));
}

int32_t TFlBasicSinkPin::QueryUpstreamType(const TGUID& AID) {
  if (AID.IsNull()) return E_NOINTERFACE;
  // The types this sink receives: its receive list, or without one the
  // stream interfaces it implements.
  TFlPinTypeRestricted own;
  FillReceiveTypes(own, nullptr);
  return own.Count() > 0 ? (own.IndexOf(AID) >= 0 ? S_OK : E_NOINTERFACE) : (QueryStream(AID) ? S_OK : E_NOINTERFACE);
}

int32_t TFlSinkPin::QueryUpstreamType(const TGUID& AID) {
  const int32_t own = TFlBasicSinkPin::QueryUpstreamType(AID);
  if (own != S_OK || IsAskingTypes(this)) return own;
  TAskingTypes asking(this);
  // Passed on to its own source: what arrives here is what that one sends.
  TFlBasicPin* source;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    source = FIntRealSourcePin;
    inside = EnterPin(source);
  }
  auto* real = dynamic_cast<TFlSourcePin*>(source);
  return real != nullptr && inside ? real->QueryUpstreamType(AID) : S_OK;
}

int32_t TFlBasicSinkPin::QueryDownstreamType(const TGUID& AID) {
  if (IsAskingTypes(this)) return S_OK;
  TAskingTypes asking(this);
  for (TFlSourcePin* dependant : DataTypeDependants())
    if (dependant->QueryDownstreamType(AID) != S_OK) return E_NOINTERFACE;
  return S_OK;
}

std::vector<TFlSourcePin*> TFlBasicSinkPin::FunctionDependants() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FFunctionDependants;
}

std::vector<TFlSourcePin*> TFlBasicSinkPin::DataTypeDependants() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FDataTypeDependants;
}

void TFlBasicSinkPin::PinDestroying(TFlBasicPin* APin) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  FFunctionDependants.erase(std::remove(FFunctionDependants.begin(), FFunctionDependants.end(), APin),
                            FFunctionDependants.end());
  FDataTypeDependants.erase(std::remove(FDataTypeDependants.begin(), FDataTypeDependants.end(), APin),
                            FDataTypeDependants.end());
}

TFlSinkPin::~TFlSinkPin() = default;

TFlBasicPin* TFlSinkPin::GetSourcePin() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FIntRealSourcePin;
}

TFlBasicPin* TFlSinkPin::ConnectionSourcePin() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FConnectionSourcePin;
}

Ref<TFlFormatConverter> TFlSinkPin::FormatConverter() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return Ref<TFlFormatConverter>(FConverter);
}

TGUID TFlSinkPin::UpStreamID() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FIntRealSourcePin != nullptr ? FConnectedID : TGUID{};
}

std::string TFlSinkPin::GetUpStreamLinkName() {
  TGUID id;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (FIntRealSourcePin == nullptr) return {};  // state link: its type
    id = FConnectedID;
  }
  return GetStreamTypeName(id);
}

void TFlSinkPin::Assign(TFlSinkPin* ASource) { Connect(ASource != nullptr ? ASource->SourcePin() : nullptr); }

bool TFlSinkPin::IsConnected() { return GetSourcePin() != nullptr || IsStateConnected(); }

bool TFlSinkPin::IsConnectedTo(TFlBasicPin* AOtherPin) {
  if (AOtherPin != nullptr && GetSourcePin() == AOtherPin) return true;
  return IsConnectedByStateTo(AOtherPin);
}

bool TFlSinkPin::IsConnectedByConverterTo(TFlBasicPin* AOtherPin) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return AOtherPin != nullptr && FIntRealSourcePin == AOtherPin && FConnectionSourcePin != AOtherPin;
}

TFlBasicPin* TFlSinkPin::GetNotifyAfterPin(TFlBasicPin* /*APin*/) {
  TFlBasicPin* source = nullptr;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    source = FIntRealSourcePin;
    inside = EnterPin(source);
  }
  return inside ? source->GetNotifyAfterPin(this) : nullptr;
}

TGUID TFlSinkPin::GetConnectionID(TFlBasicPin* AOtherPin) {
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    if (AOtherPin != nullptr && AOtherPin == FIntRealSourcePin) return FConnectedID;
  }
  return TFlBasicSinkPin::GetConnectionID(AOtherPin);
}

void TFlSinkPin::ClearSourceFields() {
  FConnectionSourcePin = nullptr;
  FRealSourcePin = nullptr;
  FIntRealSourcePin = nullptr;
  FSubmitFunction = {};
  FConnectedID = {};
  FConverter = nullptr;
  ++FLinkGeneration;
}

bool TFlSinkPin::ClearSourceIf(TFlBasicPin* ASource) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  if (ASource == nullptr || FIntRealSourcePin != ASource) return false;
  ClearSourceFields();
  return true;
}

bool TFlSinkPin::LinkStands(TFlBasicPin* ASource, uint64_t AGeneration) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FIntRealSourcePin == ASource && FLinkGeneration == AGeneration;
}

void TFlSinkPin::SetConverterFeed(TFlSourcePin* ASource, const TGUID& AID) {
  const TFlSubmit submit = GetSubmitFunction(AID);
  TFlCriticalSectionGuard hold(FIntLockSection);
  FIntRealSourcePin = ASource;
  FRealSourcePin = ASource;
  FConnectionSourcePin = ASource;
  FConnectedID = AID;
  FSubmitFunction = submit;
  ++FLinkGeneration;
}

void TFlSinkPin::DetachSource(TFlLeavingSink& ALeave, std::vector<Ref<TFlFormatConverter>>& ADropped) {
  TFlBasicPin* source;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    source = FIntRealSourcePin;
    if (source == nullptr) return;
    // The source is alive while it is named here: its destruction clears
    // this field first. The hold keeps it so once the section is left.
    inside = EnterPin(source);
    auto* real = dynamic_cast<TFlSourcePin*>(source);
    if (!inside || real == nullptr) {
      // Being destroyed: its own disconnection drops its side; this side
      // lets go now. (Or a partner of another kind: nothing to detach.)
      ClearSourceFields();
      return;
    }
  }
  // The source's section before this pin's: the order every link step keeps.
  static_cast<TFlSourcePin*>(source)->DetachSink(this, ALeave, ADropped);
  ALeave.FSource = static_cast<TFlSourcePin*>(source);
  ALeave.FSourceHold = std::move(inside);
}

void TFlSinkPin::DropSource(bool APlaceholder) {
  TFlLeavingSink leave;
  std::vector<Ref<TFlFormatConverter>> dropped;  // released after the gate
  {
    std::lock_guard<std::mutex> gate(FLinkGate);
    DetachSource(leave, dropped);
  }
  if (leave.FSource != nullptr) leave.FSource->FinishLeave(leave, true, APlaceholder);
}

bool TFlSinkPin::ConnectAfter(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin) {
  if (AOtherPin == this) return false;
  {
    Ref<IFlLockSection> write = WriteLock();
    TFlBasicPin* source;
    TFlBasicPin* feeding;
    Ref<IFlDestroyLockSection> inside;
    {
      TFlCriticalSectionGuard hold(FIntLockSection);
      source = FIntRealSourcePin;
      feeding = FConnectionSourcePin;
      if (source != nullptr && source == AOtherPin) inside = EnterPin(source);
    }
    if (AOtherPin == source) {
      if (AOtherPin == nullptr) return true;
      if (inside && source->GetNotifyAfterPin(this) == ANotifyAfterPin) return true;
    } else if (AOtherPin != nullptr && AOtherPin == feeding) {
      return true;
    }
    if (AOtherPin == nullptr) {
      // Unlinking: the source is told with no lock of this pin held.
      write.Reset();
      DropSource(IsDesignTime() && IsOwnerDestroying());
      return true;
    }
    if (!CanConnectTo(AOtherPin, true)) return false;
  }
  DisconnectState();
  auto* source = dynamic_cast<TFlSourcePin*>(AOtherPin);
  if (source == nullptr) {
    DropSource(false);
    return AOtherPin->ConnectAfter(this, ANotifyAfterPin);
  }
  return LinkTo(source, ANotifyAfterPin);
}

bool TFlSinkPin::LinkTo(TFlSourcePin* ASource, TFlBasicPin* ANotifyAfterPin) {
  // Both pins stay whole for the whole link step; a pin being destroyed is
  // not linked.
  Ref<IFlDestroyLockSection> sourceInside = EnterPin(ASource);
  Ref<IFlDestroyLockSection> selfInside = EnterPin(this);
  if (!sourceInside || !selfInside) return false;

  // Negotiated (and a new converter made) before anything changes, so that
  // a refusal leaves the current link as it is.
  TFlConnectionChoice choice = ASource->Negotiate(this, true, true);
  if (choice.ID.IsNull()) return false;
  if (!choice.Converter && choice.ConverterClass != nullptr) {
    choice.Converter = choice.ConverterClass();
    if (!choice.Converter || choice.Converter->InputPin() == nullptr || choice.Converter->OutputPin() == nullptr)
      return false;
    choice.Converter->InputPin()->SetConverterFeed(ASource, choice.ID);
  }

  TFlLeavingSink old;
  TFlLeavingSink evicted;
  std::vector<Ref<TFlFormatConverter>> dropped;  // released after the gate
  uint64_t generation;
  {
    // One step for every other link change of this sink: drop the current
    // link, store the new one.
    std::lock_guard<std::mutex> gate(FLinkGate);
    DetachSource(old, dropped);
    generation = ASource->InstallSink(this, ANotifyAfterPin, choice, evicted, dropped);
  }
  if (old.FSource != nullptr) old.FSource->FinishLeave(old, true, false);
  if (TFlBasicPin* pushed = evicted.Sink()) {
    // Pushed out by the connection limit: its side goes now, then it is told.
    if (auto* pushedSink = dynamic_cast<TFlSinkPin*>(pushed)) {
      if (evicted.FSinkHold) {
        TFlCriticalSectionGuard hold(ASource->FIntLockSection);
        if (ASource->FSinkPins.GetItemByPin(pushed) == nullptr) pushedSink->ClearSourceIf(ASource);
      }
    }
    ASource->FinishLeave(evicted, false, false);
  }
  // The records let go of the sinks they kept whole, and converters left
  // without sinks go, before any hook runs.
  old = TFlLeavingSink();
  evicted = TFlLeavingSink();
  dropped.clear();

  // The link is complete on both sides: the completed-link hooks, each only
  // while the link still stands (another thread may have replaced it).
  if (LinkStands(ASource, generation)) ASource->AddLink(this, ANotifyAfterPin);
  if (LinkStands(ASource, generation)) AddLink(ASource, ANotifyAfterPin);
  RaisePinConnected(this, ASource);
  RaisePinChanged(this);
  return true;
}

void TFlSinkPin::Disconnect() {
  BeforeDisconnect();
  {
    TFlBasicPin* source;
    Ref<IFlDestroyLockSection> inside;
    {
      TFlCriticalSectionGuard hold(FIntLockSection);
      source = FIntRealSourcePin;
      inside = EnterPin(source);
    }
    if (inside) source->BeforeDisconnect();
  }
  // A stop hold: other threads' requests on this pin pass at once rather
  // than wait, so that holding it while the source is told cannot deadlock.
  Ref<IFlLockSection> stop = FIntLock->StopLock();
  DisconnectState();
  ConnectAfter(nullptr, nullptr);
}

void TFlSinkPin::DisconnectFrom(TFlBasicPin* AOtherPin) {
  if (AOtherPin != nullptr && GetSourcePin() == AOtherPin)
    Disconnect();
  else
    DisconnectState();
}

void TFlSinkPin::DetachLinks() { DropSource(false); }

void TFlSinkPin::RemoveLink(TFlBasicPin* APin, bool APlaceholder) {
  // The source APin has removed the link on both sides already (and this
  // sink may since be linked anew, which stays). A placeholder source keeps
  // the old link until the source is loaded again.
  if (APlaceholder && APin != nullptr && !IsOwnerDestroying()) LeavePlaceholderFor(APin);
}

TFlNotifyResult TFlSinkPin::Notify(IFlNotifyOperation* AOperation) {
  TFlBasicPin* feeding;
  TFlSubmit submit;
  TGUID id;
  Ref<IFlDestroyLockSection> inside;
  {
    // Read holds only to read the link; refused (a stop) means skip.
    Ref<IFlLockSection> ownerRead;
    if (FOwnerLock) {
      ownerRead = FOwnerLock->ReadLock();
      if (!ownerRead) return {};
    }
    Ref<IFlLockSection> read = FIntLock->ReadLock();
    if (!read) return {};
    TFlCriticalSectionGuard hold(FIntLockSection);
    feeding = FConnectionSourcePin;
    submit = FSubmitFunction;
    id = FConnectedID;
    inside = EnterPin(feeding);
  }
  if (feeding == nullptr || !submit.Assigned() || !inside) return {};
  Ref<IFlLockSection> ownerUnlock;
  if (FOwnerLock) ownerUnlock = FOwnerLock->UnlockAll();
  return submit(static_cast<IFlStream*>(feeding), &id, AOperation, {});
}

void TFlSinkPin::PinDestroying(TFlBasicPin* APin) {
  TFlBasicSinkPin::PinDestroying(APin);
  // Called with the pin registry's section held: the source is going away
  // and has dropped its side; forget it without telling it.
  TFlCriticalSectionGuard hold(FIntLockSection);
  if (APin == FIntRealSourcePin || APin == FConnectionSourcePin) ClearSourceFields();
}

bool TFlSinkPin::DependsOn(TFlBasicPin* AOtherPin) {
  if (AOtherPin == nullptr) return false;
  TFlBasicPin* source;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    source = FIntRealSourcePin;
    if (source == AOtherPin) return true;
    inside = EnterPin(source);
  }
  return inside && source->DependsOn(AOtherPin);
}

bool TFlSinkPin::DirectDependsOn(TFlBasicPin* AOtherPin) {
  TFlBasicPin* source;
  Ref<IFlDestroyLockSection> inside;
  {
    TFlCriticalSectionGuard hold(FIntLockSection);
    source = FIntRealSourcePin;
    inside = EnterPin(source);
  }
  return inside && source->DirectDependsOn(AOtherPin);
}

bool TFlSinkPin::IsCompatible(TFlBasicPin* AOtherPin, bool AUseConverters) {
  if (AOtherPin == nullptr) return true;
  if (auto* source = dynamic_cast<TFlSourcePin*>(AOtherPin))
    return source->CanAddSink(this, AUseConverters) && CheckUpstreamTypes(source, AUseConverters);
  return TFlBasicSinkPin::IsCompatible(AOtherPin, AUseConverters);
}

bool TFlSinkPin::CanConnectEx(TFlBasicPin* APin, Ref<TFlFormatConverter>& /*AConverter*/, bool AUseConverters) {
  if (APin == nullptr || APin == this) return false;
  if (!DesignRuleAllows(this, APin)) return false;
  // A link that would close a loop of functional dependency is refused.
  return IsCompatible(APin, AUseConverters) && !APin->DependsOn(this);
}
