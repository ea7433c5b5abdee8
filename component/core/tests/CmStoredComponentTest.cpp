// Stored components: the record form, the ordinary storing (defaults, zero
// reals, sub-objects, collections, references, events, defined properties),
// the reader creating owned components by class name, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "component/core/CmFiler.h"
#include "component/core/tests/StreamBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The enum is stored by its value names, and the options are a set of the flag bits 1, 2 and 4.
enum class TTestMode { tmOne, tmTwo, tmThree };
enum TTestOption : uint32_t { toBold = 1, toItalic = 2, toUnderline = 4 };

// Built on the first call and kept in a function-local static, so every property that uses it sees
// the same type info.
const TTypeInfo& TestModeType() {
  static const TTypeInfo& t = MakeEnumTypeInfo("TTestMode", {"tmOne", "tmTwo", "tmThree"});
  return t;
}
const TTypeInfo& TestOptionsType() {
  static const TTypeInfo& t = MakeSetTypeInfo("TTestOptions", MakeEnumTypeInfo("TTestOption", {"toBold", "toItalic", "toUnderline"}));
  return t;
}

// A sub-object stored with dotted names.
class TTestFont : public TPersistent {
 public:
  // Height has a declared default of 11, the same as FHeight, so a font left at 11 writes no
  // Height; Name and Size have no declared default.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TTestFont>("TTestFont", &TPersistent::StaticClass())
                                       .Integer("Height", &TTestFont::GetHeight, &TTestFont::SetHeight)
                                       .Default(11)
                                       .String("Name", &TTestFont::GetName, &TTestFont::SetName)
                                       .Float("Size", &TTestFont::GetSize, &TTestFont::SetSize)
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t AValue) { FHeight = AValue; }
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& AValue) { FName = AValue; }
  double GetSize() const { return FSize; }
  void SetSize(double AValue) { FSize = AValue; }

 private:
  int32_t FHeight = 11;
  std::string FName;
  double FSize = 0;
};

// The item class of TTestThing's collection; only Value and Caption are published.
class TTestItem : public TCollectionItem {
 public:
  explicit TTestItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TTestItem>("TTestItem", &TCollectionItem::StaticClass())
                                       .Integer("Value", &TTestItem::GetValue, &TTestItem::SetValue)
                                       .String("Caption", &TTestItem::GetCaption, &TTestItem::SetCaption)
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t AValue) { FValue = AValue; }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& AValue) { FCaption = AValue; }

 private:
  int32_t FValue = 0;
  std::string FCaption;
};

// A component with a property of every kind and two defined properties.
class TTestThing : public TComponent {
 public:
  // The collection gets a factory that makes a TTestItem for each item added or read.
  explicit TTestThing(TComponent* AOwner)
      : TComponent(AOwner), FItems(this, [](TCollection* c) -> TCollectionItem* { return new TTestItem(c); }) {
    ++Live();
  }
  ~TTestThing() override { --Live(); }
  // The things that exist, to see that a failed read frees what it made.
  static int& Live() {
    static int live = 0;
    return live;
  }
  // The name of the thing whose Loaded raises ("" for none).
  static std::string& FailLoadedOf() {
    static std::string name;
    return name;
  }

