// The component foundation: readiness, change notifications and shared
// locks, the settings objects and their "_Floats" list, copying by published
// property and collection items.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "component/CmComponent.h"
#include "component/FlExtCollection.h"
#include "component/core/tests/StreamBytes.h"

namespace {


// Settings with reals whose names show the ordering rule, and a date that
// never goes into "_Floats".
class TTestSettings : public TCmOptionalDisabledPersistent {
 public:
  using TCmOptionalDisabledPersistent::TCmOptionalDisabledPersistent;
  // Builds the class description once, as a function-local static, and returns the same object on
  // every call. The four reals are declared in the order Zeta, Category, alpha, Cat, which is not
  // their sorted order. Stamp is marked as a date, so the "_Floats" tests can check that a zero
  // date is left out of the list.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TTestSettings>("TTestSettings", &TCmOptionalDisabledPersistent::StaticClass())
            .Float("Zeta", &TTestSettings::FZeta, &TTestSettings::SetZeta)
            .Float("Category", &TTestSettings::FCategory, &TTestSettings::SetCategory)
            .Float("alpha", &TTestSettings::FAlpha, &TTestSettings::SetAlpha)
            .Float("Cat", &TTestSettings::FCat, &TTestSettings::SetCat)
            .Float("Stamp", &TTestSettings::FStamp, &TTestSettings::SetStamp, TypeInfoDateTime())
            .Integer("Level", &TTestSettings::FLevel, &TTestSettings::SetLevel)
            .Default(0)
            .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  // Each setter goes through the shared lock's Setter. The notification test expects exactly one
  // PropertiesChanged call when the same value is set twice in a row.
  void SetZeta(double AValue) { FLock->Setter(FZeta, AValue, {}); }
  void SetCategory(double AValue) { FLock->Setter(FCategory, AValue, {}); }
  void SetAlpha(double AValue) { FLock->Setter(FAlpha, AValue, {}); }
  void SetCat(double AValue) { FLock->Setter(FCat, AValue, {}); }
  void SetStamp(double AValue) { FLock->Setter(FStamp, AValue, {}); }
  void SetLevel(int32_t AValue) { FLock->Setter(FLevel, AValue, {}); }
  // Counts notifications to this settings object alone, so the tests can tell its changes apart
  // from the widget's.
  void PropertiesChanged() override { ++Changes; }

  // The reals start at 1, so setting one to 0 is a real change. Stamp starts at 0.
  double FZeta = 1, FCategory = 1, FAlpha = 1, FCat = 1, FStamp = 0;
  int32_t FLevel = 0;
  int Changes = 0;
};

class TTestWidget : public TCmComponent {
 public:
  // FSettings is given this widget as owner and the widget's own FLock. Both objects then report
  // the same lock Instance, although each holds its own Ref.
  explicit TTestWidget(TComponent* AOwner) : TCmComponent(AOwner), FSettings(this, FLock) {}
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TTestWidget>("TTestWidget", &TCmComponent::StaticClass())
                                       .Float("Gain", &TTestWidget::FGain, &TTestWidget::SetGain)
                                       .Integer("Count", &TTestWidget::FCount, &TTestWidget::SetCount)
                                       .Default(0)
                                       .Class("Settings", TTestSettings::StaticClass(), &TTestWidget::GetSettings,
                                              &TTestWidget::SetSettings)
                                       .Event("OnPing", &TTestWidget::FOnPing, &TTestWidget::SetOnPing)
                                       .Creates()
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  // Same pattern as the settings setters, but these changes are counted in the widget's Changes.
  void SetGain(double AValue) { FLock->Setter(FGain, AValue, {}); }
  void SetCount(int32_t AValue) { FLock->Setter(FCount, AValue, {}); }
  TTestSettings* GetSettings() { return &FSettings; }
  // The settings object is a member and is never replaced. A value stored for "Settings" is copied
  // into it with Assign.
  void SetSettings(TTestSettings* AValue) { FSettings.Assign(AValue); }
  // The write section is held until `section` goes out of scope, so the handler is replaced under
  // the component's lock.
  void SetOnPing(const TNotifyEvent& AValue) {
    Ref<IFlLockSection> section = FLock->WriteLock();
    FOnPing = AValue;
  }
  // Records Count at the moment of readiness. The layout test compares it to the stored value,
  // which proves readiness came after the properties were read.
  void ComponentReady() override {
    ++Ready;
    CountWhenReady = FCount;
  }
  void PropertiesChanged() override { ++Changes; }

