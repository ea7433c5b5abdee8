// The network as a component: its stored layout (the limits, the background
// settings in "Background._Floats", OnResult bound by name) read back equal,
// Assign of one network to another, and the locks it shares with its
// background settings and neurons.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "classifiers/NrRadialBasisFunctionNetwork.h"
#include "component/core/tests/StreamBytes.h"
#include "pins/tests/LockTestSupport.h"

namespace {


// The window of the stored layout, as far as the network needs it: it owns
// the network and publishes the result handler.
class TLayoutForm : public TComponent {
 public:
  explicit TLayoutForm(TComponent* AOwner) : TComponent(AOwner) {}
  // The handler is registered by name so that a stored OnResult, which holds only that name, can
  // be bound again to the window that reads it.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TLayoutForm>("TLayoutForm", &TComponent::StaticClass())
            .Method<TNrRadialBasisFunctionResultEvent>("NrRadialBasisFunctionNetwork1Result",
                                                       &TLayoutForm::NrRadialBasisFunctionNetwork1Result)
            .Creates()
            .Build();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
  // Each call records its sender and result count, which lets a test tell which window's handler
  // ran and how often.
  void NrRadialBasisFunctionNetwork1Result(TObject* ASender, const Ref<IBfRealBuffer>&,
                                           TNrRadialBasisFunctionResult* AResult) {
    Senders.push_back(ASender);
    Counts.push_back(AResult->Count());
  }
  std::vector<TObject*> Senders;
  std::vector<int32_t> Counts;
};


// Binds the handler through the class registry, as a reader does, rather than through a lambda.
// That way the stored OnResult names this method. any_cast throws if the bound event has another
// type.
TNrRadialBasisFunctionResultEvent Handler(TLayoutForm& AForm) {
  return std::any_cast<TNrRadialBasisFunctionResultEvent>(
      AForm.ClassType().FindMethod("NrRadialBasisFunctionNetwork1Result")->Bind(&AForm));
}

class NetworkComponent : public testing::Test {
 protected:
  // Both classes must be registered before a stream can create them by class name.
  void SetUp() override {
    RegisterClass(TLayoutForm::StaticClass());
    RegisterClass(TNrRadialBasisFunctionNetwork::StaticClass());
    FLiveBefore = TInterfacedObject::LiveInstances();
  }
  // Each lock and neuron the test created must have been released by now. Otherwise the live count
  // differs from the one taken in SetUp.
  void TearDown() override { EXPECT_EQ(TInterfacedObject::LiveInstances(), FLiveBefore) << "locks or neurons leaked"; }

  // The application's network: limits 2 and 300, background disabled with
  // category 0, OnResult bound to the window's handler.
  static std::unique_ptr<TLayoutForm> MakeLayout() {
    auto form = std::unique_ptr<TLayoutForm>(CreateComponent<TLayoutForm>(nullptr));
    form->SetName("Form1");
    auto* net = CreateComponent<TNrRadialBasisFunctionNetwork>(form.get());
    net->SetName("NrRadialBasisFunctionNetwork1");
    net->SetMinInfluenceField(2);
    net->SetMaxInfluenceField(300);
    net->GetBackground()->SetCategory(0);
    net->SetOnResult(Handler(*form));
    // These two numbers appear in the stored layout as Left and Top.
    net->SetDesignInfo(96, 40);
    return form;
  }