  // One property of each kind, most with default 0. Ratio, Weight, When and Price have no declared
  // default. Font and Items are sub-objects with no setter, Buddy is a component reference, OnPing
  // is an event, and Hidden is never stored.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TTestThing>("TTestThing", &TComponent::StaticClass())
            .Integer("Count", &TTestThing::FCount, &TTestThing::SetCount)
            .Default(0)
            .Integer("Small", &TTestThing::FSmall, &TTestThing::SetSmall, TypeInfoSmallInt())
            .Default(0)
            .Integer("Card", &TTestThing::FCard, &TTestThing::SetCard, TypeInfoCardinal())
            .Default(0)
            .Int64("Big", &TTestThing::FBig, &TTestThing::SetBig)
            .Default(0)
            .Boolean("Flag", &TTestThing::FFlag, &TTestThing::SetFlag)
            .Default(0)
            .Enumeration("Mode", TestModeType(), &TTestThing::FMode, &TTestThing::SetMode)
            .Default(0)
            .Set("Options", TestOptionsType(), &TTestThing::FOptions, &TTestThing::SetOptions)
            .Default(0)
            .Float("Ratio", &TTestThing::FRatio, &TTestThing::SetRatio)
            .Float("Weight", &TTestThing::FWeight, &TTestThing::SetWeight, TypeInfoSingle())
            .Float("When", &TTestThing::FWhen, &TTestThing::SetWhen, TypeInfoDateTime())
            .Float("Price", &TTestThing::FPrice, &TTestThing::SetPrice, TypeInfoCurrency())
            .String("Caption", &TTestThing::FCaption, &TTestThing::SetCaption)
            .Class("Font", TTestFont::StaticClass(), &TTestThing::GetFont, nullptr)
            .Class("Items", TCollection::StaticClass(), &TTestThing::GetItems, nullptr)
            .Class("Buddy", TComponent::StaticClass(), &TTestThing::FBuddy, &TTestThing::SetBuddy)
            .Event("OnPing", &TTestThing::FOnPing, &TTestThing::SetOnPing)
            .Integer("Hidden", &TTestThing::FHidden, &TTestThing::SetHidden)
            .Stored(false)
            .Creates()
            .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // Remembers whether Count was ever set while loading was in effect; the round-trip test checks
  // this.
  void SetCount(int32_t AValue) {
    FCount = AValue;
    FLoadingSeen = FLoadingSeen || IsLoadingInChain();
  }
  void SetSmall(int16_t AValue) { FSmall = AValue; }
  void SetCard(uint32_t AValue) { FCard = AValue; }
  void SetBig(int64_t AValue) { FBig = AValue; }
  void SetFlag(bool AValue) { FFlag = AValue; }
  void SetMode(TTestMode AValue) { FMode = AValue; }
  void SetOptions(uint32_t AValue) { FOptions = AValue; }
  void SetRatio(double AValue) { FRatio = AValue; }
  void SetWeight(float AValue) { FWeight = AValue; }
  void SetWhen(double AValue) { FWhen = AValue; }
  void SetPrice(double AValue) { FPrice = AValue; }
  void SetCaption(const std::string& AValue) { FCaption = AValue; }
  TTestFont* GetFont() { return &FFont; }
  TCollection* GetItems() { return &FItems; }
  void SetBuddy(TComponent* AValue) { FBuddy = AValue; }
  void SetOnPing(const TNotifyEvent& AValue) { FOnPing = AValue; }
  void SetHidden(int32_t AValue) { FHidden = AValue; }

  // Appends the name to LoadedOrder and then raises for the thing named by FailLoadedOf, so tests
  // can see how a failing Loaded is undone.
  void Loaded() override {
    TComponent::Loaded();
    LoadedOrder().push_back(GetName());
    if (!FailLoadedOf().empty() && GetName() == FailLoadedOf())
      throw EComponentError("the layout has no partner for " + GetName());
  }
  static std::vector<std::string>& LoadedOrder() {
    static std::vector<std::string> order;
    return order;
  }

  int32_t FCount = 0;
  int16_t FSmall = 0;
  uint32_t FCard = 0;
  int64_t FBig = 0;
  bool FFlag = false;
  TTestMode FMode = TTestMode::tmOne;
  uint32_t FOptions = 0;
  double FRatio = 0;
  float FWeight = 0;
  double FWhen = 0;
  double FPrice = 0;
  std::string FCaption;
  TTestFont FFont;
  TCollection FItems;
  TComponent* FBuddy = nullptr;
  TNotifyEvent FOnPing;
  int32_t FHidden = 0;
  bool FLoadingSeen = false;
  std::vector<int32_t> FNumbers;  // defined property "Numbers"
  Bytes FBlob;                    // defined binary property "Blob"

