/*
 * Gives components and their settings objects a shared lock, copying by published property, and
 * the "_Floats" stored list. A TCmComponent creates its own lock. A TCmPersistent takes a copy of
 * its owner's lock, so both lock one instance, but each copy calls back its own PropertiesChanged.
 * Assign takes the write section and then hands the work to CmCopyPublishedProperties. That
 * routine walks the destination's properties by name and recurses into settings objects through
 * their own Assign. DefineProperties adds "_Floats" after the base class's properties, so float
 * properties that are 0 are written and, when read back, overwrite the value already held.
 */
#include "component/CmComponent.h"

#include "component/FlExtCollection.h"
#include "pins/FlLocks.h"

// ---------------------------------------------------------------------------
// Copying by published property

namespace {

// Float properties whose type is one of these three names are left out of "_Floats", matched by
// type name without regard to case.
bool IsDateOrTime(const TTypeInfo& AType) {
  return SameText(AType.Name, "TDateTime") || SameText(AType.Name, "TDate") || SameText(AType.Name, "TTime");
}

// These three kinds count as one kind when the routine checks that two properties match, so an
// integer can be copied into an enumeration or a set.
bool IsOrdinal(TTypeKind AKind) {
  return AKind == TTypeKind::tkInteger || AKind == TTypeKind::tkEnumeration || AKind == TTypeKind::tkSet;
}

}  // namespace

