// Data-type dependency: a source pin whose data types follow sink pins of
// its component (its data-type sources) sends only the types every one of
// them can still carry: a type the sink receives and, when the sink is
// linked, a type its own source can send.
#include <gtest/gtest.h>

#include "pins/tests/PinTestSupport.h"

using namespace pintest;

namespace {

// Two types between which no converter is registered.
constexpr TGUID TypeA = OtherStreamID;
inline constexpr TGUID TypeB = MakeGUID("{0D1A6F00-7C33-4B8E-9E05-3A2C1B0F9E0B}");
using IA = IFlTestOtherStream;
struct IB : virtual IFlDataStream {
  static constexpr TGUID IID = TypeB;
};

using TSinkA = TTestSink<IA>;
using TSinkB = TTestSink<IB>;
using TSinkAB = TTestSink<IA, IB>;

enum class TUpstream { None, SendsA, SendsAB, ThePinItself };

struct TDataTypeRow {
  const char* Name;
  // The types each data-type source receives (its receive list); none: the
  // source pin has no data-type sources.
  std::vector<std::vector<TGUID>> DataTypeSources;
  TUpstream Upstream;  // what feeds the first data-type source
  // The type a sink of A and B, of A alone and of B alone is linked with
  // (null: refused).
  TGUID ForAB, ForA, ForB;
};

const TGUID Refused{};

class DataTypeDependency : public ::testing::TestWithParam<TDataTypeRow> {};

TEST_P(DataTypeDependency, NarrowsAndRefuses) {
  const TDataTypeRow& row = GetParam();
  TTestComponent component(nullptr, "Filter");
  TTestComponent upstreamOwner(nullptr, "Upstream");
  TTestComponent receivers(nullptr, "Receivers");
  auto output = MakeSource(&component, {TypeA, TypeB});
  std::vector<TFlPinPtr<TSinkAB>> inputs;
  for (const std::vector<TGUID>& types : row.DataTypeSources) {
    inputs.push_back(CreatePin<TSinkAB>(&component));
    for (const TGUID& t : types) inputs.back()->StreamType.AddType(t);
    output->DataTypeSources().Add(inputs.back().get());
  }
  TFlPinPtr<TTestSource> upstream;
  if (row.Upstream == TUpstream::SendsA) upstream = MakeSource(&upstreamOwner, {TypeA});
  if (row.Upstream == TUpstream::SendsAB) upstream = MakeSource(&upstreamOwner, {TypeA, TypeB});
  if (upstream) {
    ASSERT_TRUE(inputs.at(0)->Connect(upstream.get()));
  }
  if (row.Upstream == TUpstream::ThePinItself) {
    ASSERT_TRUE(inputs.at(0)->Connect(output.get()));
  }

  EXPECT_EQ(output->QueryUpstreamType(TypeA) == S_OK, row.ForA != Refused);
  EXPECT_EQ(output->QueryUpstreamType(TypeB) == S_OK, row.ForB != Refused);

  auto sinkAB = CreatePin<TSinkAB>(&receivers);
  auto sinkA = CreatePin<TSinkA>(&receivers);
  auto sinkB = CreatePin<TSinkB>(&receivers);
  const std::vector<std::pair<TFlSinkPin*, TGUID>> cases{
      {sinkAB.get(), row.ForAB}, {sinkA.get(), row.ForA}, {sinkB.get(), row.ForB}};
  for (const auto& [sink, want] : cases) {
    SCOPED_TRACE(sink == sinkAB.get() ? "sink of A and B" : sink == sinkA.get() ? "sink of A" : "sink of B");
    EXPECT_EQ(sink->Connect(output.get()), want != Refused);
    EXPECT_EQ(sink->UpStreamID(), want);
    EXPECT_EQ(output->IsConnectedTo(sink), want != Refused);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DataTypeDependency,
    ::testing::Values(
        // Without data-type sources the last sent type the sink receives.
        TDataTypeRow{"NoDataTypeSource", {}, TUpstream::None, TypeB, TypeA, TypeB},
        // The data-type source receives A only: B is never sent.
        TDataTypeRow{"SourceReceivesA", {{TypeA}}, TUpstream::None, TypeA, TypeA, Refused},
        TDataTypeRow{"SourceReceivesAB", {{TypeA, TypeB}}, TUpstream::None, TypeB, TypeA, TypeB},
        // The question goes on to what feeds the data-type source.
        TDataTypeRow{"FedBySourceOfA", {{TypeA, TypeB}}, TUpstream::SendsA, TypeA, TypeA, Refused},
        TDataTypeRow{"FedBySourceOfAB", {{TypeA, TypeB}}, TUpstream::SendsAB, TypeB, TypeA, TypeB},
        // Every data-type source narrows.
        TDataTypeRow{"TwoSourcesLeaveB", {{TypeA, TypeB}, {TypeB}}, TUpstream::None, TypeB, Refused, TypeB},
        TDataTypeRow{"TwoSourcesLeaveNothing", {{TypeA}, {TypeB}}, TUpstream::None, Refused, Refused, Refused},
        // A data-type source fed by the pin that depends on it: the loop
        // ends the question, nothing hangs.
        TDataTypeRow{"FedByItself", {{TypeA, TypeB}}, TUpstream::ThePinItself, TypeB, TypeA, TypeB}),
    [](const ::testing::TestParamInfo<TDataTypeRow>& AInfo) { return std::string(AInfo.param.Name); });

// The restricted list keeps the source's own order and says it was narrowed.
TEST(DataTypeDependencyList, KeepsOwnOrderAndSetsOrdered) {
  TTestComponent component(nullptr, "Filter");
  auto output = MakeSource(&component, {TypeB, FlStreamID::Real, TypeA});
  TFlPinTypeRestricted plain;
  output->FillRestrictedTypes(plain, nullptr);
  EXPECT_FALSE(plain.Ordered);
  EXPECT_EQ(plain.Count(), 3);

  auto input = CreatePin<TSinkAB>(&component);
  input->StreamType.AddType(TypeA);
  input->StreamType.AddType(TypeB);
  output->DataTypeSources().Add(input.get());
  TFlPinTypeRestricted narrowed;
  output->FillRestrictedTypes(narrowed, nullptr);
  EXPECT_TRUE(narrowed.Ordered);
  ASSERT_EQ(narrowed.Count(), 2);
  EXPECT_EQ(narrowed.GetID(0), TypeB);
  EXPECT_EQ(narrowed.GetID(1), TypeA);
}

// A sink that sends types of its own checks the type it would be linked
// with against the source pins whose types follow it.
TEST(DataTypeDependencyList, SinkRefusesATypeItsDependantsCannotPassOn) {
  TTestComponent filter(nullptr, "Filter");
  TTestComponent upstreamOwner(nullptr, "Upstream");
  TTestComponent receivers(nullptr, "Receivers");
  auto input = CreatePin<TSinkAB>(&filter);
  input->StreamType.AddType(TypeA);
  input->StreamType.AddType(TypeB);
  auto output = MakeSource(&filter, {TypeA, TypeB});
  output->DataTypeSources().Add(input.get());
  auto downstream = CreatePin<TSinkA>(&receivers);
  ASSERT_TRUE(downstream->Connect(output.get()));

  // The output feeds a sink of A alone: the input may not be fed B.
  auto sendsB = MakeSource(&upstreamOwner, {TypeB});
  EXPECT_EQ(input->QueryDownstreamType(TypeB), E_NOINTERFACE);
  EXPECT_FALSE(input->Connect(sendsB.get()));
  auto sendsA = MakeSource(&upstreamOwner, {TypeA});
  EXPECT_EQ(input->QueryDownstreamType(TypeA), S_OK);
  EXPECT_TRUE(input->Connect(sendsA.get()));
}

}  // namespace