 protected:
  // The last argument tells the filer whether there is anything to write, so empty Numbers or Blob
  // are left out; reading clears FNumbers first, so a thing that is read into does not keep its
  // old numbers.
  void DefineProperties(TFiler* AFiler) override {
    TComponent::DefineProperties(AFiler);
    AFiler->DefineProperty(
        "Numbers",
        [this](TReader& r) {
          FNumbers.clear();
          r.ReadListBegin();
          while (!r.EndOfList()) FNumbers.push_back(r.ReadInteger());
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          w.WriteListBegin();
          for (int32_t n : FNumbers) w.WriteInteger(n);
          w.WriteListEnd();
        },
        !FNumbers.empty());
    // The reader sizes FBlob by the whole stream it is given, taking that stream to hold only the
    // blob's bytes.
    AFiler->DefineBinaryProperty(
        "Blob",
        [this](TStream& s) {
          FBlob.resize(static_cast<size_t>(s.GetSize()));
          s.ReadBuffer(FBlob.data(), static_cast<int64_t>(FBlob.size()));
        },
        [this](TStream& s) { s.WriteBuffer(FBlob.data(), static_cast<int64_t>(FBlob.size())); }, !FBlob.empty());
  }
};

// The root: owns the things and publishes the handler they bind to.
class TTestForm : public TComponent {
 public:
  explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {}
  // HandlePing is published by name, so an OnPing stored as "HandlePing" can be bound again on
  // whatever root is read.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = TClassBuilder<TTestForm>("TTestForm", &TComponent::StaticClass())
                                       .String("Title", &TTestForm::FTitle, &TTestForm::SetTitle)
                                       .Method<TNotifyEvent>("HandlePing", &TTestForm::HandlePing)
                                       .Creates()
                                       .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  void SetTitle(const std::string& AValue) { FTitle = AValue; }
  void HandlePing(TObject* ASender) { Pinged.push_back(ASender); }

  std::string FTitle;
  std::vector<TObject*> Pinged;
};

// Registers both classes so the reader can create them by class name, and clears the static load
// order and failure name that all tests share.
class StoredComponent : public testing::Test {
 protected:
  void SetUp() override {
    RegisterClass(TTestForm::StaticClass());
    RegisterClass(TTestThing::StaticClass());
    TTestThing::LoadedOrder().clear();
    TTestThing::FailLoadedOf().clear();
  }
  void TearDown() override { TTestThing::FailLoadedOf().clear(); }

  // A form with two things, the second owning a third, every kind of
  // property set away from its default.
  static TTestForm* MakeForm() {
    // The form owns ThingA and ThingB, ThingB owns ThingC, and the caller owns the form.
    auto* form = CreateComponent<TTestForm>(nullptr);
    form->SetName("Form1");
    form->SetTitle("Caf\xC3\xA9 demo");
    auto* a = CreateComponent<TTestThing>(form);
    a->SetName("ThingA");
    auto* b = CreateComponent<TTestThing>(form);
    b->SetName("ThingB");
    auto* c = CreateComponent<TTestThing>(b);
    c->SetName("ThingC");
    // -129 is just below the int8 range, -300 is beyond it for the int16 Small, 4000000000 is
    // above int32, and 2^40 is above 32 bits.
    a->FCount = -129;
    a->FSmall = -300;
    a->FCard = 4000000000u;
    a->FBig = int64_t(1) << 40;
    a->FFlag = true;
    a->FMode = TTestMode::tmThree;
    a->FOptions = toBold | toUnderline;
    a->FRatio = 0.1;
    a->FWeight = 2.5f;
    a->FWhen = 45000.25;
    a->FPrice = 12.3456;
    // 300 characters, more than one byte can count.
    a->FCaption = std::string(300, 'q');
    a->FFont.SetHeight(-13);
    a->FFont.SetName("Tahoma");
    a->FFont.SetSize(8.25);
    auto* i0 = static_cast<TTestItem*>(a->FItems.Add());
    i0->SetValue(5);
    i0->SetCaption("first");
    static_cast<TTestItem*>(a->FItems.Add())->SetValue(-7);
    a->FBuddy = c;  // a component read after this one
    // FindMethod finds the published HandlePing, and Bind gives a std::any that here holds a
    // TNotifyEvent tied to the form; an empty result leaves OnPing unset.
    a->FOnPing = form->ClassType().FindMethod("HandlePing")->Bind(form).has_value()
                     ? std::any_cast<TNotifyEvent>(form->ClassType().FindMethod("HandlePing")->Bind(form))
                     : TNotifyEvent();
    // Set here but never stored, so the copy must read it back as 0.
    a->FHidden = 99;
    a->FNumbers = {1, 300, -70000};
    a->FBlob = {0xDE, 0xAD};
    // A design position of 96, 40, read back through GetDesignLeft and GetDesignTop.
    a->SetDesignInfo(96, 40);
    // ThingB differs from the defaults only in Count and ThingC only in Ratio, which the storing
    // test relies on.
    b->FCount = 3;
    c->FRatio = -2;
    return form;
  }