// Properties are matched by name, in the destination's sorted order. A name the source lacks, or a
// property of another kind, throws EPropertyError and stops the copy part way. Properties the
// destination cannot write are skipped without error.
void CmCopyPublishedProperties(TPersistent* ADest, const TPersistent* ASource, bool ASkipName) {
  // The published getters are plain member functions of the classes and
  // take the object as the class registry stores it; a getter only reads
  // (under the source's read section), so the source is never changed.
  auto* source = const_cast<TPersistent*>(ASource);
  for (const TPropInfo* p : ADest->ClassType().SortedProperties()) {
    if (!p->Stored) continue;  // declared as never stored
    // Component Assign passes true, so a network copied into another keeps its own name ("B" stays
    // "B").
    if (ASkipName && SameText(p->Name, "Name")) continue;
    const TPropInfo* from = source->ClassType().FindProperty(p->Name);
    if (from == nullptr)
      throw EPropertyError(Format("Cannot assign %s: %s has no property %s", ADest->ClassName().c_str(),
                                  source->ClassName().c_str(), p->Name.c_str()));
    const TTypeKind kind = p->Kind();
    const bool sameKind = from->Kind() == kind || (IsOrdinal(kind) && IsOrdinal(from->Kind()));
    if (!sameKind)
      throw EPropertyError(Format("Cannot assign %s: the property %s of %s is of another kind",
                                  ADest->ClassName().c_str(), p->Name.c_str(), source->ClassName().c_str()));
    switch (kind) {
      case TTypeKind::tkFloat:
        if (p->CanWrite()) p->SetFloat(ADest, from->GetFloat(source));
        break;
      case TTypeKind::tkString:
        if (p->CanWrite()) p->SetStr(ADest, from->GetStr(source));
        break;
      // A 64-bit integer goes through the same ordinal getter and setter as the ordinal kinds
      // below.
      case TTypeKind::tkInt64:
        if (p->CanWrite()) p->SetOrd(ADest, from->GetOrd(source));
        break;
      case TTypeKind::tkMethod:
        if (p->CanWrite()) p->SetEvent(ADest, from->GetEvent(source));
        break;
      // The destination's own object is kept and filled through its Assign. A network's
      // background, for example, stays the same pointer and takes the source's Enabled and
      // Category.
      case TTypeKind::tkClass: {
        // Settings objects copy themselves; components and framework
        // objects (pins, pin lists) are never copied this way.
        TPersistent* mine = p->GetObj(ADest);
        TPersistent* theirs = from->GetObj(source);
        // If either side has no object, nothing is copied for this property and no error is
        // raised.
        if (mine == nullptr || theirs == nullptr) break;
        if (dynamic_cast<TComponent*>(mine) != nullptr || dynamic_cast<TFlObject*>(mine) != nullptr) break;
        mine->Assign(theirs);
        break;
      }
      case TTypeKind::tkInteger:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkSet:
        if (p->CanWrite()) p->SetOrd(ADest, from->GetOrd(source));
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// "_Floats"

std::vector<const TPropInfo*> CmFloatProperties(TPersistent* AInstance) {
  std::vector<const TPropInfo*> out;
  // The list keeps the sorted property order, so the writer always emits entries in the same order
  // and a stored stream is repeatable byte for byte.
  for (const TPropInfo* p : AInstance->ClassType().SortedProperties())
    if (p->Kind() == TTypeKind::tkFloat && !IsDateOrTime(*p->Type)) out.push_back(p);
  return out;
}

void CmDefineFloats(TFiler* AFiler, TPersistent* AInstance) {
  const std::vector<const TPropInfo*> props = CmFloatProperties(AInstance);
  bool hasData = false;
  // hasData is true when at least one listed property is 0 right now. The writer below uses the
  // same test to choose what it writes.
  for (const TPropInfo* p : props) hasData = hasData || p->GetFloat(AInstance) == 0;
  AFiler->DefineProperty(
      "_Floats",
      [AInstance](TReader& AReader) {
        AReader.ReadListBegin();
        while (AReader.NextValue() == TValueType::vaList) {
          AReader.ReadValue();
          const std::string name = AReader.ReadIdent();
          const double value = AReader.ReadFloat();
          // A name the class lacks, a property of another kind and an error
          // of the setter leave the object as it was.
          try {
            const TPropInfo* p = GetPropInfo(AInstance, name);
            if (p != nullptr && p->Kind() == TTypeKind::tkFloat && p->CanWrite()) p->SetFloat(AInstance, value);
          } catch (...) {
          }
          AReader.ReadListEnd();
        }
        AReader.ReadListEnd();
      },
      [AInstance, props](TWriter& AWriter) {
        bool any = false;
        for (const TPropInfo* p : props) {
          const double v = p->GetFloat(AInstance);
          // Only properties equal to 0 are written. The outer list is opened at the first one, so
          // a stream never holds an empty "_Floats" list.
          if (v != 0) continue;
          if (!any) AWriter.WriteListBegin();
          any = true;
          AWriter.WriteListBegin();
          AWriter.WriteIdent(p->Name);
          AWriter.WriteFloat(v);
          AWriter.WriteListEnd();
        }
        if (any) AWriter.WriteListEnd();
      },
      hasData);
}

// ---------------------------------------------------------------------------
// TCmComponent

TCmComponent::TCmComponent(TComponent* AOwner) : TComponent(AOwner) {
  // The lock calls this component's PropertiesChanged when a property changes.
  FLock = TCmLock::Create([this] { PropertiesChanged(); });
}

const TClassInfo& TCmComponent::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCmComponent>("TCmComponent", &TComponent::StaticClass()).Build();
  return info;
}

// Takes the write section for the whole copy, so readers never see half the properties assigned. A
// source that is not a TCmComponent goes to the base class's Assign.
void TCmComponent::Assign(const TPersistent* ASource) {
  Ref<IFlLockSection> section = FLock->WriteLock();
  if (const auto* source = dynamic_cast<const TCmComponent*>(ASource)) {
    CmCopyPublishedProperties(this, source, true);
    return;
  }
  TComponent::Assign(ASource);
}

// FReady makes ComponentReady run at most once, whichever of AfterConstruction and Loaded comes
// first.
void TCmComponent::MakeReady() {
  if (FReady) return;
  FReady = true;
  ComponentReady();
}

void TCmComponent::AfterConstruction() {
  TComponent::AfterConstruction();
  // A component created while designing or while a stream is being loaded waits for Loaded.
  // Otherwise it is ready as soon as it is constructed.
  if (!HasState(TComponentStateFlag::csDesigning) && !IsLoadingInChain()) MakeReady();
}

void TCmComponent::Loaded() {
  TComponent::Loaded();
  // Loaded still skips design mode, so a designed component never becomes ready.
  if (!HasState(TComponentStateFlag::csDesigning)) MakeReady();
}

void TCmComponent::DefineProperties(TFiler* AFiler) {
  TComponent::DefineProperties(AFiler);
  CmDefineFloats(AFiler, this);
}

// ---------------------------------------------------------------------------
// TCmPersistent

TCmPersistent::TCmPersistent() { throw ECmError("Calling TCmPersistent.Create without lock!"); }

// CreateCopy shares the owner's lock instance, so the network and its background report the same
// Instance(). Changes reach this object's PropertiesChanged rather than the owner's.
TCmPersistent::TCmPersistent(TPersistent* AOwner, const Ref<IFlLock>& ALock) : FOwnerProperty(AOwner) {
  if (!ALock) throw ECmError("Calling TCmPersistent.Create without lock!");
  FLock = TCmLock::CreateCopy(ALock, [this] { PropertiesChanged(); });
}

namespace {
// Returns an empty reference for any other owner, and for a null owner. The delegated constructor
// then throws ECmError.
Ref<IFlLock> LockOfOwner(TPersistent* AOwner) {
  if (auto* p = dynamic_cast<TCmPersistent*>(AOwner)) return p->GetLock();
  if (auto* i = dynamic_cast<TCmCollectionItem*>(AOwner)) return i->GetLock();
  if (auto* c = dynamic_cast<TCmComponent*>(AOwner)) return c->GetLock();
  return {};
}
}  // namespace

TCmPersistent::TCmPersistent(TPersistent* AOwner) : TCmPersistent(AOwner, LockOfOwner(AOwner)) {}

const TClassInfo& TCmPersistent::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCmPersistent>("TCmPersistent", &TPersistent::StaticClass()).Build();
  return info;
}

void TCmPersistent::Assign(const TPersistent* ASource) {
  Ref<IFlLockSection> section = FLock->WriteLock();
  if (const auto* source = dynamic_cast<const TCmPersistent*>(ASource)) {
    // Unlike components, settings objects copy every stored property, Name included.
    CmCopyPublishedProperties(this, source, false);
    return;
  }
  TPersistent::Assign(ASource);
}

void TCmPersistent::DefineProperties(TFiler* AFiler) {
  TPersistent::DefineProperties(AFiler);
  CmDefineFloats(AFiler, this);
}

const TClassInfo& TCmOptionalDisabledPersistent::StaticClass() {
  // Enabled defaults to false, so a disabled background stores no Enabled property.
  static const TClassInfo info =
      TClassBuilder<TCmOptionalDisabledPersistent>("TCmOptionalDisabledPersistent", &TCmPersistent::StaticClass())
          .Boolean("Enabled", &TCmOptionalDisabledPersistent::GetEnabled, &TCmOptionalDisabledPersistent::SetEnabled)
          .Default(false)
          .Build();
  return info;
}
