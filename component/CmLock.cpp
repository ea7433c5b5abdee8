/*
 * Holds the setter and getter bodies of the property lock and the TCmLock wrapper that forwards to
 * a framework lock. Every setter ends in the private Assign and every getter in Read, and both
 * open a TCallSection for the length of the call. TCallSection picks one of three ways to hold the
 * lock: an in-place hold on the TFlLock, a section built on the stack, or the section returned by
 * the virtual WriteLock or ReadLock. Which way is used depends on FDirectLock, which only
 * TCmLock::AfterConstruction sets, so a lock is fully usable only after construction has finished.
 */
#include "component/CmLock.h"

#include <cmath>
#include <optional>
#include <typeinfo>
#include <type_traits>
#include <utility>

#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Setter and getter family

namespace {

// Whether writing AValue over AOld changes nothing. A NaN written over a NaN
// is no change either (though NaN == NaN is false), so that such a write
// neither notifies nor reports a change.
template <class T>
bool SameValue(const T& AOld, const T& AValue) {
  // Only exact equality counts, so writing -0.0 over 0.0 is no change because they compare equal,
  // while writing NaN over NaN also returns true through the isnan test, and Assign then returns
  // false without running either callback.
  if constexpr (std::is_floating_point_v<T>)
    return AOld == AValue || (std::isnan(AOld) && std::isnan(AValue));
  else if constexpr (std::is_same_v<T, TDateTime>)
    return AOld == AValue || (std::isnan(AOld.Value) && std::isnan(AValue.Value));
  else
    return AOld == AValue;
}

// The hold of one setter or getter call, ended with it. On a direct lock an
// uncontended, untraced hold is taken in place; otherwise it is the TDirect
// section that WriteLock or ReadLock would make, taken on the stack (the
// caller keeps the lock alive for the call). Without a direct lock it is the
// one AViaInterface returns. Either way, a hold answered without the lock
// ends at once.
template <class TDirect>
class TCallSection {
 public:
  template <class TViaInterface>
  TCallSection(TFlLock* ADirectLock, TViaInterface AViaInterface) {
    // The lambda reaches the lock's virtual WriteLock or ReadLock, and FSection keeps the returned
    // section alive until this object is destroyed.
    if (ADirectLock == nullptr) {
      FSection = AViaInterface();
      return;
    }
    // FInPlace is recorded only when the in-place hold succeeds, so the destructor ends exactly
    // the holds that were taken.
    if (ADirectLock->TryInPlaceHold()) {
      FInPlace = ADirectLock;
      return;
    }
    // The second argument is an empty Ref<IFlLock>, so the stack section keeps no reference to the
    // lock of its own.
    FDirect.emplace(TFlBorrowedLock{ADirectLock}, Ref<IFlLock>());
    if (!FDirect->Locked()) FDirect.reset();
  }
  // Only the in-place hold needs an explicit end; FSection and FDirect release their sections
  // through their own destructors, in reverse order of declaration.
  ~TCallSection() {
    if (FInPlace != nullptr) FInPlace->EndInPlaceHold();
  }
  // A copy would call EndInPlaceHold a second time for the same hold, so copying is removed.
  TCallSection(const TCallSection&) = delete;
  TCallSection& operator=(const TCallSection&) = delete;

 private:
  // Each constructor path sets at most one of these three members.
  TFlLock* FInPlace = nullptr;
  std::optional<TDirect> FDirect;
  Ref<IFlLockSection> FSection;
};

}  // namespace

// The order is compare, store, caller's update, lock notification. A write of 5 over 5 returns
// false before any callback runs. If AUpdatedFunc raises, the new value stays stored and FNotify
// is skipped.
template <class T>
bool TCmBasicLock::Assign(T& APropValue, const T& AValue, const TCmPropUpdateFunc& AUpdatedFunc, bool ANotify) {
  // The section ends with the function, also when a notification raises.
  TCallSection<TFlSimpleWriteLockSection> section(FDirectLock, [this] { return WriteLock(); });
  if (SameValue(APropValue, AValue)) return false;
  APropValue = AValue;
  if (AUpdatedFunc) AUpdatedFunc();
  if (ANotify && FNotify) FNotify();
  return true;
}