  // Stores the whole component record, owned components included, and returns its bytes.
  static Bytes Store(TComponent* AComponent) {
    TMemoryStream s;
    WriteComponentToStream(s, AComponent);
    return s.Data();
  }
};

bool Contains(const Bytes& AHay, const std::string& ANeedle) {
  return std::search(AHay.begin(), AHay.end(), ANeedle.begin(), ANeedle.end()) != AHay.end();
}

// The expected bytes are the signature "TPF0", 10 and "TTestThing", 2 and "T1", then the two zero
// ends.
TEST_F(StoredComponent, RecordFormOfAnEmptyComponent) {
  std::unique_ptr<TTestThing> thing(CreateComponent<TTestThing>(nullptr));
  thing->SetName("T1");
  Bytes want = {'T', 'P', 'F', '0', 10};
  for (char ch : std::string("TTestThing")) want.push_back(uint8_t(ch));
  want.push_back(2);
  want.push_back('T');
  want.push_back('1');
  want.push_back(0);  // no properties: every one is at its default, zero or empty
  want.push_back(0);  // no owned components
  EXPECT_EQ(Store(thing.get()), want);
}

TEST_F(StoredComponent, OrdinaryStoringSkipsDefaultsZeroRealsAndUnstored) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  EXPECT_FALSE(Contains(stored, "Hidden")) << "a property declared as never stored";
  // The length byte 4 before "Name" makes this look for a stored property called Name, not for the
  // letters inside longer names.
  EXPECT_FALSE(Contains(stored, "\x04Name")) << "the name travels as the record's component name";
  // 11 and 9 are the lengths of "Font.Height" and "Font.Size"; ThingA's font differs from its
  // defaults in both.
  EXPECT_TRUE(Contains(stored, "\x0B" "Font.Height"));
  EXPECT_TRUE(Contains(stored, "\x09" "Font.Size"));
  // ThingB has Count 3 only; its Ratio 0 is not stored, ThingC's -2 is.
  auto* b = static_cast<TTestThing*>(form->FindComponent("ThingB"));
  b->FFont.SetHeight(11);
  // Writes ThingB's properties alone, with the form set as the root.
  const Bytes bOnly = [&] {
    TMemoryStream s;
    TWriter w(s);
    w.SetRoot(form.get());
    w.WriteProperties(b);
    return s.Data();
  }();
  // The length 5, "Count" and the value bytes for 3; nothing follows, so every other property of
  // ThingB was left out.
  EXPECT_EQ(bOnly, (Bytes{5, 'C', 'o', 'u', 'n', 't', 0x02, 0x03}));
}