  int64_t FLiveBefore = 0;
};

TEST_F(NetworkComponent, StoredLayoutHoldsTheApplicationsSettings) {
  std::unique_ptr<TLayoutForm> form = MakeLayout();
  TMemoryStream s;
  WriteComponentToStream(s, form.get());
  // Category appears only inside "_Floats" because it is 0. Enabled is absent because it equals
  // its default.
  const Bytes expected = Cat({
      {'T', 'P', 'F', '0'}, Str("TLayoutForm"), Str("Form1"), {0x00},
      Str("TNrRadialBasisFunctionNetwork"), Str("NrRadialBasisFunctionNetwork1"),
      Str("MinInfluenceField"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40},
      Str("MaxInfluenceField"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x96, 0x07, 0x40},
      // Enabled is at its default and Category is 0: only the list of zero reals.
      Str("Background._Floats"), {0x01, 0x01, 0x07}, Str("Category"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x00, 0x00},
      Str("OnResult"), {0x07}, Str("NrRadialBasisFunctionNetwork1Result"),
      Str("Left"), {0x02, 96}, Str("Top"), {0x02, 40},
      {0x00},  // end of the network's properties
      {0x00},  // it owns no components
      {0x00},  // end of the form's components
  });
  EXPECT_EQ(s.Data(), expected);
}

TEST_F(NetworkComponent, StoredNetworkReadsBackEqual) {
  std::unique_ptr<TLayoutForm> form = MakeLayout();
  TMemoryStream s;
  WriteComponentToStream(s, form.get());
  s.SetPosition(0);
  // With no root given, the reader creates the form, and the network inside it, from the
  // registered class names.
  std::unique_ptr<TComponent> root(ReadComponentFromStream(s));
  auto* copy = dynamic_cast<TLayoutForm*>(root.get());
  ASSERT_NE(copy, nullptr);
  auto* net = dynamic_cast<TNrRadialBasisFunctionNetwork*>(copy->FindComponent("NrRadialBasisFunctionNetwork1"));
  ASSERT_NE(net, nullptr) << "created by its class name";
  EXPECT_EQ(net->GetMinInfluenceField(), 2);
  EXPECT_EQ(net->GetMaxInfluenceField(), 300);
  EXPECT_FALSE(net->GetBackground()->GetEnabled());
  EXPECT_EQ(net->GetBackground()->GetCategory(), 0);
  // After reading, the background again shares the network's lock instance.
  EXPECT_EQ(net->GetBackground()->GetLock()->Instance(), net->GetLock()->Instance());
  EXPECT_EQ(net->GetDesignLeft(), 96);
  ASSERT_TRUE(net->GetOnResult());
  // The network has no neurons, yet Predict still calls OnResult once.
  net->Predict(TBfRealBuffer::CreateSize(4));
  ASSERT_EQ(copy->Senders.size(), 1u) << "OnResult runs the new window's handler";
  EXPECT_EQ(copy->Senders[0], net);
  // The stored handler name was bound to the new window, not to the form that was written.
  EXPECT_TRUE(form->Senders.empty());
  // Stored again, it gives the same bytes.
  TMemoryStream again;
  // Writing again must give identical bytes, so nothing read is dropped or reordered.
  WriteComponentToStream(again, copy);
  EXPECT_EQ(again.Data(), s.Data());
}

TEST_F(NetworkComponent, ZeroCategoryInTheFloatsListOverwritesAnEarlierValue) {
  std::unique_ptr<TLayoutForm> form = MakeLayout();
  TMemoryStream s;
  WriteComponentToStream(s, form.get());
  s.SetPosition(0);
  // Reads into an existing window whose network has the same name, so the reader fills that
  // network instead of creating one.
  TLayoutForm target(nullptr);
  auto* net = CreateComponent<TNrRadialBasisFunctionNetwork>(&target);
  net->SetName("NrRadialBasisFunctionNetwork1");
  // A non-zero category that the zero stored in "_Floats" has to overwrite.
  net->GetBackground()->SetCategory(5);
  ReadComponentFromStream(s, &target);
  EXPECT_EQ(target.ComponentCount(), 1) << "the existing network was read into";
  EXPECT_EQ(net->GetBackground()->GetCategory(), 0);
  EXPECT_EQ(net->GetMaxInfluenceField(), 300);
}

// A NaN limit would make every comparison with a distance false: the setters
// refuse it, and so does the reader, with the property and its offset.
TEST_F(NetworkComponent, NaNInfluenceLimitsAreRefused) {
  std::unique_ptr<TNrRadialBasisFunctionNetwork> owned(CreateComponent<TNrRadialBasisFunctionNetwork>(nullptr));
  TNrRadialBasisFunctionNetwork& net = *owned;
  for (const char* limit : {"MinInfluenceField", "MaxInfluenceField"}) {
    // One loop covers both setters and both stored properties.
    const bool isMin = std::string(limit) == "MinInfluenceField";
    try {
      if (isMin)
        net.SetMinInfluenceField(std::numeric_limits<Real>::quiet_NaN());
      else
        net.SetMaxInfluenceField(std::numeric_limits<Real>::quiet_NaN());
      // Reached only if the setter accepted NaN.
      ADD_FAILURE() << limit << " took NaN";
    } catch (const ERangeError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(limit) + " must be a number, not NaN");
    }
    // A bare network named "Net" with one float property, whose value is the NaN.
    const Bytes stored = Cat({{'T', 'P', 'F', '0'}, Str("TNrRadialBasisFunctionNetwork"), Str("Net"), Str(limit),
                              {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}, {0x00, 0x00}});
    TMemoryStream in(stored);
    try {
      ReadComponentFromStream(in, owned.get());
      ADD_FAILURE() << "a stored NaN " << limit << " was read";
    } catch (const EReadError& e) {
      const std::string m = e.what();
      // rfind(..., 0) == 0 checks that the message starts with this prefix.
      EXPECT_EQ(m.rfind("Invalid property value (" + std::string(limit) + " must be a number, not NaN", 0), 0u) << m;
      // Both limit names have 17 letters, so the value sits at the same offset in both streams.
      EXPECT_NE(m.find("at offset 56"), std::string::npos) << m;
    }
  }
  // Neither the refused setters nor the failed reads changed the limits, which are still at their
  // start values of 2 and 4000.
  EXPECT_EQ(net.GetMinInfluenceField(), 2);
  EXPECT_EQ(net.GetMaxInfluenceField(), 4000);
}

