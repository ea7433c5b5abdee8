// The pin core: operations, stream type lists, and the pins every other pin
// derives from (TFlBasicPin, TFlPin, TFlStreamPin), with the entry and
// sink-pin lists that source pins keep.
#include "pins/FlPins.h"

#include <algorithm>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

// ---------------------------------------------------------------------------
// Operations

namespace {
// Counter shared by every operation; the atomic fetch_add gives concurrent constructors distinct
// IDs.
std::atomic<uint32_t> LastOperationID{0};
}  // namespace

// fetch_add returns the old value, so the first operation gets ID 1 (counter 0 → ID 1, counter 1).
// The next gets ID 2. ID 0 is not handed out until the 32-bit counter wraps.
TFlNotifyOperation::TFlNotifyOperation() : FOperationID(LastOperationID.fetch_add(1) + 1) {}

void* TFlNotifyOperation::FindInterface(const TGUID& AIID) noexcept {
  // Answers the notify-operation interface itself and passes every other query to
  // TInterfacedObject.
  if (void* p = InterfaceOf<IFlNotifyOperation>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

// ---------------------------------------------------------------------------
// Stream type lists

void TFlPinStreamType::CheckIndex(int32_t AIndex) const {
  // The valid range is 0..GetLength()-1. A negative index is printed as unsigned, so -1 appears as
  // 4294967295.
  if (AIndex < 0 || AIndex >= GetLength()) throw ERangeError(Format("Index out of range = %u", unsigned(AIndex)));
}

// Linear search that returns the first matching position or -1; AddType and RemoveType rely on the
// -1.
int32_t TFlPinStreamType::IndexOf(const TGUID& AID) const {
  for (size_t i = 0; i < FTypes.size(); ++i)
    if (FTypes[i].ID == AID) return int32_t(i);
  return -1;
}

// Keeps IDs unique. Re-adding a known ID replaces only its submit function and keeps its position;
// a new ID goes to the end. Order matters because FindConnectionID prefers later entries.
void TFlPinStreamType::AddType(const TGUID& AID, TFlSubmit ASubmitFunction) {
  const int32_t i = IndexOf(AID);
  if (i >= 0)
    FTypes[size_t(i)].SubmitFunction = ASubmitFunction;
  else
    FTypes.push_back({AID, ASubmitFunction});
}

// An unknown ID is ignored. Erasing shifts every later entry down by one.
void TFlPinStreamType::RemoveType(const TGUID& AID) {
  const int32_t i = IndexOf(AID);
  if (i >= 0) FTypes.erase(FTypes.begin() + i);
}

// Both indices are checked before the swap, so a bad one throws without changing the list.
// Swapping an index with itself changes nothing.
void TFlPinStreamType::SwapPosition(int32_t AIndex1, int32_t AIndex2) {
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  std::swap(FTypes[size_t(AIndex1)], FTypes[size_t(AIndex2)]);
}

const TGUID& TFlPinStreamType::GetID(int32_t AIndex) const {
  // The returned reference points into FTypes and may be left dangling by a later AddType or
  // RemoveType.
  CheckIndex(AIndex);
  return FTypes[size_t(AIndex)].ID;
}

TFlSubmit TFlPinStreamType::GetSubmitFunc(int32_t AIndex) const {
  // The submit function may be unassigned; GetSubmitFunction then falls back to the default
  // dispatcher.
  CheckIndex(AIndex);
  return FTypes[size_t(AIndex)].SubmitFunction;
}

// ---------------------------------------------------------------------------
// Pin object

void TFlPinObject::PinDestroying(TFlBasicPin* /*APin*/) {}
void TFlPinObject::ReplaceAfterPin(TFlBasicPin* /*AOldPin*/, TFlBasicPin* /*ANewPin*/) {}
void TFlPinObject::SetAfterPinByName(TFlBasicPin* /*APin*/, const std::string& /*AName*/) {}
std::string TFlPinObject::GetAfterPinDisplayName(TFlBasicPin* /*APin*/) { return {}; }

// ---------------------------------------------------------------------------
// Basic pin

void FlFreePin(TFlBasicPin* APin) {
  // Null is accepted, so callers may free without checking.
  if (APin == nullptr) return;
  // Runs while the object is still whole, so virtual calls inside BeforeDestruction reach the
  // derived overrides.
  APin->BeforeDestruction();
  delete APin;
}

TFlBasicPin::TFlBasicPin() : FDestroyLock(TFlDestroyLock::Create(this)) {}

TFlBasicPin::~TFlBasicPin() {
  // Zeroes the value CurrentEditorPtr points at, if one is set.
  if (CurrentEditorPtr != nullptr) *CurrentEditorPtr = 0;
}

int32_t TFlBasicPin::QueryInterface(const TGUID& AIID, void** AObj) noexcept {
  // Per the COM rule, *AObj is written even on failure, where it receives null.
  void* found = FindInterface(AIID);
  *AObj = found;
  return found != nullptr ? S_OK : E_NOINTERFACE;
}

// The basic pin exposes only IInterface and IFlStream.
void* TFlBasicPin::FindInterface(const TGUID& AIID) noexcept { return InterfaceOf<IInterface, IFlStream>(this, AIID); }

// A null GUID is rejected first, so an empty ID never counts as a supported stream.
bool TFlBasicPin::QueryStream(const TGUID& AID) noexcept { return !AID.IsNull() && FindInterface(AID) != nullptr; }

void TFlBasicPin::AfterConstruction() {
  // Registered only now that the pin is whole: the registry calls its
  // virtual operations from other threads.
  RegisterPin(this);
  // The creation event is raised under the pin's write lock, which is released when write leaves
  // scope.
  Ref<IFlLockSection> write = WriteLock();
  RaisePinCreated(this);
}

void TFlBasicPin::BeforeDestruction() {
  // Wait until no worker is inside; from now on every sender skips the pin.
  // The hold is kept until the object is gone.
  FDestroyHold = FDestroyLock->DestroyLock();
  // Read before Disconnect and passed to RaisePinDestroying. It is true only when the pin is in
  // design mode and its root component is being destroyed.
  const bool withRoot = IsDesignTime() && IsOwnerDestroying();
  // Links are dropped before listeners hear of the destruction and before the registry forgets the
  // pin. This reverses AfterConstruction's register-then-raise order.
  Disconnect();
  RaisePinDestroying(this, withRoot);
  UnregisterPin(this);
}

void TFlBasicPin::RemoveLink(TFlBasicPin* /*APin*/, bool /*APlaceholder*/) {}
void TFlBasicPin::AddLink(TFlBasicPin* /*APin*/, TFlBasicPin* /*ANotifyAfterPin*/) {}
void TFlBasicPin::LinkRemoved(TFlBasicPin* /*APin*/) {}

bool TFlBasicPin::CanConnectEx(TFlBasicPin* /*APin*/, Ref<TFlFormatConverter>& /*AConverter*/,
                               bool /*AUseConverters*/) {
  // The basic pin connects to nothing; TFlPin overrides this.
  return false;
}

TFlBasicPin* TFlBasicPin::GetNotifyAfterPin(TFlBasicPin* /*APin*/) { return nullptr; }

// A null GUID means no connection, and GetConnectionName then yields an empty string.
TGUID TFlBasicPin::GetConnectionID(TFlBasicPin* /*AOtherPin*/) { return {}; }

bool TFlBasicPin::ConnectAfter(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin) {
  // Self-connection is refused before the state path is tried.
  if (AOtherPin == this) return false;
  return ConnectByStateAfter(AOtherPin, ANotifyAfterPin);
}

bool TFlBasicPin::CanConnectAfter(TFlBasicPin* AOtherPin, TFlBasicPin* ANotifyAfterPin, bool AUseConverters) {
  // With a notify-after pin the state dispatcher decides; there is none yet.
  if (ANotifyAfterPin != nullptr) return false;
  // Without a notify-after pin this reduces to CanConnectTo.
  return CanConnectTo(AOtherPin, AUseConverters);
}

void TFlBasicPin::Disconnect() { DisconnectState(); }

// AOtherPin is ignored: every state link is dropped, exactly as in Disconnect.
void TFlBasicPin::DisconnectFrom(TFlBasicPin* /*AOtherPin*/) { DisconnectState(); }

TFlNotifyResult TFlBasicPin::Notify(IFlNotifyOperation* /*AOperation*/) { return {}; }

bool TFlBasicPin::CanConnectTo(TFlBasicPin* AOtherPin, bool AUseConverters) {
  Ref<TFlFormatConverter> converter;
  // The converter found is discarded because only the yes/no answer is wanted.
  return CanConnectEx(AOtherPin, converter, AUseConverters);
}

std::string TFlBasicPin::GetRootName() {
  const std::string full = GetFullIdentName(true);
  const size_t dot = full.find('.');
  // Example: "Form1.Button1.Out" gives "Form1". A name with no dot gives an empty string.
  return dot == std::string::npos ? std::string() : full.substr(0, dot);
}

std::string TFlBasicPin::GetOwnerName() {
  std::string full = GetFullIdentName(true);
  const size_t first = full.find('.');
  if (first == std::string::npos) return {};
  // Example: "Form1.Panel.Button1.Out" loses "Form1." and becomes "Panel.Button1.Out"; rfind then
  // yields "Panel.Button1". "Form1.Out" leaves "Out", which has no dot, so the result is empty.
  full.erase(0, first + 1);
  const size_t last = full.rfind('.');
  if (last == std::string::npos) return {};
  return full.substr(0, last);
}

// ---------------------------------------------------------------------------
// Pin

TFlPin::TFlPin(TComponent* AOwner) : TFlPin(AOwner, Ref<IFlLock>()) {}

TFlPin::TFlPin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock) : FOwner(AOwner), FOwnerLock(AOwnerLock) {
  // The root name is cached at construction so naming still works after the owner leaves its
  // root's tree.
  if (TComponent* root = FlFindRoot(AOwner)) FLastRootName = root->GetName();
}

TFlPin::~TFlPin() = default;

// The holds keep the pin's lock alive themselves (no reference change).
Ref<IFlLockSection> TFlPin::ReadLock() { return TFlLock::NewReadSection(FIntLock->Instance(), FOwnerLock); }

// Combines the pin's own lock with the owner lock. The owner lock is an empty Ref when the
// one-argument constructor was used.
Ref<IFlLockSection> TFlPin::WriteLock() { return TFlLock::NewWriteSection(FIntLock->Instance(), FOwnerLock); }

bool TFlPin::IsOwnerDestroying() {
  // Asks the root rather than the direct owner, so destruction of the whole tree counts.
  TComponent* root = FlFindRoot(FOwner);
  return root != nullptr && root->HasState(TComponentStateFlag::csDestroying);
}

// The owner's state belongs to the component tree, which one thread changes
// at a time; it is read without the pin's lock so that a pin may ask its
// partner while holding its own.
bool TFlPin::IsDesignTime() {
  // FlDesignModeSuppressed can make the pin act as at run time even while its owner is designing.
  return FOwner != nullptr && FOwner->HasState(TComponentStateFlag::csDesigning) && !FlDesignModeSuppressed();
}

bool TFlPin::IsOwnerLoading() { return FOwner != nullptr && FOwner->HasState(TComponentStateFlag::csLoading); }

bool TFlPin::CanConnectEx(TFlBasicPin* APin, Ref<TFlFormatConverter>& AConverter, bool AUseConverters) {
  // The checks run in order: null or self, then the design rule, then compatibility in either
  // direction.
  if (APin == nullptr || APin == this) return false;
  if (!DesignRuleAllows(this, APin)) return false;
  // Placeholders answer by asking whether they can connect back (placeholder).
  if (!IsCompatible(APin, AUseConverters)) return false;
  // Only this pin's own search supplies the converter. When only the reverse search matched, this
  // search returns an empty choice, so AConverter receives a null converter.
  AConverter = FindConnectionID(APin, AUseConverters).Converter;
  return true;
}

bool TFlPin::IsCompatible(TFlBasicPin* AOtherPin, bool AUseConverters) {
  if (AOtherPin == nullptr) return false;
  // Tries this pin's types against the other pin, then the other pin's types against this one.
  if (!FindConnectionID(AOtherPin, AUseConverters).ID.IsNull()) return true;
  return !AOtherPin->FindConnectionID(this, AUseConverters).ID.IsNull();
}


TFlConnectionChoice TFlPin::FindConnectionID(TFlBasicPin* AOtherPin, bool AUseConverters) {
  if (AOtherPin == nullptr) return {};
  // Works on a copy taken under FIntLockSection, so the scan itself runs without that lock.
  const std::vector<TFlPinTypeEntry> types = StreamTypes();
  // Scans from last to first, so the most recently added type wins. With types [A, B] and a
  // partner that supports both, B is chosen, with no converter.
  for (size_t i = types.size(); i-- > 0;)
    if (AOtherPin->QueryStream(types[i].ID)) return {types[i].ID, nullptr, nullptr};
  const TFlPinType kind = AOtherPin->GetPinType();
  // Converters are tried only when the caller allows them and the partner is a sink or multi-sink
  // pin.
  if (AUseConverters && (kind == ptSink || kind == ptMultiSink)) {
    // State link: the dispatcher's converters come first once dispatchers exist.
    return FindRegisteredConverter(types, AOtherPin);
  }
  return {};
}

std::string TFlPin::GetConnectionName(TFlBasicPin* AOtherPin) {
  const TGUID id = GetConnectionID(AOtherPin);
  return id.IsNull() ? std::string() : GetStreamTypeName(id);
}

TFlSubmit TFlPin::GetSubmitFunction(const TGUID& AID) {
  if (AID.IsNull()) return {};
  TFlSubmit submit;
  {
    // The lookup happens under FIntLockSection, and the submit function is copied out before the
    // section ends.
    TFlCriticalSectionGuard hold(FIntLockSection);
    const int32_t i = StreamType.IndexOf(AID);
    if (i < 0) return {};
    submit = StreamType.GetSubmitFunc(i);
  }
  if (submit.Assigned()) return submit;
  // No registered submit function, so the pin's own DefaultNotifyDispatcher is bound to this pin.
  return TFlSubmit::Bind<&TFlPin::DefaultNotifyDispatcher>(this);
}

TFlNotifyResult TFlPin::DefaultNotifyDispatcher(IFlStream* AHandler, PDataTypeID ADataTypeID,
                                                IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  TFlGlobalSubmit send = nullptr;
  {
    // The read lock covers only the sender lookup. The sender runs after it is released, and an
    // unknown data type gives an empty result.
    Ref<IFlLockSection> read = ReadLock();
    send = GetStreamTypeSend(*ADataTypeID);
  }
  if (send == nullptr) return {};
  return send(this, AHandler, ADataTypeID, AOperation, AState);
}

void TFlPin::AddStreamType(const TGUID& AID, TFlSubmit ASubmitFunction) {
  // The write lock is taken before FIntLockSection, the same nesting RemoveStreamType uses.
  Ref<IFlLockSection> write = WriteLock();
  TFlCriticalSectionGuard hold(FIntLockSection);
  StreamType.AddType(AID, ASubmitFunction);
}

void TFlPin::RemoveStreamType(const TGUID& AID) {
  Ref<IFlLockSection> write = WriteLock();
  TFlCriticalSectionGuard hold(FIntLockSection);
  StreamType.RemoveType(AID);
}

std::vector<TFlPinTypeEntry> TFlPin::StreamTypes() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  // Returns a copy, so callers may iterate while other threads change the list.
  return StreamType.Types();
}