TEST_F(StoredComponent, EverythingReadsBackIntoANewTree) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  TMemoryStream in(stored);
  // With no root given, the read creates a new root, which the test then owns.
  std::unique_ptr<TComponent> readRoot(ReadComponentFromStream(in));
  auto* copy = dynamic_cast<TTestForm*>(readRoot.get());
  ASSERT_NE(copy, nullptr);
  // The read must consume exactly the stored bytes.
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(copy->GetName(), "Form1");
  EXPECT_EQ(copy->FTitle, "Caf\xC3\xA9 demo");
  ASSERT_EQ(copy->ComponentCount(), 2);
  auto* a = dynamic_cast<TTestThing*>(copy->FindComponent("ThingA"));
  auto* b = dynamic_cast<TTestThing*>(copy->FindComponent("ThingB"));
  ASSERT_TRUE(a && b);
  auto* c = dynamic_cast<TTestThing*>(b->FindComponent("ThingC"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->FCount, -129);
  EXPECT_EQ(a->FSmall, -300);
  EXPECT_EQ(a->FCard, 4000000000u);
  EXPECT_EQ(a->FBig, int64_t(1) << 40);
  EXPECT_TRUE(a->FFlag);
  EXPECT_EQ(a->FMode, TTestMode::tmThree);
  EXPECT_EQ(a->FOptions, uint32_t(toBold | toUnderline));
  EXPECT_EQ(a->FRatio, 0.1);
  EXPECT_EQ(a->FWeight, 2.5f);
  EXPECT_EQ(a->FWhen, 45000.25);
  // Price goes through Currency type info and is compared to within a few units in the last place,
  // not exactly.
  EXPECT_DOUBLE_EQ(a->FPrice, 12.3456);
  EXPECT_EQ(a->FCaption, std::string(300, 'q'));
  EXPECT_EQ(a->FFont.GetHeight(), -13);
  EXPECT_EQ(a->FFont.GetName(), "Tahoma");
  EXPECT_EQ(a->FFont.GetSize(), 8.25);
  ASSERT_EQ(a->FItems.Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(a->FItems.Items(0))->GetValue(), 5);
  EXPECT_EQ(static_cast<TTestItem*>(a->FItems.Items(0))->GetCaption(), "first");
  EXPECT_EQ(static_cast<TTestItem*>(a->FItems.Items(1))->GetValue(), -7);
  EXPECT_EQ(a->FBuddy, c) << "a reference to a component stored later is linked at the end";
  ASSERT_TRUE(a->FOnPing);
  a->FOnPing(a);
  ASSERT_EQ(copy->Pinged.size(), 1u) << "the event is bound to the new root's published method";
  EXPECT_EQ(copy->Pinged[0], a);
  // Hidden was never stored, so the copy keeps its initial 0.
  EXPECT_EQ(a->FHidden, 0);
  EXPECT_EQ(a->FNumbers, (std::vector<int32_t>{1, 300, -70000}));
  EXPECT_EQ(a->FBlob, (Bytes{0xDE, 0xAD}));
  EXPECT_EQ(a->GetDesignLeft(), 96);
  EXPECT_EQ(a->GetDesignTop(), 40);
  EXPECT_EQ(b->FCount, 3);
  EXPECT_EQ(c->FRatio, -2);
  // Loading: properties are set while the component is loading, Loaded
  // runs once everything is read, in the order read, and ends loading.
  EXPECT_TRUE(a->FLoadingSeen);
  EXPECT_EQ(TTestThing::LoadedOrder(), (std::vector<std::string>{"ThingA", "ThingB", "ThingC"}));
  EXPECT_FALSE(a->HasState(TComponentStateFlag::csLoading));
  EXPECT_FALSE(copy->HasState(TComponentStateFlag::csLoading));
  // And the copy stores to the same bytes.
  EXPECT_EQ(Store(copy), stored);
}

// ThingA already exists in the target, so it is reused and filled; only ThingB, with ThingC under
// it, is created, which leaves the form with two owned components.
TEST_F(StoredComponent, ReadingIntoAnExistingRootReusesOwnedComponentsByName) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  std::unique_ptr<TTestForm> target(CreateComponent<TTestForm>(nullptr));
  auto* existing = CreateComponent<TTestThing>(target.get());
  existing->SetName("ThingA");
  TMemoryStream in(stored);
  // When a root is given, the read returns that same root.
  EXPECT_EQ(ReadComponentFromStream(in, target.get()), target.get());
  EXPECT_EQ(target->FindComponent("ThingA"), existing);
  EXPECT_EQ(existing->FCount, -129);
  EXPECT_EQ(target->ComponentCount(), 2);
}