TEST_F(NetworkComponent, AssignCopiesSettingsAndHandlerButNotNameOrNeurons) {
  TLayoutForm form(nullptr);
  auto* a = CreateComponent<TNrRadialBasisFunctionNetwork>(&form);
  auto* b = CreateComponent<TNrRadialBasisFunctionNetwork>(&form);
  a->SetName("A");
  b->SetName("B");
  a->SetMinInfluenceField(3);
  a->SetMaxInfluenceField(250);
  a->GetBackground()->SetEnabled(true);
  a->GetBackground()->SetCategory(7);
  a->SetOnResult(Handler(form));
  // One trained neuron in a shows that Assign leaves b's neurons out (b still has 0).
  a->Train(TBfRealBuffer::CreateSize(3), 1);
  // Kept so the test can check that Assign fills b's existing background instead of replacing it.
  TNrRadialBasisFunctionBackground* bBackground = b->GetBackground();
  b->Assign(a);
  EXPECT_EQ(b->GetName(), "B");
  EXPECT_EQ(b->GetMinInfluenceField(), 3);
  EXPECT_EQ(b->GetMaxInfluenceField(), 250);
  EXPECT_EQ(b->GetBackground(), bBackground) << "the settings are copied into b's own object";
  EXPECT_TRUE(b->GetBackground()->GetEnabled());
  EXPECT_EQ(b->GetBackground()->GetCategory(), 7);
  EXPECT_EQ(b->GetBackground()->GetLock()->Instance(), b->GetLock()->Instance());
  EXPECT_EQ(b->GetNeurons()->Count(), 0);
  ASSERT_TRUE(b->GetOnResult());
  // The copied handler runs with b as its sender.
  b->Predict(TBfRealBuffer::CreateSize(3));
  ASSERT_EQ(form.Senders.size(), 1u);
  EXPECT_EQ(form.Senders[0], b);
}

// Counts how often the network's lock reports a change of its own properties.
class TObservedNetwork : public TNrRadialBasisFunctionNetwork {
 public:
  using TNrRadialBasisFunctionNetwork::TNrRadialBasisFunctionNetwork;
  void PropertiesChanged() override { ++Changes; }
  int Changes = 0;
};

TEST_F(NetworkComponent, PropertiesGoThroughTheSharedLock) {
  std::unique_ptr<TObservedNetwork> net(CreateComponent<TObservedNetwork>(nullptr));
  // Only the first of these three setter calls changes a value. Setting a value to what it already
  // holds must not notify, so the count is 1.
  net->SetMaxInfluenceField(300);
  net->SetMaxInfluenceField(300);
  net->SetMinInfluenceField(2);  // already 2
  EXPECT_EQ(net->Changes, 1);
  // The background holds its own lock copy, whose callback is the background's PropertiesChanged,
  // so the network's count stays 1.
  net->GetBackground()->SetCategory(4);
  EXPECT_EQ(net->Changes, 1) << "the background hears of its own changes";
  net->Train(TBfRealBuffer::CreateSize(2), 1);
  ASSERT_EQ(net->GetNeurons()->Count(), 1);
  Ref<TNrRadialBasisFunctionNeuron> neuron = net->GetNeurons()->Items(0);
  EXPECT_EQ(neuron->GetLock().Get(), net->GetLock().Get()) << "neurons hold the network's own lock";
  // A neuron trained with no closer neuron takes MaxInfluenceField (300) as its influence field.
  EXPECT_EQ(neuron->GetInfluenceField(), 300);
}

TEST_F(NetworkComponent, OnResultIsReplacedUnderTheWriteSection) {
  std::unique_ptr<TNrRadialBasisFunctionNetwork> net(CreateComponent<TNrRadialBasisFunctionNetwork>(nullptr));
  // The trace records lock operations, so the test can see when the writer thread has asked for
  // the section.
  locktest::TTraceScope trace;
  std::atomic<bool> replaced{false};
  {
    // This thread holds the write section, so the writer's SetOnResult has to wait for it.
    Ref<IFlLockSection> held = net->GetLock()->WriteLock();
    locktest::TWorker writer([&] {
      net->SetOnResult(TNrRadialBasisFunctionResultEvent(
          [](TObject*, const Ref<IBfRealBuffer>&, TNrRadialBasisFunctionResult*) {}));
      replaced = true;
    });
    // The writer has asked for the write section while this thread holds it:
    // from here on it can only be waiting.
    EXPECT_TRUE(trace->WaitFor(net->GetLock()->Instance(), loBeginWriteCreate, writer.Id()));
    EXPECT_FALSE(replaced.load()) << "replaced while another thread held the write section";
    // Releasing the section lets the writer finish. Join waits for it before checking the result.
    held.Reset();
    writer.Join();
  }
  EXPECT_TRUE(replaced.load());
  EXPECT_TRUE(net->GetOnResult());
}

}  // namespace