// Always throws.
void TFlPin::RaiseDependencyError() { throw EFlException(FlDependencyErrorText); }

void TFlPin::SetPinName(const std::string& AName) {
  TFlCriticalSectionGuard hold(FIntLockSection);
  FPinName = AName;
}

std::string TFlPin::GetPinPath() {
  TFlCriticalSectionGuard hold(FIntLockSection);
  return FPinName;
}

std::string TFlPin::GetRootName() {
  if (FOwner == nullptr) return TFlBasicPin::GetRootName();
  TFlCriticalSectionGuard hold(FIntLockSection);
  // The cached root name is refreshed only while the owner still has an owner of its own.
  if (FOwner->Owner() != nullptr)
    if (TComponent* root = FlFindRoot(FOwner)) FLastRootName = root->GetName();
  // A top-level owner is its own root, so its name is returned.
  if (FOwner->Owner() == nullptr) {
    // The owner is its own root: the basic rule gives the owner's name.
    return FOwner->GetName();
  }
  // The value from the last refresh or from construction.
  return FLastRootName;
}

std::string TFlPin::GetFullIdentName(bool AIncludeRootForm) {
  // This sentinel has no dot, so GetName and GetSaveName return it whole and the basic GetRootName
  // returns empty.
  if (FOwner == nullptr) return "(No owner)";
  std::string name = FOwner->GetName() + "." + GetPinPath();
  // Example: owner "Button1", pin "Out" and root "Form1" give "Form1.Button1.Out"; without the
  // root part the result is "Button1.Out". If no root is found, the cached name is used.
  if (AIncludeRootForm) {
    TComponent* root = FlFindRoot(FOwner);
    std::string rootName;
    if (root != nullptr) {
      rootName = root->GetName();
    } else {
      TFlCriticalSectionGuard hold(FIntLockSection);
      rootName = FLastRootName;
    }
    name = rootName + "." + name;
  }
  return name;
}