TEST_F(StoredComponent, RecordPrefixesAreReadOver) {
  // Flags byte F2 carries a child position, F1 none.
  auto str = [](const std::string& AText) {
    // Sized first and then filled: GCC 12 at -O3 mistakes growing a one-byte
    // vector by insert for a copy out of bounds.
    Bytes b(AText.size() + 1);
    b[0] = uint8_t(AText.size());
    std::copy(AText.begin(), AText.end(), b.begin() + 1);
    return b;
  };
  // The 0x00 after "Form1" ends its empty property list, and the bytes 0x02 0x00 after F2 are the
  // child position. The three zeros at the end close T1's properties, T1's owned components and
  // Form1's owned components.
  Bytes layout{'T', 'P', 'F', '0', 0xF1};
  for (const Bytes& part : {str("TTestForm"), str("Form1"), Bytes{0x00}, Bytes{0xF2, 0x02, 0x00}, str("TTestThing"),
                            str("T1"), str("Count"), Bytes{0x02, 0x05, 0x00, 0x00, 0x00}})
    layout.insert(layout.end(), part.begin(), part.end());
  TMemoryStream in(layout);
  std::unique_ptr<TComponent> root(ReadComponentFromStream(in));
  auto* t1 = dynamic_cast<TTestThing*>(root->FindComponent("T1"));
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->FCount, 5);
  EXPECT_EQ(in.Remaining(), 0);
}

TEST_F(StoredComponent, DottedNamesReachOnlyOwnedSubObjects) {
  std::unique_ptr<TTestForm> form(MakeForm());
  auto* a = static_cast<TTestThing*>(form->FindComponent("ThingA"));
  auto* c = static_cast<TTestThing*>(form->FindComponent("ThingB")->FindComponent("ThingC"));
  // Feeds ReadProperty a stream with a single property: the length-prefixed name, 0x02 and one
  // value byte, the same shape as the stored Count of 3 above.
  auto readOne = [&](const std::string& AName, uint8_t AValue) {
    Bytes b{uint8_t(AName.size())};
    b.insert(b.end(), AName.begin(), AName.end());
    b.push_back(0x02);
    b.push_back(AValue);
    TMemoryStream s(b);
    TReader r(s);
    r.SetRoot(form.get());
    r.ReadProperty(a);
  };
  readOne("Font.Height", 7);
  EXPECT_EQ(a->FFont.GetHeight(), 7);
  EXPECT_THROW(readOne("Buddy.Count", 5), EReadError) << "Buddy refers to another component";
  // The failed read must not have reached ThingC through the reference.
  EXPECT_EQ(c->FCount, 0);
  EXPECT_THROW(readOne("Caption.Count", 5), EReadError) << "a text has no properties";
}

// Damage returns a damaged copy of a freshly stored layout.
struct TBadLayoutCase {
  const char* Name;
  std::function<Bytes(const Bytes&)> Damage;
  // The text the reader's error message must begin with.
  const char* LeadingText;
};

// Lets gtest print a case by its name.
void PrintTo(const TBadLayoutCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Overwrites the first occurrence of AFrom in place, so the stream's length and every length
// prefix stay unchanged when ATo is as long as AFrom, as in each use here.
Bytes Replace(Bytes AData, const std::string& AFrom, const std::string& ATo) {
  auto it = std::search(AData.begin(), AData.end(), AFrom.begin(), AFrom.end());
  // A pattern that is not found counts as its own failure, and the data comes back unchanged.
  if (it == AData.end()) {
    ADD_FAILURE() << "the layout holds no \"" << AFrom << "\"";
    return AData;
  }
  std::copy(ATo.begin(), ATo.end(), it);
  return AData;
}

class StoredComponentRejects : public StoredComponent, public testing::WithParamInterface<TBadLayoutCase> {};

TEST_P(StoredComponentRejects, WithTheReadersErrorAndFreesWhatItMade) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = GetParam().Damage(Store(form.get()));
  TMemoryStream in(stored);
  // LiveInstances is compared before and after the read: every object the failed read made must be
  // freed again.
  const int64_t live = TInterfacedObject::LiveInstances();
  try {
    std::unique_ptr<TComponent> root(ReadComponentFromStream(in));
    FAIL() << "accepted";
  } catch (const EReadError& e) {
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with LeadingText.
    EXPECT_EQ(e.Message().rfind(GetParam().LeadingText, 0), 0u) << e.Message();
  }
  EXPECT_EQ(TInterfacedObject::LiveInstances(), live);
}