  double FGain = 0;
  int32_t FCount = 0;
  TTestSettings FSettings;
  TNotifyEvent FOnPing;
  int Ready = 0;
  // -1 marks "ComponentReady never ran".
  int32_t CountWhenReady = -1;
  int Changes = 0;
};

// A widget without the Count property, to copy from.
class TOtherWidget : public TCmComponent {
 public:
  explicit TOtherWidget(TComponent* AOwner) : TCmComponent(AOwner) {}
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TOtherWidget>("TOtherWidget", &TCmComponent::StaticClass())
                                       .Float("Gain", &TOtherWidget::FGain, &TOtherWidget::SetGain)
                                       .Creates()
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  // Writes directly, without a lock. This class only serves as an Assign source.
  void SetGain(double AValue) { FGain = AValue; }
  double FGain = 0;
};

// The writer's root is the widget, and only its properties are written. The nested object's
// properties therefore appear under names such as "Settings.Category".
Bytes StoreSettingsOf(TTestWidget& AWidget) {
  TMemoryStream s;
  TWriter w(s);
  w.SetRoot(&AWidget);
  w.WriteProperties(&AWidget);
  return s.Data();
}



// The bytes the tests expect after a name whose real value is 0.
const Bytes kExtendedZero{0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class ComponentFoundation : public testing::Test {
 protected:
  // Registers the widget class before each test. The tests that read a component back from a
  // stream rely on this.
  void SetUp() override { RegisterClass(TTestWidget::StaticClass()); }
};

// ---------------------------------------------------------------------------
// Readiness and notifications

TEST_F(ComponentFoundation, ReadyRightAfterConstructionInCode) {
  // A component made in code is ready once construction ends.
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  EXPECT_EQ(w->Ready, 1);
  w->Loaded();  // a later Loaded does not make it ready again
  EXPECT_EQ(w->Ready, 1);
}

// Round trip through a stream, with one child owned by the widget. Both the copy and its child
// must become ready exactly once, each after its own Count was read.
TEST_F(ComponentFoundation, ReadyOnceLoadedWhenReadFromALayout) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  w->SetName("Widget1");
  w->SetCount(42);
  auto* child = CreateComponent<TTestWidget>(w.get());
  child->SetName("Child");
  child->SetCount(7);
  TMemoryStream s;
  WriteComponentToStream(s, w.get());
  s.SetPosition(0);
  std::unique_ptr<TComponent> read(ReadComponentFromStream(s));
  auto* copy = dynamic_cast<TTestWidget*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Ready, 1);
  EXPECT_EQ(copy->CountWhenReady, 42) << "ready only once its stored properties were read";
  auto* childCopy = dynamic_cast<TTestWidget*>(copy->FindComponent("Child"));
  ASSERT_NE(childCopy, nullptr);
  EXPECT_EQ(childCopy->Ready, 1);
  EXPECT_EQ(childCopy->CountWhenReady, 7);
}

// The owner is designing and loading, and the new widget is designing too. Neither
// AfterConstruction nor Loaded may make it ready.
TEST_F(ComponentFoundation, NeverReadyWhileDesigned) {
  std::unique_ptr<TTestWidget> owner(CreateComponent<TTestWidget>(nullptr));
  owner->SetDesigning(true);
  owner->SetLoading(true);
  auto* w = new TTestWidget(owner.get());
  w->SetDesigning(true);
  w->AfterConstruction();
  w->Loaded();
  EXPECT_EQ(w->Ready, 0);
}

// The sub-object shares the lock's Instance but holds a separate Ref. A change made through a
// setter notifies only the object that owns the field.
TEST_F(ComponentFoundation, SettersNotifyTheirOwnObjectOnTheSharedLock) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  EXPECT_EQ(w->GetLock()->Instance(), w->FSettings.GetLock()->Instance()) << "one framework lock per component";
  EXPECT_NE(w->GetLock().Get(), w->FSettings.GetLock().Get());
  w->SetGain(2);
  w->SetGain(2);
  EXPECT_EQ(w->Changes, 1) << "setting the same value again notifies nobody";
  w->FSettings.SetCategory(5);
  EXPECT_EQ(w->FSettings.Changes, 1);
  EXPECT_EQ(w->Changes, 1) << "a sub-object's change is its own";
}