std::string TFlPin::GetFullName(bool AIncludeRootForm) { return GetFullIdentName(AIncludeRootForm); }

std::string TFlPin::GetName() {
  const std::string full = GetFullName(false);
  const size_t dot = full.find('.');
  // Example: "Button1.Out" gives "Out".
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

std::string TFlPin::GetSaveName() {
  // Same split as GetName, but it calls GetFullIdentName directly instead of going through
  // GetFullName.
  const std::string full = GetFullIdentName(false);
  const size_t dot = full.find('.');
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

// ---------------------------------------------------------------------------
// Stream pin

TFlNotifyResult TFlStreamPin::DispatchData(PDataTypeID /*ADataTypeID*/, IFlNotifyOperation* /*AOperation*/,
                                           TFlNotifyState /*AState*/) {
  // The base stream pin dispatches nothing and returns an empty result.
  return {};
}

void TFlStreamPin::FillSendTypes(TFlPinTypeRestricted& AList, TFlBasicPin* /*APin*/) {
  // Copies every own type with its submit function; APin is not consulted.
  for (const TFlPinTypeEntry& e : StreamTypes()) AList.AddType(e.ID, e.SubmitFunction);
}

// The receive list is the same as the send list.
void TFlStreamPin::FillReceiveTypes(TFlPinTypeRestricted& AList, TFlBasicPin* APin) { FillSendTypes(AList, APin); }

void TFlStreamPin::CollectDependencyChain(std::vector<std::vector<TFlBasicPin*>>& AChains, size_t ACurrent) {
  // A chain index out of range is ignored.
  if (ACurrent < AChains.size()) AChains[ACurrent].push_back(this);
}

// ---------------------------------------------------------------------------
// Entry lists and sink pin lists

TFlPinEntry& TFlPinEntryList::Add() {
  FItems.emplace_back();
  return FItems.back();
}

TFlPinEntry* TFlPinEntryList::GetItemByPin(TFlBasicPin* APin) {
  // Returns the first entry whose RealPin matches, or null; IndexOfPin gives -1 in the same case.
  for (TFlPinEntry& e : FItems)
    if (e.RealPin == APin) return &e;
  return nullptr;
}

int32_t TFlPinEntryList::IndexOfPin(TFlBasicPin* APin) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].RealPin == APin) return int32_t(i);
  return -1;
}