// Each case damages one thing, either by a same-length replacement or by one extra byte; "Thing-"
// puts a bad character in the name, and "ThingA" in place of ThingB gives two owned components the
// same name.
INSTANTIATE_TEST_SUITE_P(
    Damaged, StoredComponentRejects,
    testing::Values(
        TBadLayoutCase{"UnknownProperty", [](const Bytes& b) { return Replace(b, "\x05" "Count", "\x05" "Cound"); },
                       "Invalid property value"},
        TBadLayoutCase{"UnregisteredClass", [](const Bytes& b) { return Replace(b, "TTestThing", "TTestThong"); },
                       "Invalid stream format"},
        TBadLayoutCase{"UnknownEnumValue", [](const Bytes& b) { return Replace(b, "tmThree", "tmThrea"); },
                       "Invalid property value"},
        TBadLayoutCase{"UnknownHandler", [](const Bytes& b) { return Replace(b, "HandlePing", "HandlePong"); },
                       "Invalid property value"},
        TBadLayoutCase{"UnknownReference", [](const Bytes& b) { return Replace(b, "ThingB.ThingC", "ThingB.ThingX"); },
                       "Invalid property value"},
        TBadLayoutCase{"InvalidComponentName", [](const Bytes& b) { return Replace(b, "\x06ThingB", "\x06Thing-"); },
                       "Invalid property value"},
        TBadLayoutCase{"DuplicateComponentName", [](const Bytes& b) { return Replace(b, "\x06ThingB", "\x06ThingA"); },
                       "Invalid property value"},
        TBadLayoutCase{"WrongSignature", [](const Bytes& b) { return Replace(b, "TPF0", "TPF9"); },
                       "Invalid stream format"},
        TBadLayoutCase{"ByteAfterTheEnd", [](const Bytes& b) { return Cat({b, {0x00}}); }, "Invalid stream format"}),
    [](const testing::TestParamInfo<TBadLayoutCase>& AInfo) { return std::string(AInfo.param.Name); });

// The error must name the count of trailing bytes and the offset where they begin, which is the
// stored size.
TEST_F(StoredComponent, BytesAfterTheLayoutAreNamedByTheirOffset) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  TMemoryStream in(Cat({stored, {0x54, 0x50, 0x46}}));
  try {
    std::unique_ptr<TComponent> root(ReadComponentFromStream(in));
    FAIL() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(Format("3 bytes after the end of TTestForm, at offset %zu", stored.size())),
              std::string::npos)
        << e.Message();
  }
  // The reader on its own may stop behind the record: a stream can hold more.
  TMemoryStream two(Cat({stored, stored}));
  // ReadRootComponent by itself does not look for trailing bytes and leaves the position at the
  // end of the first record.
  TReader reader(two);
  std::unique_ptr<TComponent> first(reader.ReadRootComponent());
  EXPECT_EQ(two.GetPosition(), static_cast<int64_t>(stored.size()));
}

// A read that fails, on bad data, on a reference that leads nowhere or in a
// Loaded, frees every component it made (a new root too) and leaves the
// components it read into unflagged; a root read into keeps only the
// components it had.
struct TFailedReadCase {
  const char* Name;
  std::function<Bytes(const Bytes&)> Damage;
  // The name of the thing whose Loaded raises, or empty for none.
  const char* FailLoadedOf;
  bool IntoExistingRoot;
};