struct TNoLockCase {
  const char* Name;
  std::function<void()> Make;
};

class PersistentWithoutLock : public testing::TestWithParam<TNoLockCase> {};

// Each case must throw ECmError with exactly this text. If a constructor returns normally, FAIL
// ends the test.
TEST_P(PersistentWithoutLock, FailsWithTheFoundationsText) {
  try {
    GetParam().Make();
    FAIL() << "made";
  } catch (const ECmError& e) {
    EXPECT_EQ(e.Message(), "Calling TCmPersistent.Create without lock!");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersistentWithoutLock,
    testing::Values(TNoLockCase{"NoArguments", [] { TCmPersistent p; }},
                    TNoLockCase{"EmptyLock", [] { TCmPersistent p(nullptr, Ref<IFlLock>()); }},
                    TNoLockCase{"OwnerWithoutLock", [] {
                      // A plain collection has no lock, so it cannot pass one on to the persistent
                      // it owns.
                      TCollection plain(nullptr, nullptr);
                      TCmPersistent p(&plain);
                    }}),
    [](const testing::TestParamInfo<TNoLockCase>& AInfo) { return std::string(AInfo.param.Name); });

// The lock is inherited both from a persistent owner and from a component owner.
TEST_F(ComponentFoundation, PersistentMadeFromAPersistentOwnerSharesItsLock) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  TTestSettings nested(&w->FSettings);
  EXPECT_EQ(nested.GetOwner(), &w->FSettings);
  EXPECT_EQ(nested.GetLock()->Instance(), w->GetLock()->Instance());
  TTestSettings fromComponent(w.get());
  EXPECT_EQ(fromComponent.GetLock()->Instance(), w->GetLock()->Instance());
}

// ---------------------------------------------------------------------------
// "_Floats"

TEST_F(ComponentFoundation, ZeroCategoryIsStoredInTheFloatsListAlone) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  w->FSettings.SetCategory(0);
  // Stamp is also 0, but it is a date, so neither its name nor a list entry for it may appear.
  w->FSettings.SetStamp(0);  // a date is never listed
  w->SetGain(3);
  const Bytes stored = StoreSettingsOf(*w);
  // Same layout as entry() below: one byte opens the list, then the single pair, then one byte
  // closes the pair and another closes the list.
  const Bytes floats = Cat({Str("Settings._Floats"), {0x01, 0x01}, {0x07}, Str("Category"), kExtendedZero, {0x00, 0x00}});
  EXPECT_TRUE(Contains(stored, floats));
  EXPECT_FALSE(Contains(stored, Str("Settings.Category")));
  EXPECT_FALSE(Contains(stored, Str("Stamp")));
  // Str puts a length byte before the text. Str("_Floats") therefore matches only a name that is
  // exactly "_Floats". It cannot match the tail of "Settings._Floats", where the byte before
  // "_Floats" is '.'.
  EXPECT_FALSE(Contains(stored, Str("_Floats"))) << "the widget's Gain is not 0: it has no list of its own";
}

TEST_F(ComponentFoundation, NonZeroRealsNeedNoFloatsList) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  // Both values are non-zero, so each is written under its own name and no list is needed.
  w->SetGain(1);
  w->FSettings.SetCategory(1.5);
  const Bytes stored = StoreSettingsOf(*w);
  EXPECT_FALSE(Contains(stored, Str("Settings._Floats")));
  EXPECT_FALSE(Contains(stored, Str("_Floats")));
  EXPECT_TRUE(Contains(stored, Cat({Str("Settings.Category"), {0x05}})));
}

TEST_F(ComponentFoundation, FloatsFollowTheNameOrder) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  // The setters are called in declaration order (Zeta, Category, alpha, Cat). Any other order in
  // the output must come from sorting.
  for (auto set : {&TTestSettings::SetZeta, &TTestSettings::SetCategory, &TTestSettings::SetAlpha, &TTestSettings::SetCat})
    (w->FSettings.*set)(0);
  const Bytes stored = StoreSettingsOf(*w);
  auto entry = [](const char* AName) { return Cat({{0x01, 0x07}, Str(AName), kExtendedZero, {0x00}}); };
  // Letters without regard to case, a name that starts another first.
  const Bytes expected = Cat({Str("Settings._Floats"), {0x01}, entry("alpha"), entry("Cat"), entry("Category"),
                              entry("Zeta"), {0x00}});
  EXPECT_TRUE(Contains(stored, expected));
}