void TFlSinkPinList::Add(TFlBasicSinkPin* APin) {
  // Null and duplicate pins are ignored, so each sink appears once and Registered runs once per
  // insertion.
  if (APin == nullptr) return;
  {
    // The owner's write lock is taken before its link section, the same order Remove and Count
    // use.
    Ref<IFlLockSection> write = FOwner->WriteLock();
    TFlCriticalSectionGuard hold(FOwner->LinkSection());
    if (std::find(FList.begin(), FList.end(), APin) != FList.end()) return;
    FList.push_back(APin);
  }
  // Called after both locks are released. Registered takes the sink's link section, so here the
  // owner's and the sink's sections are never held at once.
  Registered(APin);
}

void TFlSinkPinList::Remove(TFlBasicSinkPin* APin) {
  {
    Ref<IFlLockSection> write = FOwner->WriteLock();
    TFlCriticalSectionGuard hold(FOwner->LinkSection());
    auto it = std::find(FList.begin(), FList.end(), APin);
    // An absent pin returns early, so Unregistered is not called.
    if (it == FList.end()) return;
    FList.erase(it);
  }
  Unregistered(APin);
}

int32_t TFlSinkPinList::Count() {
  Ref<IFlLockSection> read = FOwner->ReadLock();
  TFlCriticalSectionGuard hold(FOwner->LinkSection());
  return int32_t(FList.size());
}

