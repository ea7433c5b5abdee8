// What later pin kinds build on: a send addressed to one sink reaches that
// sink alone, also behind a converter that several sinks share; a source
// hears every way a sink leaves it, once, and can still tell that sink (and
// only it); a source's first operation for a new sink runs on a completed
// link, and its answer comes back.
#include <gtest/gtest.h>

#include <functional>

#include "pins/tests/PinTestSupport.h"

using namespace pintest;

namespace {

constexpr int32_t HookSender = 7;

// What a hook source saw; kept outside the pin so that a test can free it.
struct THookRecord {
  std::vector<TFlBasicPin*> Left;
  std::vector<bool> LeftReachable;
  std::vector<TFlBasicPin*> Joined;
  std::vector<TFlNotifyResult> JoinAnswers;
};

// A source that tells a leaving sink "stop" (value -1) and, when asked,
// sends a joining sink "start" (value -2) as its first operation.
class THookSource : public TTestSource {
 public:
  THookSource(TTestComponent* AOwner, std::initializer_list<TGUID> ATypes, int32_t AMaxConnections,
              THookRecord* ARecord)
      : TTestSource(AOwner, ATypes, AMaxConnections), FRecord(ARecord) {}

  void SinkLeaving(TFlLeavingSink& ASink) override {
    FRecord->Left.push_back(ASink.Sink());
    FRecord->LeftReachable.push_back(ASink.Reachable());
    Ref<TRealOperation> stop = TRealOperation::Create(-1.0, HookSender);
    ASink.Notify(stop.Get());
  }
  void AddLink(TFlBasicPin* APin, TFlBasicPin* ANotifyAfterPin) override {
    FRecord->Joined.push_back(APin);
    if (SendOnJoin) {
      Ref<TRealOperation> start = TRealOperation::Create(-2.0, HookSender);
      FRecord->JoinAnswers.push_back(NotifyTo(start.Get(), APin));
    }
    TTestSource::AddLink(APin, ANotifyAfterPin);
  }
  bool SendOnJoin = false;

 private:
  THookRecord* FRecord;
};

// The hook operations (stop -1, start -2; doubled through the converter) a
// sink received.
std::vector<double> HookValues(TRealSink& ASink) {
  std::vector<double> v;
  for (const TDelivery& d : ASink.Deliveries())
    if (d.Sender == HookSender && !d.State.Contains(nsNewLink)) v.push_back(d.Value);
  return v;
}

class PinHooks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { RegisterTestConverters(); }
  // The source's type: Float goes through the test converter, Real directly.
  bool ThroughConverter() const { return GetParam(); }
  TGUID SourceType() const { return ThroughConverter() ? FlStreamID::Float : FlStreamID::Real; }
  double Scale() const { return ThroughConverter() ? 2.0 : 1.0; }

  TTestComponent FSender{nullptr, "Sender"};
  TTestComponent FReceivers{nullptr, "Receivers"};
  THookRecord FRecord;
};

// A send addressed to one sink: behind a shared converter too, the other
// sinks get nothing, and the converter converts once.
TEST_P(PinHooks, AddressedSendReachesOnlyItsTarget) {
  auto source = CreatePin<THookSource>(&FSender, std::initializer_list<TGUID>{SourceType()}, 0, &FRecord);
  auto a = CreatePin<TRealSink>(&FReceivers);
  auto b = CreatePin<TRealSink>(&FReceivers);
  auto c = CreatePin<TRealSink>(&FReceivers);
  for (TRealSink* s : {a.get(), b.get(), c.get()}) ASSERT_TRUE(s->Connect(source.get()));
  EXPECT_EQ(source->ConverterCount(), ThroughConverter() ? 1 : 0);
  for (TRealSink* s : {a.get(), b.get(), c.get()}) s->Clear();

  const int32_t conversions = TConverterCounters::Conversions().load();
  Ref<TRealOperation> op = TRealOperation::Create(5.0, 1);
  source->NotifyTo(op.Get(), b.get());
  EXPECT_TRUE(a->Values().empty());
  EXPECT_EQ(b->Values(), std::vector<double>{5.0 * Scale()});
  EXPECT_TRUE(c->Values().empty());
  EXPECT_EQ(TConverterCounters::Conversions().load() - conversions, ThroughConverter() ? 1 : 0);

  // Unaddressed, every sink once.
  source->Notify(op.Get());
  EXPECT_EQ(a->Values().size(), 1u);
  EXPECT_EQ(b->Values().size(), 2u);
  EXPECT_EQ(c->Values().size(), 1u);
}

