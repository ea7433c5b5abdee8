/*
 * Keeps two process-wide tables: stream types, keyed by GUID with a display name and send
 * function, and format converters, keyed by an (input, output) GUID pair. Each table is built with
 * its standard entries on first use and is guarded by its own shared mutex. Lookups take the mutex
 * shared and return copies or plain function pointers. Registrations take it exclusively and
 * either update the entry for an existing key or append a new one. The remaining helpers find a
 * component's root and keep a flag that turns off design mode.
 */
#include "pins/FlStreamTypes.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "pins/BfStreamTypes.h"
#include "pins/FlPins.h"
#include "pins/FlStdTypes.h"

namespace {

struct TStreamTypeRegistry {
  std::shared_mutex Section;
  std::vector<TFlStreamTypeEntry> Entries;  // guarded by Section

  // Expects Section held for writing.
  size_t FindOrAdd(const TGUID& AID) {
    // Linear search; entries are only appended here, so an index once returned keeps naming the
    // same ID.
    for (size_t i = 0; i < Entries.size(); ++i)
      if (Entries[i].ID == AID) return i;
    Entries.push_back(TFlStreamTypeEntry{AID, {}, {}, nullptr});
    return Entries.size() - 1;
  }
  // Expects Section held.
  const TFlStreamTypeEntry* Find(const TGUID& AID) const {
    for (const TFlStreamTypeEntry& e : Entries)
      if (e.ID == AID) return &e;
    return nullptr;
  }
};

// The start-up entries: the standard types in their order, the send function
// of the data streams, then the display names of the buffer types.
TStreamTypeRegistry& StreamTypes() {
  // Built by a thread-safe static initialiser, so no lock is needed while filling it. It is never
  // deleted, so calls made during static destruction still find it.
  static TStreamTypeRegistry* registry = [] {
    auto* r = new TStreamTypeRegistry;
    static const struct {
      TGUID ID;
      const char* Name;
    } standard[] = {
        {FlStreamID::ClockStream, "Clock"},
        {FlStreamID::Integer, "32 bit Integer"},
        {FlStreamID::Int64, "64 bit Integer"},
        {FlStreamID::Float, "Float"},
        {FlStreamID::Real, "Real"},
        {FlStreamID::RealComplex, "Real Complex"},
        {FlStreamID::Boolean, "Boolean"},
        {FlStreamID::Character, "Character"},
        {FlStreamID::String, "Sting"},
        {FlStreamID::IntRanged, "Ranged 32 bit Integer"},
        {FlStreamID::Int64Ranged, "Ranged 64 bit Integer"},
        {FlStreamID::RealRanged, "Ranged Real"},
        {FlStreamID::DateTime, "Date/Time"},
    };
    // FindOrAdd is used rather than push_back, so an ID listed twice keeps one entry and the last
    // name wins.
    for (const auto& s : standard) r->Entries[r->FindOrAdd(s.ID)].Name = s.Name;
    r->Entries[r->FindOrAdd(FlStreamID::DataStream)].SendFunction = &FlDataSendFunction;
    // Runs after the standard names, so a buffer type whose ID matches a standard one overwrites
    // that name.
    for (const TBfStreamTypeName& b : BfStreamTypeNames) r->Entries[r->FindOrAdd(b.ID)].Name = b.Name;
    return r;
  }();
  return *registry;
}

struct TConverterRegistry {
  std::shared_mutex Section;
  std::vector<TFlTypeConverterEntry> Entries;  // guarded by Section
};

// Starts with the standard converters between the value types, in their
// start-up order; the buffer converters are registered by the module that
// defines them, after these.
TConverterRegistry& Converters() {
  // Seeded from the standard list before any later registration, so later registrations come after
  // these entries or replace them.
  static TConverterRegistry* registry = [] {
    auto* r = new TConverterRegistry;
    r->Entries = FlStandardTypeConverters();
    return r;
  }();
  return *registry;
}

// Atomic, so the setter and readers need no registry lock.
std::atomic<bool> DesignModeSuppressed{false};

}  // namespace

// ---------------------------------------------------------------------------
// Stream type registry

int32_t FindOrAddStreamType(const TGUID& AID) {
  TStreamTypeRegistry& r = StreamTypes();
  std::unique_lock hold(r.Section);
  // The index is narrowed to int32_t.
  return int32_t(r.FindOrAdd(AID));
}

void RegisterStreamTypeName(const TGUID& AID, const std::string& AName) {
  TStreamTypeRegistry& r = StreamTypes();
  std::unique_lock hold(r.Section);
  r.Entries[r.FindOrAdd(AID)].Name = AName;
}

void RegisterStreamTypeSend(const TGUID& AID, TFlGlobalSubmit ASendFunction) {
  TStreamTypeRegistry& r = StreamTypes();
  std::unique_lock hold(r.Section);
  r.Entries[r.FindOrAdd(AID)].SendFunction = ASendFunction;
}