// T is returned by value, so a string is copied while the read section is still held and the
// caller never keeps a reference into the guarded field.
template <class T>
T TCmBasicLock::Read(const T& APropValue) {
  TCallSection<TFlSimpleReadLockSection> section(FDirectLock, [this] { return ReadLock(); });
  // The result is copied before the section ends.
  return APropValue;
}

namespace {

// Clamping before the lock is taken, in the value's own type (and so with its
// own signedness). MinMax tests the minimum first, so that with
// AMinValue > AMaxValue the maximum wins.
template <class T>
T ClampMin(T AValue, T AMinValue) {
  // A NaN value passes both tests unchanged because each comparison is false, so a NaN float is
  // stored even with bounds set. Unsigned types compare unsigned: SetterMin on uint8_t with 200
  // and minimum 10 keeps 200.
  return AValue < AMinValue ? AMinValue : AValue;
}
template <class T>
T ClampMax(T AValue, T AMaxValue) {
  return AValue > AMaxValue ? AMaxValue : AValue;
}

}  // namespace

// AIgnored is accepted only to match the interface; the colour is stored like any other value.
bool TCmBasicLock::Setter(TGPColor& PropValue, TGPColor AValue, bool /*AIgnored*/, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(TColor& PropValue, TColor AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(TCursor& PropValue, TCursor AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(int32_t& PropValue, int32_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(int16_t& PropValue, int16_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(int64_t& PropValue, int64_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(uint32_t& PropValue, uint32_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(uint16_t& PropValue, uint16_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(uint8_t& PropValue, uint8_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(float& PropValue, float AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(double& PropValue, double AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(bool& PropValue, bool AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(std::u16string& PropValue, const std::u16string& AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(std::string& PropValue, const std::string& AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(char16_t& PropValue, char16_t AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(TDateTime& PropValue, TDateTime AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
bool TCmBasicLock::Setter(TBfClockSource& PropValue, TBfClockSource AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, true);
}
// Synchronisation changes are announced to the caller only, not through the
// lock's own notification.
bool TCmBasicLock::Setter(TBfSynchronizeType& PropValue, TBfSynchronizeType AValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, AValue, AUpdatedFunc, false);
}
bool TCmBasicLock::SetterMin(int32_t& PropValue, int32_t AValue, int32_t AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(int32_t& PropValue, int32_t AValue, int32_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
// With value 5, minimum 10 and maximum 3, ClampMin gives 10 and ClampMax then gives 3. With value
// -5, minimum 0 and maximum 100 the result is 0.
bool TCmBasicLock::SetterMinMax(int32_t& PropValue, int32_t AValue, int32_t AMinValue, int32_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(int64_t& PropValue, int64_t AValue, int64_t AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(int64_t& PropValue, int64_t AValue, int64_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(int64_t& PropValue, int64_t AValue, int64_t AMinValue, int64_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(uint32_t& PropValue, uint32_t AValue, uint32_t AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(uint32_t& PropValue, uint32_t AValue, uint32_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(uint32_t& PropValue, uint32_t AValue, uint32_t AMinValue, uint32_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(uint16_t& PropValue, uint16_t AValue, uint16_t AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(uint16_t& PropValue, uint16_t AValue, uint16_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(uint16_t& PropValue, uint16_t AValue, uint16_t AMinValue, uint16_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(uint8_t& PropValue, uint8_t AValue, uint8_t AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(uint8_t& PropValue, uint8_t AValue, uint8_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(uint8_t& PropValue, uint8_t AValue, uint8_t AMinValue, uint8_t AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(float& PropValue, float AValue, float AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(float& PropValue, float AValue, float AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(float& PropValue, float AValue, float AMinValue, float AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMin(double& PropValue, double AValue, double AMinValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMin(AValue, AMinValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMax(double& PropValue, double AValue, double AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(AValue, AMaxValue), AUpdatedFunc, true);
}
bool TCmBasicLock::SetterMinMax(double& PropValue, double AValue, double AMinValue, double AMaxValue, const TCmPropUpdateFunc& AUpdatedFunc) {
  return Assign(PropValue, ClampMax(ClampMin(AValue, AMinValue), AMaxValue), AUpdatedFunc, true);
}
// All getters delegate to Read, so each one returns a copy taken inside the read section.
int32_t TCmBasicLock::Getter(const int32_t& APropValue) { return Read(APropValue); }
int64_t TCmBasicLock::Getter(const int64_t& APropValue) { return Read(APropValue); }
uint32_t TCmBasicLock::Getter(const uint32_t& APropValue) { return Read(APropValue); }
uint8_t TCmBasicLock::Getter(const uint8_t& APropValue) { return Read(APropValue); }
uint16_t TCmBasicLock::Getter(const uint16_t& APropValue) { return Read(APropValue); }
double TCmBasicLock::Getter(const double& APropValue) { return Read(APropValue); }
float TCmBasicLock::Getter(const float& APropValue) { return Read(APropValue); }
bool TCmBasicLock::Getter(const bool& APropValue) { return Read(APropValue); }
std::u16string TCmBasicLock::Getter(const std::u16string& APropValue) { return Read(APropValue); }
char16_t TCmBasicLock::Getter(const char16_t& APropValue) { return Read(APropValue); }
TDateTime TCmBasicLock::Getter(const TDateTime& APropValue) { return Read(APropValue); }

// A lock created without a notification has an empty FNotify, so this call does nothing for it.
void TCmBasicLock::ChangeNotify() {
  if (FNotify) FNotify();
}

// Queries for ICmLock or IFlLock are answered from this object; any other interface falls back to
// the base lookup.
void* TCmBasicLock::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<ICmLock, IFlLock>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}

// ---------------------------------------------------------------------------
// Property lock

TCmLock::TCmLock(Ref<IFlLock> ALock, TCmPropUpdateFunc ANotify)
    : TCmBasicLock(std::move(ANotify)), FLock(std::move(ALock)) {
  // The empty case is rejected here, so the forwarding methods and AfterConstruction can
  // dereference FLock without a check.
  if (!FLock) throw Exception("TCmLock needs a framework lock to wrap");
}

// The check runs after construction because typeid(*this) inside a TCmLock constructor reports
// TCmLock even for a derived object, which would wrongly enable the direct path.
void TCmLock::AfterConstruction() {
  TCmBasicLock::AfterConstruction();
  // Only when the virtual calls would reach TFlLock's own sections: this
  // object is a TCmLock, not a class that may take its sections otherwise,
  // and the wrapped lock is a TFlLock itself.
  IFlLock* wrapped = FLock.Get();
  TFlLock* lock = wrapped->Instance();
  // Example: a class derived from TCmLock fails the first test, so its setters always go through
  // the virtual WriteLock. A TCmLock that wraps another TCmLock fails the second test, because
  // Instance returns a different object from the wrapped one.
  if (typeid(*this) == typeid(TCmLock) && static_cast<IFlLock*>(lock) == wrapped && typeid(*lock) == typeid(TFlLock))
    FDirectLock = lock;
}

// Each call makes a new TFlLock, so two locks created this way never exclude each other.
Ref<TCmLock> TCmLock::Create(TCmPropUpdateFunc ANotify) {
  return MakeObject<TCmLock>(Ref<IFlLock>(TFlLock::Create()), std::move(ANotify));
}

// Passing another TCmLock yields a wrapper whose FLock is the TFlLock itself, so AfterConstruction
// can still enable the direct path. Wrapping the TCmLock directly would disable it.
Ref<TCmLock> TCmLock::CreateCopy(const Ref<IFlLock>& ALock, TCmPropUpdateFunc ANotify) {
  // ALock is checked before its Instance is called, because that call would dereference it.
  if (!ALock) throw Exception("TCmLock.CreateCopy needs a lock to share, got none");
  // Wrap the lock that really holds the counters, not a wrapper of it.
  return MakeObject<TCmLock>(Ref<IFlLock>(static_cast<IFlLock*>(ALock->Instance())), std::move(ANotify));
}