// Every way of leaving: the source hears it once and its stop reaches the
// leaving sink alone; the sink that stays (behind the same converter) hears
// nothing.
struct TLeavePath {
  const char* Name;
  // Makes sink A leave; B stays. C is a spare sink, Other a spare source.
  std::function<void(TFlPinPtr<THookSource>& S, TRealSink* A, TRealSink* C, TTestSource* Other)> Leave;
  bool ReachesA = true;  // false when A itself is being destroyed
};

class PinLeaveHooks : public PinHooks {};

const std::vector<TLeavePath>& LeavePaths() {
  static const std::vector<TLeavePath> paths{
      {"SinkDisconnect", [](auto&, TRealSink* A, TRealSink*, TTestSource*) { A->Disconnect(); }},
      {"SinkConnectsToNothing", [](auto&, TRealSink* A, TRealSink*, TTestSource*) { A->Connect(nullptr); }},
      {"SourceDisconnectFrom", [](auto& S, TRealSink* A, TRealSink*, TTestSource*) { S->DisconnectFrom(A); }},
      {"SourceRemoveLink", [](auto& S, TRealSink* A, TRealSink*, TTestSource*) { S->RemoveLink(A, false); }},
      {"SinkLinksElsewhere", [](auto&, TRealSink* A, TRealSink*, TTestSource* Other) { A->Connect(Other); }},
      // The limit of 2 sinks: a third pushes out the oldest, A.
      {"LimitFromTheSinkSide", [](auto& S, TRealSink*, TRealSink* C, TTestSource*) { C->Connect(S.get()); }},
      {"LimitFromTheSourceSide", [](auto& S, TRealSink*, TRealSink* C, TTestSource*) { S->Connect(C); }},
  };
  return paths;
}

TEST_P(PinLeaveHooks, EveryWayOfLeavingIsHeardOnce) {
  for (const TLeavePath& path : LeavePaths()) {
    SCOPED_TRACE(path.Name);
    FRecord = {};
    auto source = CreatePin<THookSource>(&FSender, std::initializer_list<TGUID>{SourceType()}, 2, &FRecord);
    auto other = MakeSource(&FSender, {FlStreamID::Real});
    auto a = CreatePin<TRealSink>(&FReceivers);
    auto b = CreatePin<TRealSink>(&FReceivers);
    auto c = CreatePin<TRealSink>(&FReceivers);
    ASSERT_TRUE(a->Connect(source.get()));
    ASSERT_TRUE(b->Connect(source.get()));
    path.Leave(source, a.get(), c.get(), other.get());
    EXPECT_EQ(FRecord.Left, std::vector<TFlBasicPin*>{a.get()});
    EXPECT_EQ(HookValues(*a), std::vector<double>{-1.0 * Scale()});
    EXPECT_TRUE(HookValues(*b).empty());
    EXPECT_TRUE(HookValues(*c).empty());
    EXPECT_FALSE(source->IsConnectedTo(a.get()));
    EXPECT_TRUE(source->IsConnectedTo(b.get()));
    EXPECT_NE(a->SourcePin(), source.get());
  }
}