bool FindStreamType(const TGUID& AID, TFlStreamTypeEntry& AEntry) {
  TStreamTypeRegistry& r = StreamTypes();
  std::shared_lock hold(r.Section);
  const TFlStreamTypeEntry* e = r.Find(AID);
  if (e == nullptr) return false;
  // Copies the entry while the shared lock is held. A pointer into Entries could dangle once a
  // later push_back reallocates the vector.
  AEntry = *e;
  return true;
}

TFlGlobalSubmit GetStreamTypeSend(const TGUID& AID) {
  TStreamTypeRegistry& r = StreamTypes();
  std::shared_lock hold(r.Section);
  const TFlStreamTypeEntry* e = r.Find(AID);
  return e ? e->SendFunction : nullptr;
}

std::string GetStreamTypeName(const TGUID& AID) {
  // Checked before locking, so the null ID gives "NIL ID" even if an entry for it exists.
  if (AID.IsNull()) return "NIL ID";
  {
    TStreamTypeRegistry& r = StreamTypes();
    std::shared_lock hold(r.Section);
    // An empty registered name is returned as it is, not replaced by the GUID text.
    if (const TFlStreamTypeEntry* e = r.Find(AID)) return e->Name;
  }
  return GuidToText(AID);
}

std::string GuidToText(const TGUID& AID) {
  // 38 characters (two braces, 32 hex digits, four hyphens) plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(AID.D1),
                unsigned(AID.D2), unsigned(AID.D3), unsigned(AID.D4[0]), unsigned(AID.D4[1]), unsigned(AID.D4[2]),
                unsigned(AID.D4[3]), unsigned(AID.D4[4]), unsigned(AID.D4[5]), unsigned(AID.D4[6]),
                unsigned(AID.D4[7]));
  return text;
}

std::vector<TFlStreamTypeEntry> StreamTypeEntries() {
  TStreamTypeRegistry& r = StreamTypes();
  std::shared_lock hold(r.Section);
  return r.Entries;
}

TFlNotifyResult FlDataSendFunction(TFlPin* /*ASender*/, IFlStream* AHandler, PDataTypeID ADataTypeID,
                                   IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  Ref<IFlDataStream> stream = Supports<IFlDataStream>(AHandler);
  // A handler without IFlDataStream gets the empty result set and nothing is dispatched.
  if (!stream) return {};
  return stream->DispatchData(ADataTypeID, AOperation, AState);
}

// ---------------------------------------------------------------------------
// Converter registry

int32_t FindTypeConverter(const TGUID& AInputID, const TGUID& AOutputID) {
  TConverterRegistry& r = Converters();
  std::shared_lock hold(r.Section);
  for (size_t i = 0; i < r.Entries.size(); ++i)
    if (r.Entries[i].InputID == AInputID && r.Entries[i].OutputID == AOutputID) return int32_t(i);
  return -1;
}

void RegisterTypeConverter(const TGUID& AInputID, const TGUID& AOutputID, TFlFormatConverterClass AClass) {
  TConverterRegistry& r = Converters();
  std::unique_lock hold(r.Section);
  for (TFlTypeConverterEntry& e : r.Entries)
    if (e.InputID == AInputID && e.OutputID == AOutputID) {
      e.ConverterClass = AClass;
      return;
    }
  // A new pair goes to the end, after the standard converters.
  r.Entries.push_back({AInputID, AOutputID, AClass});
}

TFlFormatConverterClass GetTypeConverter(const TGUID& AInputID, const TGUID& AOutputID) {
  TConverterRegistry& r = Converters();
  std::shared_lock hold(r.Section);
  for (const TFlTypeConverterEntry& e : r.Entries)
    if (e.InputID == AInputID && e.OutputID == AOutputID) return e.ConverterClass;
  return nullptr;
}

std::vector<TFlTypeConverterEntry> TypeConverterEntries() {
  TConverterRegistry& r = Converters();
  std::shared_lock hold(r.Section);
  return r.Entries;
}

// ---------------------------------------------------------------------------
// Names and roots

TComponent* FlFindRoot(TComponent* AComponent) {
  // Example: a button owned by a form owned by the application. For the button, the owner is a
  // form, so no rule applies and the loop moves on. For the form, the owner is the application, so
  // the form is returned.
  for (TComponent* c = AComponent; c != nullptr; c = c->Owner()) {
    TComponent* owner = c->Owner();
    if (owner == nullptr) return c;
    if (owner->ClassType().InheritsFrom("TApplication")) return c;
    // Tested only after the owner checks, so a form with no owner is returned at the line above.
    if (c->ClassType().InheritsFrom("TCustomForm") || c->ClassType().InheritsFrom("TFrame")) return c;
  }
  // Reached only when AComponent is null, because every non-null chain ends at a component with no
  // owner.
  return nullptr;
}

void FlSetDesignModeSuppressed(bool AValue) { DesignModeSuppressed.store(AValue); }

bool FlDesignModeSuppressed() { return DesignModeSuppressed.load(); }