std::vector<TFlBasicSinkPin*> TFlSinkPinList::Items() {
  // Returns a copy under the link section only, without the owner's read lock that Count takes.
  TFlCriticalSectionGuard hold(FOwner->LinkSection());
  return FList;
}

namespace {
// Enters (AEnter) or removes ASource in the dependant list AList of the sink
// pin APin, under that sink's link section.
void ChangeDependant(TFlBasicSinkPin* APin, std::vector<TFlSourcePin*> TFlBasicSinkPin::*AList, TFlSourcePin* ASource,
                     bool AEnter) {
  TFlCriticalSectionGuard hold(APin->LinkSection());
  std::vector<TFlSourcePin*>& list = APin->*AList;
  if (AEnter) {
    // Appends without a duplicate check, because TFlSinkPinList::Add already refuses duplicates.
    // Removal erases only the first occurrence.
    list.push_back(ASource);
    return;
  }
  auto it = std::find(list.begin(), list.end(), ASource);
  if (it != list.end()) list.erase(it);
}
}  // namespace

void TFlFunctionSinkPinList::Registered(TFlBasicSinkPin* APin) {
  // FOwner is the source pin that owns this list. Function lists use the sink's
  // FFunctionDependants, and data-type lists use FDataTypeDependants.
  ChangeDependant(APin, &TFlBasicSinkPin::FFunctionDependants, FOwner, true);
}
void TFlFunctionSinkPinList::Unregistered(TFlBasicSinkPin* APin) {
  ChangeDependant(APin, &TFlBasicSinkPin::FFunctionDependants, FOwner, false);
}
void TFlDataTypeSinkPinList::Registered(TFlBasicSinkPin* APin) {
  ChangeDependant(APin, &TFlBasicSinkPin::FDataTypeDependants, FOwner, true);
}
void TFlDataTypeSinkPinList::Unregistered(TFlBasicSinkPin* APin) {
  ChangeDependant(APin, &TFlBasicSinkPin::FDataTypeDependants, FOwner, false);
}