// The reals zeroed on the source must reach the target. The untouched Alpha keeps its default of
// 1.
TEST_F(ComponentFoundation, FloatsReadBackThroughTheSetters) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  w->SetName("W");
  w->FSettings.SetCategory(0);
  w->FSettings.SetCat(0);
  TMemoryStream s;
  WriteComponentToStream(s, w.get());
  s.SetPosition(0);
  std::unique_ptr<TTestWidget> target(CreateComponent<TTestWidget>(nullptr));
  ReadComponentFromStream(s, target.get());
  EXPECT_EQ(target->FSettings.FCategory, 0);
  EXPECT_EQ(target->FSettings.FCat, 0);
  EXPECT_EQ(target->FSettings.FAlpha, 1);
  EXPECT_EQ(target->FGain, 0);
  // Category and Cat were each changed from 1 to 0 through their setters, so at least two
  // notifications are expected.
  EXPECT_GE(target->FSettings.Changes, 2) << "set through the setters";
}

// A "_Floats" value read on its own, as the reader sees it.
void ReadFloatsInto(TTestSettings& ASettings, const Bytes& AValue) {
  // The stream holds only the name "_Floats" followed by the value under test. Remaining() == 0
  // then shows that the reader consumed every entry, including the ones it skipped.
  TMemoryStream s(Cat({Str("_Floats"), AValue}));
  TReader r(s);
  r.ReadProperty(&ASettings);
  EXPECT_EQ(s.Remaining(), 0);
}

// Entries are applied only when they name a real property, matched without regard to case ("cat"
// sets Cat). The others are read past and change nothing.
TEST_F(ComponentFoundation, FloatsEntriesThatFitNothingAreSkipped) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  TTestSettings& settings = w->FSettings;
  // Level is set to 4 first, so skipping the "Level" entry is visible: Level stays 4 instead of
  // becoming 0.
  settings.SetLevel(4);
  const Bytes value = Cat({{0x01},
                           {0x01, 0x07}, Str("Unknown"), kExtendedZero, {0x00},
                           {0x01, 0x07}, Str("Level"), kExtendedZero, {0x00},    // not a real property
                           {0x01, 0x07}, Str("Enabled"), {0x03, 0x2C, 0x01}, {0x00},  // nor this one
                           {0x01, 0x07}, Str("cat"), {0x03, 0x2C, 0x01}, {0x00},  // a real from an Int16
                           {0x00}});
  ReadFloatsInto(settings, value);
  EXPECT_EQ(settings.FLevel, 4);
  EXPECT_FALSE(settings.GetEnabled());
  // The test expects 300 from an integer-valued entry given to a real property.
  EXPECT_EQ(settings.FCat, 300);
}

TEST_F(ComponentFoundation, FloatsTagsOutOfPlaceFail) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  // Each value is malformed at a different point in the list structure.
  const Bytes cases[] = {
      {0x02, 0x00},                                              // no list
      Cat({{0x01, 0x01, 0x07}, Str("Cat"), kExtendedZero, {0x02, 0x00}}),  // no end of the pair
      Cat({{0x01, 0x01}, Str("Cat")}),                           // a name without its tag
      {0x01, 0x06, 0x00},                                        // something other than a pair
  };
  // A fresh stream and reader for each case, so one failure leaves no read position behind for the
  // next.
  for (const Bytes& c : cases) {
    TMemoryStream s(Cat({Str("_Floats"), c}));
    TReader r(s);
    try {
      r.ReadProperty(&w->FSettings);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      // rfind with position 0 only checks that the message starts with "Invalid property value".
      // Any detail after that prefix is allowed.
      EXPECT_EQ(e.Message().rfind("Invalid property value", 0), 0u) << e.Message();
    }
  }
}

// ---------------------------------------------------------------------------
// Assign