// The source unlinks everything, or goes away: each sink hears one stop.
TEST_P(PinLeaveHooks, EverySinkHearsTheSourceLeave) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "source freed" : "source Disconnect");
    FRecord = {};
    auto source = CreatePin<THookSource>(&FSender, std::initializer_list<TGUID>{SourceType()}, 0, &FRecord);
    auto a = CreatePin<TRealSink>(&FReceivers);
    auto b = CreatePin<TRealSink>(&FReceivers);
    ASSERT_TRUE(a->Connect(source.get()));
    ASSERT_TRUE(b->Connect(source.get()));
    if (destroy)
      source.reset();
    else
      source->Disconnect();
    EXPECT_EQ(FRecord.Left.size(), 2u);
    EXPECT_EQ(HookValues(*a), std::vector<double>{-1.0 * Scale()});
    EXPECT_EQ(HookValues(*b), std::vector<double>{-1.0 * Scale()});
    EXPECT_FALSE(a->IsConnected());
    EXPECT_FALSE(b->IsConnected());
  }
}

// A sink that is freed leaves too: while it is being freed (before any of
// its parts is gone) it still hears its stop, once.
TEST_P(PinLeaveHooks, AFreedSinkHearsItsStop) {
  auto source = CreatePin<THookSource>(&FSender, std::initializer_list<TGUID>{SourceType()}, 0, &FRecord);
  auto a = CreatePin<TRealSink>(&FReceivers);
  auto b = CreatePin<TRealSink>(&FReceivers);
  std::vector<double> heard;
  a->OnData = [&](TRealSink&, PDataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState) {
    if (const TRealOperation* r = AsReal(AOperation); r != nullptr && r->Sender == HookSender) heard.push_back(r->Value);
    return TFlNotifyResult();
  };
  ASSERT_TRUE(a->Connect(source.get()));
  ASSERT_TRUE(b->Connect(source.get()));
  TRealSink* freed = a.get();
  a.reset();
  EXPECT_EQ(FRecord.Left, std::vector<TFlBasicPin*>{freed});
  EXPECT_EQ(heard, std::vector<double>{-1.0 * Scale()});
  EXPECT_TRUE(HookValues(*b).empty());
  EXPECT_EQ(source->SinkCount(), 1);
  EXPECT_EQ(source->ConverterCount(), ThroughConverter() ? 1 : 0);
}

// The first operation of a new link, sent from the completed-link hook,
// finds the link made on both sides, and its answer comes back; one join
// per link, whichever side made it.
TEST_P(PinHooks, FirstOperationRunsOnACompletedLink) {
  for (const bool fromSource : {false, true}) {
    SCOPED_TRACE(fromSource ? "linked by the source" : "linked by the sink");
    FRecord = {};
    auto source = CreatePin<THookSource>(&FSender, std::initializer_list<TGUID>{SourceType()}, 0, &FRecord);
    source->SendOnJoin = true;
    auto sink = CreatePin<TRealSink>(&FReceivers);
    bool completeOnArrival = false;
    sink->OnData = [&](TRealSink& s, PDataTypeID AType, IFlNotifyOperation* AOperation, TFlNotifyState AState) {
      s.Record(AType, AOperation, AState);
      const TRealOperation* r = AsReal(AOperation);
      if (r != nullptr && r->Sender == HookSender)
        completeOnArrival = s.SourcePin() == source.get() && !s.UpStreamID().IsNull() &&
                            source->IsConnectedTo(&s) && s.IsConnectedByConverterTo(source.get()) == ThroughConverter();
      return TFlNotifyResult(nrDataChanged);
    };
    ASSERT_TRUE(fromSource ? source->Connect(sink.get()) : sink->Connect(source.get()));
    EXPECT_EQ(FRecord.Joined, std::vector<TFlBasicPin*>{sink.get()});
    ASSERT_EQ(FRecord.JoinAnswers.size(), 1u);
    EXPECT_TRUE(FRecord.JoinAnswers[0].Contains(nrDataChanged));
    EXPECT_TRUE(completeOnArrival);
    EXPECT_EQ(HookValues(*sink), std::vector<double>{-2.0 * Scale()});
    // Linking again to the same source changes nothing and joins nothing.
    EXPECT_TRUE(sink->Connect(source.get()));
    EXPECT_EQ(FRecord.Joined.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, PinHooks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                           return AInfo.param ? "ThroughAConverter" : "Direct";
                         });
INSTANTIATE_TEST_SUITE_P(Links, PinLeaveHooks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                           return AInfo.param ? "ThroughAConverter" : "Direct";
                         });

}  // namespace