void PrintTo(const TFailedReadCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class StoredComponentFailedRead : public StoredComponent, public testing::WithParamInterface<TFailedReadCase> {};

// True while either the loading or the reading state is still set.
bool Flagged(TComponent* AComponent) {
  return AComponent->HasState(TComponentStateFlag::csLoading) || AComponent->HasState(TComponentStateFlag::csReading);
}

TEST_P(StoredComponentFailedRead, FreesWhatItMadeAndUnflagsTheRest) {
  const TFailedReadCase& c = GetParam();
  Bytes stored;
  {
    // The form is destroyed before the read, so Live counts only the things the read itself makes.
    std::unique_ptr<TTestForm> form(MakeForm());
    stored = c.Damage(Store(form.get()));
  }
  ASSERT_EQ(TTestThing::Live(), 0);
  TTestThing::FailLoadedOf() = c.FailLoadedOf;
  std::unique_ptr<TTestForm> target;
  TTestThing* existing = nullptr;
  if (c.IntoExistingRoot) {
    target.reset(CreateComponent<TTestForm>(nullptr));
    target->SetName("Form1");
    existing = CreateComponent<TTestThing>(target.get());
    existing->SetName("ThingA");  // read into, not made
  }
  TMemoryStream in(stored);
  // A null target makes the read build a new root.
  EXPECT_THROW(ReadComponentFromStream(in, target.get()), Exception);
  if (c.IntoExistingRoot) {
    EXPECT_EQ(TTestThing::Live(), 1) << "the things the read made are freed";
    ASSERT_EQ(target->ComponentCount(), 1);
    EXPECT_EQ(target->Components(0), existing);
    EXPECT_FALSE(Flagged(target.get()));
    EXPECT_FALSE(Flagged(existing));
  } else {
    EXPECT_EQ(TTestThing::Live(), 0) << "the new root and everything it owns are freed";
  }
}

// Loaded fails on the first or the last thing read, into a new or an existing root; the other
// cases fail on a reference that leads nowhere, a bad enum value or a trailing byte.
INSTANTIATE_TEST_SUITE_P(
    Failures, StoredComponentFailedRead,
    testing::Values(
        TFailedReadCase{"FirstLoadedRaises", [](const Bytes& b) { return b; }, "ThingA", false},
        TFailedReadCase{"LastLoadedRaises", [](const Bytes& b) { return b; }, "ThingC", false},
        TFailedReadCase{"LoadedRaisesInAnExistingRoot", [](const Bytes& b) { return b; }, "ThingC", true},
        TFailedReadCase{"DanglingReferenceInAnExistingRoot",
                        [](const Bytes& b) { return Replace(b, "ThingB.ThingC", "ThingB.ThingX"); }, "", true},
        TFailedReadCase{"BadDataInAnExistingRoot", [](const Bytes& b) { return Replace(b, "tmThree", "tmThrea"); }, "",
                        true},
        TFailedReadCase{"BytesAfterTheEndInAnExistingRoot", [](const Bytes& b) { return Cat({b, {0x00}}); }, "",
                        true}),
    [](const testing::TestParamInfo<TFailedReadCase>& AInfo) { return std::string(AInfo.param.Name); });

// Every cut of a stored layout fails with the reader's error; run under
// AddressSanitizer this also shows that nothing is read past the end.
TEST_F(StoredComponent, EveryTruncationFailsWithTheReadersError) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  // Every proper prefix, from the empty stream up to one byte short, must fail.
  for (size_t n = 0; n < stored.size(); ++n) {
    TMemoryStream in(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n)));
    // Exact-size storage, so that ASan sees any read beyond it.
    in.Data().shrink_to_fit();
    // The unique_ptr frees a root if a cut stream were ever read without error.
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentFromStream(in)), EReadError) << "cut at " << n;
  }
}

// Every byte replaced by a few telling values: the reader either reads a
// layout or fails with the reader's error; it never crashes or hangs.
TEST_F(StoredComponent, CorruptedBytesNeverCrashTheReader) {
  std::unique_ptr<TTestForm> form(MakeForm());
  const Bytes stored = Store(form.get());
  int failures = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x0E), uint8_t(0xFF), uint8_t(stored[i] ^ 0x80)}) {
      // A value equal to the original byte would leave the layout intact, so it is skipped.
      if (v == stored[i]) continue;
      Bytes damaged = stored;
      damaged[i] = v;
      TMemoryStream in(damaged);
      in.Data().shrink_to_fit();
      try {
        // A successful read is allowed, and its root is freed at once.
        std::unique_ptr<TComponent> root(ReadComponentFromStream(in));
      } catch (const EReadError&) {
        ++failures;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "byte " << i << " = " << int(v) << ": not the reader's error: " << e.what();
      }
    }
  }
  // At least one of the damaged streams must be caught by the reader.
  EXPECT_GT(failures, 0);
}

}  // namespace