TEST_F(ComponentFoundation, AssignCopiesPublishedPropertiesButTheName) {
  std::unique_ptr<TTestWidget> a(CreateComponent<TTestWidget>(nullptr));
  std::unique_ptr<TTestWidget> b(CreateComponent<TTestWidget>(nullptr));
  a->SetName("A");
  b->SetName("B");
  a->SetGain(2.5);
  a->SetCount(9);
  a->FSettings.SetCategory(0);
  a->FSettings.SetEnabled(true);
  int pings = 0;
  a->SetOnPing(TNotifyEvent([&](TObject*) { ++pings; }));
  // Copies every published property except Name, including the nested settings and the event
  // handler.
  b->Assign(a.get());
  EXPECT_EQ(b->GetName(), "B");
  EXPECT_EQ(b->FGain, 2.5);
  EXPECT_EQ(b->FCount, 9);
  EXPECT_EQ(b->FSettings.FCategory, 0) << "the settings object copied itself";
  EXPECT_TRUE(b->FSettings.GetEnabled());
  ASSERT_TRUE(b->FOnPing);
  // Calling the copied handler runs the lambda set on `a`, which captured `pings` by reference.
  b->FOnPing(b.get());
  EXPECT_EQ(pings, 1);
}

TEST_F(ComponentFoundation, AssignFromAClassLackingAPropertyFailsToTheCaller) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  std::unique_ptr<TOtherWidget> other(CreateComponent<TOtherWidget>(nullptr));
  other->SetGain(4);
  // TOtherWidget has no Count property, so the property-by-property copy throws to the caller.
  EXPECT_THROW(w->Assign(other.get()), EPropertyError);
  // The write section was released: another thread can set a property.
  std::thread t([&] { w->SetGain(7); });
  t.join();
  EXPECT_EQ(w->FGain, 7);
}

TEST_F(ComponentFoundation, AssignFromAnotherFamilyFallsBack) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  TCollection plain(nullptr, nullptr);
  // A source from an unrelated family raises EConvertError. The same happens when a settings
  // object is given a widget.
  EXPECT_THROW(w->Assign(&plain), EConvertError);
  EXPECT_THROW(w->FSettings.Assign(w.get()), EConvertError);
}

// ---------------------------------------------------------------------------
// Collection items

class TTestEntry : public TCmCollectionItem {
 public:
  using TCmCollectionItem::TCmCollectionItem;
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TTestEntry>("TTestEntry", &TCmCollectionItem::StaticClass())
                                       .Float("Weight", &TTestEntry::FWeight, &TTestEntry::SetWeight)
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  void SetWeight(double AValue) { FLock->Setter(FWeight, AValue, {}); }
  void PropertiesChanged() override { ++Changes; }
  double FWeight = 0;
  int Changes = 0;
};

// Items take the lock passed to the TCmCollection, so they share the widget's lock Instance. Each
// item is still notified only for its own changes.
TEST_F(ComponentFoundation, CollectionItemsShareTheCollectionsLock) {
  std::unique_ptr<TTestWidget> w(CreateComponent<TTestWidget>(nullptr));
  TCmCollection entries(w.get(), w->GetLock(), [](TCollection* c) { return new TTestEntry(c); });
  auto* e1 = static_cast<TTestEntry*>(entries.Add());
  auto* e2 = static_cast<TTestEntry*>(entries.Add());
  EXPECT_EQ(e1->GetLock()->Instance(), w->GetLock()->Instance());
  e1->SetWeight(3);
  EXPECT_EQ(e1->Changes, 1);
  EXPECT_EQ(e2->Changes, 0);
  e2->Assign(e1);
  EXPECT_EQ(e2->FWeight, 3);
  EXPECT_EQ(entries.Count(), 2);
  TCollection plain(nullptr, [](TCollection* c) { return new TTestEntry(c); });
  // A plain collection offers no lock, so adding a lock-needing item throws. The count check shows
  // the refused item did not stay in the collection.
  EXPECT_THROW(plain.Add(), ECmError);
  EXPECT_EQ(plain.Count(), 0) << "the refused item left the collection";
}

// Deleting the item sets the pointer registered through CurrentEditorPtr to null, and the item
// leaves its collection.
TEST_F(ComponentFoundation, FreedItemClearsTheEditorsReference) {
  TCollection plain(nullptr, nullptr);
  TCollectionItem* shown = nullptr;
  auto* item = new TFlExtCollectionItem(&plain);
  shown = item;
  item->CurrentEditorPtr = &shown;
  delete item;
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(plain.Count(), 0);
}

}  // namespace
