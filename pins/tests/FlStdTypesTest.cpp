// The standard typed pins: operation classes, the value rules of the typed
// sources (a write that changes nothing sends nothing, rounding to float, the
// current value for a new link, ranged sources to plain sinks), the typed
// sinks, and one link through each standard converter. Every test ends with
// no pin, converter or operation left alive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "pins/FlStdTypes.h"
#include "pins/tests/PinTestSupport.h"

using namespace pintest;

namespace {

// ---------------------------------------------------------------------------
// Test pins

// One delivery as a recording sink saw it.
struct TSeen {
  // Holds a counted reference to the delivered operation, so it stays alive and can still be
  // inspected after the send returns. A null operation is stored as an empty reference.
  Ref<TFlNotifyOperation> Operation;
  // A copy of the data type ID the delivery came with. It is an empty TGUID when the sender passed
  // no ID.
  TGUID Type;
  // The notify state of the delivery. Sent() uses it to tell new-link deliveries from ordinary
  // sends.
  TFlNotifyState State;
};

// Receives the types of IStreams and records every delivery.
template <class... IStreams>
class TRecordingSink : public TFlSinkPin, public virtual IStreams... {
 public:
  // The pin runs under its owner's lock, like every sink the tests build. Several sinks on FOwnerB
  // therefore share one lock.
  explicit TRecordingSink(TTestComponent* AOwner) : TFlSinkPin(AOwner, AOwner->Lock) {}

  // Records every delivery, new-link ones included, and answers with Answer. Answer is
  // default-constructed unless a test sets it, as the clock test does with nrDataChanged. A null
  // type ID is recorded as an empty TGUID rather than being dereferenced.
  TFlNotifyResult DispatchData(PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                               TFlNotifyState AState) override {
    Seen.push_back({Ref<TFlNotifyOperation>(AOperation ? AOperation->Instance() : nullptr),
                    ADataTypeID ? *ADataTypeID : TGUID{}, AState});
    return Answer;
  }
  // The deliveries that were not new-link ones.
  std::vector<TSeen> Sent() const {
    // Connect already produces one new-link delivery. Filtering those out lets a test count only
    // the sends its own writes caused. For example, SetValue(2.5) twice on a real source gives a
    // Sent() size of 1, not 2.
    std::vector<TSeen> sent;
    for (const TSeen& s : Seen)
      if (!s.State.Contains(nsNewLink)) sent.push_back(s);
    return sent;
  }

  // Holds every delivery in arrival order. KeepRecorder reads the last entry as the sink's value,
  // and tests clear it to drop the new-link delivery before they send.
  std::vector<TSeen> Seen;
  // The answer DispatchData returns for every delivery.
  TFlNotifyResult Answer;

 protected:
  // The stream interfaces listed in IStreams are answered first, so the template arguments decide
  // which stream types the pin accepts. Anything else falls back to the sink pin's own lookup.
  void* FindInterface(const TGUID& AIID) noexcept override {
    if (void* p = InterfaceOf<IStreams..., IFlDataStream, IFlBasicStream>(this, AIID)) return p;
    return TFlSinkPin::FindInterface(AIID);
  }
};

// A source of one stream type that sends the operations it is given, with
// the integer, 64-bit, ranged and date-time classes. A new link gets the last
// operation sent (the current value), also through a converter. Upstream
// operations are recorded.
class TOpSource : public TFlSourcePin {
 public:
  // Passes -1 as the connection limit, the same value the library sources report from
  // MaxConnections. The pin registers a single stream type, AType, with Submit as its submit
  // function.
  TOpSource(TTestComponent* AOwner, const TGUID& AType)
      : TFlSourcePin(AOwner, AOwner->Lock, Ref<IFlLock>(), -1), FType(AType) {
    StreamType.AddType(AType, TFlSubmit::Bind<&TOpSource::Submit>(this));
  }

  // Current is stored before Notify runs. A link made afterwards can then be handed this operation
  // through the nsNewLink branch of Submit.
  void Send(const Ref<TFlNotifyOperation>& AOperation) {
    Current = AOperation;
    Notify(AOperation.Get());
  }

  // Runs once for each handler of a send. On a new link it sends Current rather than AOperation. A
  // handler that takes FType gets the operation directly. A handler that does not take FType gets
  // only a new link's current value, passed through FlSendCurrentValueThroughConverter. Any other
  // send to such a handler is dropped.
  TFlNotifyResult Submit(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                         TFlNotifyState AState) {
    IFlNotifyOperation* operation = AState.Contains(nsNewLink) ? Current.Get() : AOperation;
    // Before the first Send, Current is empty, so a link made then receives nothing.
    if (operation == nullptr) return {};
    void* typed = nullptr;
    // QueryInterface is used only to learn whether the handler supports FType. The reference it
    // added is released at once to keep the count balanced.
    if (AHandler->QueryInterface(FType, &typed) == S_OK) {
      static_cast<IInterface*>(AHandler)->_Release();
      // Delivers through the basic stream interface, keeping the original type ID and state.
      if (Ref<IFlBasicStream> stream = Supports<IFlBasicStream>(AHandler))
        stream->DispatchData(ADataTypeID, operation, AState);
      return {};
    }
    // A new link through a converter still needs the current value. The library helper carries it
    // across the converter to the sink.
    if (AState.Contains(nsNewLink)) return FlSendCurrentValueThroughConverter(this, AHandler, operation);
    return {};
  }

  // Receives operations sent upstream by a linked sink, including ones that pass back through a
  // converter. It records them and answers nrDataChanged, which the sink's Notify then returns to
  // its caller. It dereferences AOperation, so it expects a non-null operation.
  TFlNotifyResult DispatchData(PDataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState) override {
    Upstream.push_back(Ref<TFlNotifyOperation>(AOperation->Instance()));
    return nrDataChanged;
  }

  // The last operation sent, or empty before the first Send. It is what a new link receives.
  Ref<TFlNotifyOperation> Current;
  // Upstream operations in arrival order. UpstreamOperationsPassThroughAConverter reads these.
  std::vector<Ref<TFlNotifyOperation>> Upstream;

 protected:
  void* FindInterface(const TGUID& AIID) noexcept override {
    if (void* p = InterfaceOf<IFlDataStream, IFlBasicStream>(this, AIID)) return p;
    return TFlSourcePin::FindInterface(AIID);
  }

 private:
  // The one stream type this source offers and checks handlers against.
  TGUID FType;
};

// The class of an operation as a short word, most derived class first.
std::string KindOf(TFlNotifyOperation* AOperation) {
  // The order of the checks matters. The operation table shows that a real value range operation
  // is also a TFlSuppliedRealOperation, and the same holds for the int and int64 value ranges.
  // Each value-range class must therefore be tested before its plain class, or it would come out
  // as "real", "int" or "int64". Clock comes last because every supplied operation is also a clock
  // operation.
  IFlNotifyOperation* o = AOperation;
  if (o == nullptr) return "none";
  if (FlOperationIs<TFlSuppliedRealValueRangeOperation>(o)) return "real value range";
  if (FlOperationIs<TFlSuppliedRealOperation>(o)) return "real";
  if (FlOperationIs<TFlSuppliedRealRangeOperation>(o)) return "real range";
  if (FlOperationIs<TFlSuppliedSingleOperation>(o)) return "single";
  if (FlOperationIs<TFlSuppliedIntValueRangeOperation>(o)) return "int value range";
  if (FlOperationIs<TFlSuppliedIntegerOperation>(o)) return "int";
  if (FlOperationIs<TFlSuppliedInt64ValueRangeOperation>(o)) return "int64 value range";
  if (FlOperationIs<TFlSuppliedInt64Operation>(o)) return "int64";
  if (FlOperationIs<TFlSuppliedDateTimeOperation>(o)) return "date-time";
  if (FlOperationIs<TFlClockOperation>(o)) return "clock";
  return "other";
}

// The value an operation carries, as a double (NaN when none).
double ValueOf(TFlNotifyOperation* AOperation) {
  // A value-range operation is found through its plain value class, so its value is read too.
  // Range-only, start or clock operations fall through to NaN. A float value is widened exactly,
  // and an int64 value is rounded to the nearest double.
  IFlNotifyOperation* o = AOperation;
  if (auto* r = FlOperationAs<TFlSuppliedRealOperation>(o)) return r->Value;
  if (auto* s = FlOperationAs<TFlSuppliedSingleOperation>(o)) return s->Value;
  if (auto* i = FlOperationAs<TFlSuppliedIntegerOperation>(o)) return i->Value;
  if (auto* l = FlOperationAs<TFlSuppliedInt64Operation>(o)) return double(l->Value);
  if (auto* t = FlOperationAs<TFlSuppliedDateTimeOperation>(o)) return t->Value;
  // NaN compares unequal to everything, including itself. An EXPECT_EQ against a sink that
  // received nothing therefore fails instead of passing by chance.
  return std::nan("");
}

// ---------------------------------------------------------------------------
// Sources and sinks of every kind behind one face

// Float, Real and Ranged are the library's source pins, the others test
// sources of operations (SingleOps sends float value operations).
enum class ESource { Float, Real, Ranged, Int, Int64, IntRanged, Int64Ranged, DateTime, SingleOps };

// Pairs a source pin with a way to give it a value, so that tests treat every source kind alike.
struct TSourceProbe {
  TFlPinPtr<TFlSourcePin> Pin;
  // Captures a raw pointer to the pin, so it is only valid while Pin is alive.
  std::function<void(double)> Send;  // stores the value and sends it
};

// Library kinds use their own write paths: Float through SetValue, Real through SubmitReal, and
// Ranged through SubmitValueRange. The other kinds build a TOpSource of the matching stream type,
// with a maker that turns the double into that type's operation.
TSourceProbe MakeSource(ESource AKind, TTestComponent& AOwner) {
  TSourceProbe p;
  // Captures p and AOwner by reference. That is fine because it only runs inside this call.
  auto op = [&](const TGUID& AType, std::function<Ref<TFlNotifyOperation>(double)> AMake) {
    auto pin = CreatePin<TOpSource>(&AOwner, AType);
    TOpSource* raw = pin.get();
    p.Pin = std::move(pin);
    p.Send = [raw, AMake](double v) { raw->Send(AMake(v)); };
  };
  switch (AKind) {
    case ESource::Float: {
      auto pin = TFlFloatSourcePin::CreateLock(&AOwner, AOwner.Lock, Ref<IFlLock>());
      TFlFloatSourcePin* raw = pin.get();
      p.Pin = std::move(pin);
      // Uses SetValue, not a submit. Sending an unchanged value through a Float probe therefore
      // sends nothing, as FloatSameValueTwice shows with one send for two writes.
      p.Send = [raw](double v) { raw->SetValue(float(v)); };
      break;
    }
    case ESource::Real: {
      auto pin = TFlRealSourcePin::CreateLock(&AOwner, AOwner.Lock, Ref<IFlLock>());
      TFlRealSourcePin* raw = pin.get();
      p.Pin = std::move(pin);
      // SubmitReal sends even when the value is unchanged, as RealSubmitTwice counts: two sends.
      p.Send = [raw](double v) { raw->SubmitReal(v); };
      break;
    }
    case ESource::Ranged: {
      auto pin = TFlRealRangedSourcePin::CreateLock(&AOwner, AOwner.Lock, Ref<IFlLock>());
      TFlRealRangedSourcePin* raw = pin.get();
      p.Pin = std::move(pin);
      // The range is fixed at -1000 to 1000, and every ranged-source value in the tables falls
      // inside it.
      p.Send = [raw](double v) { raw->SubmitValueRange(v, -1000, 1000); };
      break;
    }
    case ESource::Int:
      // int32_t(v) truncates toward zero. The tables only pass whole numbers, so nothing is lost.
      op(FlStreamID::Integer, [](double v) { return TFlSuppliedIntegerOperation::Create(int32_t(v)); });
      break;
    case ESource::Int64:
      op(FlStreamID::Int64, [](double v) { return TFlSuppliedInt64Operation::Create(int64_t(v)); });
      break;
    case ESource::IntRanged:
      op(FlStreamID::IntRanged,
         [](double v) { return TFlSuppliedIntValueRangeOperation::Create(int32_t(v), -1000, 1000, true); });
      break;
    case ESource::Int64Ranged:
      op(FlStreamID::Int64Ranged, [](double v) {
        // The upper bound of 2^50 keeps Big64 (2^40 + 1) inside the range.
        return TFlSuppliedInt64ValueRangeOperation::Create(int64_t(v), -1000, int64_t(1) << 50, true);
      });
      break;
    case ESource::DateTime:
      // The double becomes a TDateTime directly: a day count with its fraction.
      op(FlStreamID::DateTime, [](double v) { return TFlSuppliedDateTimeOperation::Create(TDateTime(v)); });
      break;
    case ESource::SingleOps:
      // A TOpSource of the Float type instead of the library float source. The converter test
      // needs a TOpSource to call Send on, and its dynamic_cast would fail on a library pin.
      op(FlStreamID::Float, [](double v) { return TFlSuppliedSingleOperation::Create(float(v)); });
      break;
  }
  return p;
}

// The first seven are library sinks. RealRangedOnly and RealOnly are recording sinks that take
// exactly one stream interface, so a Float, Int or Int64 source can only reach RealOnly, and an
// IntRanged or Int64Ranged source can only reach RealRangedOnly, through a converter.
enum class ESink { Float, Real, Integer, Int64, DateTime, IntRanged, Int64Ranged, RealRangedOnly, RealOnly };

// What the change events of a sink reported.
struct TEvents {
  // Data counts value events and Range counts range-only events. The other fields hold what the
  // most recent event of either kind reported.
  int Data = 0;
  int Range = 0;
  TFlPin* Sender = nullptr;
  double Value = 0, Min = 0, Max = 0;
  // RangesFilled is set only by value events of ranged sinks.
  bool RangesFilled = false;
};

// Gives every sink kind the same face. Min and Max stay empty for sinks without a range, which is
// how SinkReceives decides whether to check a range.
struct TSinkProbe {
  TFlPinPtr<TFlSinkPin> Pin;
  // Shared because the event lambdas hold their own copy. The recorded events stay valid wherever
  // the probe is moved.
  std::shared_ptr<TEvents> Events = std::make_shared<TEvents>();
  // Reads the sink's stored value as a double. For recording sinks it reads the last operation
  // received instead.
  std::function<double()> Value;  // the sink's Value
  std::function<double()> Min, Max;
};

// The raw pointer is taken before the pin is moved into the probe. The lambda stays valid as long
// as AProbe.Pin holds the pin. double() widens a float, integer, int64 or date-time value alike.
template <class TPin>
void Keep(TSinkProbe& AProbe, TFlPinPtr<TPin> APin) {
  TPin* raw = APin.get();
  AProbe.Value = [raw] { return double(raw->Value()); };
  AProbe.Pin = std::move(APin);
}

// Adds Min and Max readers, then stores the pin through Keep. After the move, the pin is reachable
// only through the probe.
template <class TPin>
void KeepRanged(TSinkProbe& AProbe, TFlPinPtr<TPin> APin) {
  TPin* raw = APin.get();
  AProbe.Min = [raw] { return double(raw->Min()); };
  AProbe.Max = [raw] { return double(raw->Max()); };
  Keep(AProbe, std::move(APin));
}

template <class... I>
void KeepRecorder(TSinkProbe& AProbe, TTestComponent& AOwner) {
  auto pin = CreatePin<TRecordingSink<I...>>(&AOwner);
  TRecordingSink<I...>* raw = pin.get();
  AProbe.Value = [raw] { return raw->Seen.empty() ? std::nan("") : ValueOf(raw->Seen.back().Operation.Get()); };
  AProbe.Pin = std::move(pin);
}

// The three event lambdas are generic, so one of each serves every typed sink's parameter types.
// Each writes into the TEvents shared with the probe.
TSinkProbe MakeSink(ESink AKind, TTestComponent& AOwner) {
  TSinkProbe p;
  std::shared_ptr<TEvents> e = p.Events;
  // A value event. It counts one call and keeps the reporting pin and the value.
  auto value = [e](TFlPin* s, auto v) {
    ++e->Data;
    e->Sender = s;
    e->Value = double(v);
  };
  // A ranged value event. It also keeps the range and whether it came filled.
  auto ranged = [e](TFlPin* s, auto v, auto lo, auto hi, bool filled) {
    ++e->Data;
    e->Sender = s;
    e->Value = double(v);
    e->Min = double(lo);
    e->Max = double(hi);
    e->RangesFilled = filled;
  };
  // A range-only event. It counts in Range and leaves Value untouched.
  auto range = [e](TFlPin* s, auto lo, auto hi) {
    ++e->Range;
    e->Sender = s;
    e->Min = double(lo);
    e->Max = double(hi);
  };
  // All sinks made here share their owner's lock.
  const Ref<IFlLock>& lock = AOwner.Lock;
  switch (AKind) {
    case ESink::Float:
      Keep(p, TFlFloatSinkPin::CreateLock(&AOwner, lock, value));
      break;
    case ESink::Real:
      Keep(p, TFlRealSinkPin::CreateLock(&AOwner, lock, value));
      break;
    case ESink::Integer:
      Keep(p, TFlIntegerSinkPin::CreateLock(&AOwner, lock, value));
      break;
    case ESink::Int64:
      Keep(p, TFlInt64SinkPin::CreateLock(&AOwner, lock, value));
      break;
    case ESink::DateTime:
      Keep(p, TFlDateTimeSinkPin::CreateLock(&AOwner, lock, value));
      break;
    case ESink::IntRanged:
      KeepRanged(p, TFlIntAndRangedSinkPin::CreateLock(&AOwner, lock, range, ranged));
      break;
    case ESink::Int64Ranged:
      KeepRanged(p, TFlInt64AndRangedSinkPin::CreateLock(&AOwner, lock, range, ranged));
      break;
    case ESink::RealRangedOnly:
      KeepRecorder<IFlRealRangedStream>(p, AOwner);
      break;
    case ESink::RealOnly:
      KeepRecorder<IFlRealStream>(p, AOwner);
      break;
  }
  return p;
}

// Every test ends with as many pins and live objects (operations,
// converters' locks) as it began with.
class StdTypesTest : public ::testing::Test {
 protected:
  // Counts taken before each test. TearDown expects the same counts afterwards.
  void SetUp() override {
    FPinsBefore = FlRegisteredPinCount();
    FObjectsBefore = TInterfacedObject::LiveInstances();
  }
  // Every pin, operation and converter a test made must be released by the end of the test body.
  // Holding a Ref or TFlPinPtr in a test-scope variable past that point would show up here as a
  // mismatch.
  void TearDown() override {
    EXPECT_EQ(FlRegisteredPinCount(), FPinsBefore);
    EXPECT_EQ(TInterfacedObject::LiveInstances(), FObjectsBefore);
  }

  // Tests put sources on FOwnerA and sinks on FOwnerB, so every link crosses two locks.
  TTestComponent FOwnerA{nullptr, "A"};
  TTestComponent FOwnerB{nullptr, "B"};

 private:
  int32_t FPinsBefore = 0;
  int64_t FObjectsBefore = 0;
};

// ---------------------------------------------------------------------------
// Operations

TEST_F(StdTypesTest, OperationsAreEveryClassTheyDeriveFrom) {
  // Whether an operation counts as each of seven classes, checked with FlOperationIs.
  struct TRow {
    const char* Name;
    Ref<TFlNotifyOperation> Operation;
    bool Clock, Supplied, Real, Integer, Int64, Start, Stop;
  };
  // Only its address matters. The master pump operation must hand it back as Pump.
  TObject pump;
  // Read down a column: every supplied class is also a clock operation. Only real and real value
  // range count as real, and the range-only operations belong to no value class. The pump, start
  // and stop families are not clock operations.
  const TRow rows[] = {
      {"clock", TFlClockOperation::Create(), true, false, false, false, false, false, false},
      {"supplied", TFlSuppliedOperation::Create(), true, true, false, false, false, false, false},
      {"single", TFlSuppliedSingleOperation::Create(1), true, true, false, false, false, false, false},
      {"string", TFlSuppliedStringOperation::Create("x"), true, true, false, false, false, false, false},
      {"real", TFlSuppliedRealOperation::Create(1), true, true, true, false, false, false, false},
      {"real value range", TFlSuppliedRealValueRangeOperation::Create(1, 0, 2), true, true, true, false, false, false,
       false},
      {"real range", TFlSuppliedRealRangeOperation::Create(0, 2), true, true, false, false, false, false, false},
      {"int", TFlSuppliedIntegerOperation::Create(1), true, true, false, true, false, false, false},
      {"int value range", TFlSuppliedIntValueRangeOperation::Create(1, 0, 2), true, true, false, true, false, false,
       false},
      {"int range", TFlSuppliedIntRangeOperation::Create(0, 2), true, true, false, false, false, false, false},
      {"int64", TFlSuppliedInt64Operation::Create(1), true, true, false, false, true, false, false},
      {"int64 value range", TFlSuppliedInt64ValueRangeOperation::Create(1, 0, 2), true, true, false, false, true, false,
       false},
      {"date-time", TFlSuppliedDateTimeOperation::Create(TDateTime(1)), true, true, false, false, false, false, false},
      {"master pump", TFlMasterPumpOperation::Create(&pump), false, false, false, false, false, false, false},
      {"start", TFlStartOperation::Create(), false, false, false, false, false, true, false},
      {"start rate", TFlStartRateOperation::Create(8000), false, false, false, false, false, true, false},
      {"stop", TFlStopOperation::Create(), false, false, false, false, false, false, true},
      {"end stop", TFlEndStopOperation::Create(), false, false, false, false, false, false, true},
      {"file end", TFlFileEndNoStopOperation::Create(), false, false, false, false, false, false, false},
  };
  // The trace names the row, so a failure shows which operation broke.
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    IFlNotifyOperation* o = r.Operation.Get();
    EXPECT_EQ(FlOperationIs<TFlClockOperation>(o), r.Clock);
    EXPECT_EQ(FlOperationIs<TFlSuppliedOperation>(o), r.Supplied);
    EXPECT_EQ(FlOperationIs<TFlSuppliedRealOperation>(o), r.Real);
    EXPECT_EQ(FlOperationIs<TFlSuppliedIntegerOperation>(o), r.Integer);
    EXPECT_EQ(FlOperationIs<TFlSuppliedInt64Operation>(o), r.Int64);
    EXPECT_EQ(FlOperationIs<TFlStartOperation>(o), r.Start);
    EXPECT_EQ(FlOperationIs<TFlStopOperation>(o), r.Stop);
    // A single operation must never pass as a real one. Otherwise real sinks would confuse the
    // two.
    EXPECT_FALSE(FlOperationIs<TFlSuppliedSingleOperation>(o) && r.Real);
  }
  // A null operation belongs to no class.
  EXPECT_FALSE(FlOperationIs<TFlClockOperation>(nullptr));
  // The fields the constructors set.
  EXPECT_EQ(FlOperationAs<TFlMasterPumpOperation>(rows[13].Operation.Get())->Pump, &pump);
  // The rate is stored as a float, so it compares to 8000.0f.
  EXPECT_EQ(FlOperationAs<TFlStartRateOperation>(rows[15].Operation.Get())->Rate, 8000.0f);
  EXPECT_EQ(FlOperationAs<TFlSuppliedStringOperation>(rows[3].Operation.Get())->Value, "x");
  const auto* vr = FlOperationAs<TFlSuppliedIntValueRangeOperation>(rows[8].Operation.Get());
  EXPECT_EQ(vr->Value, 1);
  EXPECT_EQ(vr->Min, 0);
  EXPECT_EQ(vr->Max, 2);
  EXPECT_TRUE(vr->RangesFilled);
  // The supplied operation was created after the clock one, and its ID is expected to be larger.
  EXPECT_GT(rows[1].Operation->OperationID(), rows[0].Operation->OperationID());
}

// ---------------------------------------------------------------------------
// Source pins

TEST_F(StdTypesTest, SourcesSendTheirTypesInOrderWithTheirOwnSubmitFunctions) {
  // The expected stream types of each kind, in registration order.
  struct TRow {
    ESource Kind;
    std::vector<TGUID> Types;
  };
  // Each kind adds one type to the previous kind's list: clock, then float, then real, then real
  // ranged.
  const TRow rows[] = {
      {ESource::Float, {FlStreamID::ClockStream, FlStreamID::Float}},
      {ESource::Real, {FlStreamID::ClockStream, FlStreamID::Float, FlStreamID::Real}},
      {ESource::Ranged, {FlStreamID::ClockStream, FlStreamID::Float, FlStreamID::Real, FlStreamID::RealRanged}},
  };
  // The clock source offers only the clock type.
  auto clock = TFlClockSourcePin::Create(&FOwnerA);
  EXPECT_EQ(clock->StreamTypes().size(), 1u);
  // QueryStream is true for ClockStream because the source takes upstream clock operations.
  EXPECT_TRUE(clock->QueryStream(FlStreamID::ClockStream));  // it receives upstream clock operations
  EXPECT_EQ(clock->MaxConnections(), -1);
  for (const TRow& r : rows) {
    TSourceProbe s = MakeSource(r.Kind, FOwnerA);
    const std::vector<TFlPinTypeEntry> types = s.Pin->StreamTypes();
    ASSERT_EQ(types.size(), r.Types.size());
    for (size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(types[i].ID, r.Types[i]) << i;
      EXPECT_TRUE(types[i].SubmitFunction.Assigned()) << i;
      // The object bound to each submit function is the pin itself, addressed as a
      // TFlClockSourcePin, whichever type entry it belongs to.
      EXPECT_EQ(types[i].SubmitFunction.Object, static_cast<void*>(static_cast<TFlClockSourcePin*>(s.Pin.get())));
    }
    EXPECT_EQ(s.Pin->MaxConnections(), -1);
  }
}

// Writes and submits, counted at a sink that receives every type of the pin.
TEST_F(StdTypesTest, AWriteThatChangesNothingSendsNothingASubmitAlwaysSends) {
  // Sends is the number of non-new-link deliveries the actions must cause.
  struct TRow {
    const char* Name;
    ESource Kind;
    std::function<void(TFlSourcePin*)> Act;
    size_t Sends;
  };
  // Each cast is paired with the matching Kind in its rows, so the static_cast always names the
  // pin's real class.
  auto real = [](TFlSourcePin* p) { return static_cast<TFlRealSourcePin*>(p); };
  auto single = [](TFlSourcePin* p) { return static_cast<TFlFloatSourcePin*>(p); };
  auto ranged = [](TFlSourcePin* p) { return static_cast<TFlRealRangedSourcePin*>(p); };
  const TRow rows[] = {
      {"RealSameValueTwice", ESource::Real,
       [&](TFlSourcePin* p) {
         // The second write repeats the stored value, so only the first one sends.
         real(p)->SetValue(2.5);
         real(p)->SetValue(2.5);
       },
       1},
      {"RealSubmitTwice", ESource::Real,
       [&](TFlSourcePin* p) {
         real(p)->SubmitReal(2.5);
         real(p)->SubmitReal(2.5);
       },
       2},
      {"RealSubmitThenSameValue", ESource::Real,
       [&](TFlSourcePin* p) {
         // The submit sends and also stores 2.5, so the later SetValue(2.5) finds nothing changed
         // and sends nothing.
         real(p)->SubmitReal(2.5);
         real(p)->SetValue(2.5);
       },
       1},
      {"RealInitialValue", ESource::Real, [&](TFlSourcePin* p) { real(p)->SetValue(0.0); }, 0},
      {"RealTwoValues", ESource::Real,
       [&](TFlSourcePin* p) {
         real(p)->SetValue(1);
         real(p)->SetValue(2);
       },
       2},
      {"FloatSameValueTwice", ESource::Float,
       [&](TFlSourcePin* p) {
         single(p)->SetValue(1.5f);
         single(p)->SetValue(1.5f);
       },
       1},
      {"RangedSameValueTwice", ESource::Ranged,
       [&](TFlSourcePin* p) {
         ranged(p)->SetValue(3);
         ranged(p)->SetValue(3);
       },
       1},
      {"RangedSameMinTwiceThenMax", ESource::Ranged,
       [&](TFlSourcePin* p) {
         // The repeated SetMin changes nothing. SetMax does change the range, so the row counts
         // two sends.
         ranged(p)->SetMin(-1);
         ranged(p)->SetMin(-1);
         ranged(p)->SetMax(5);
       },
       2},
      {"RangedSubmitsAlwaysSend", ESource::Ranged,
       [&](TFlSourcePin* p) {
         // Submits always send, value ranges and range-only alike. The row therefore counts three
         // sends.
         ranged(p)->SubmitValueRange(1, 0, 2);
         ranged(p)->SubmitValueRange(1, 0, 2);
         ranged(p)->SubmitRange(0, 2);
       },
       3},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TSourceProbe s = MakeSource(r.Kind, FOwnerA);
    // The sink takes all three real-family interfaces, so any kind of source links to it directly,
    // without a converter.
    auto sink = CreatePin<TRecordingSink<IFlFloatStream, IFlRealStream, IFlRealRangedStream>>(&FOwnerB);
    ASSERT_TRUE(sink->Connect(s.Pin.get()));
    r.Act(s.Pin.get());
    // Sent() leaves out the new-link delivery that Connect caused.
    EXPECT_EQ(sink->Sent().size(), r.Sends);
  }
}

TEST_F(StdTypesTest, RangedWritesKeepTheirFieldsAndSendTheStoredOnes) {
  // A ranged source's setters keep each field and send what is stored.
  auto pin = TFlRealRangedSourcePin::Create(&FOwnerA);
  auto sink = CreatePin<TRecordingSink<IFlRealRangedStream>>(&FOwnerB);
  ASSERT_TRUE(sink->Connect(pin.get()));
  pin->SetMin(-2);
  pin->SetMax(8);
  pin->SetValue(3);
  EXPECT_EQ(pin->Min(), -2);
  EXPECT_EQ(pin->Max(), 8);
  EXPECT_EQ(pin->Value(), 3);
  const std::vector<TSeen> sent = sink->Sent();
  // There are three sends: SetMin, SetMax and SetValue. sent[1], from SetMax, must carry the -2
  // stored by SetMin. sent[2], from SetValue, must carry both stored bounds.
  ASSERT_EQ(sent.size(), 3u);
  const auto* lastRange = FlOperationAs<TFlSuppliedRealRangeOperation>(sent[1].Operation.Get());
  ASSERT_NE(lastRange, nullptr);
  EXPECT_EQ(lastRange->Min, -2);
  EXPECT_EQ(lastRange->Max, 8);
  const auto* value = FlOperationAs<TFlSuppliedRealValueRangeOperation>(sent[2].Operation.Get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value, 3);
  EXPECT_EQ(value->Min, -2);
  EXPECT_EQ(value->Max, 8);
  // The value-range operation goes out under the RealRanged type, the type this sink links at.
  EXPECT_EQ(sent[2].Type, FlStreamID::RealRanged);
}

// A real value reaches a float sink as the nearest float.
TEST_F(StdTypesTest, RealToFloatSinkDeliversTheValueRoundedToSingle) {
  const double inf = std::numeric_limits<double>::infinity();
  struct TRow {
    double Sent;
    double Arrives;
  };
  // These rows show float rounding. 2^24 + 1 = 16777217 has no float, so it rounds to the even
  // neighbour 16777216. 1e-50 underflows to 0, and ±1e300 overflow to ±infinity. 0x1.fffffefp127
  // lies below the midpoint between the largest float and 2^128, so it rounds down. 0x1.ffffffp127
  // is exactly that midpoint, so it ties to even and becomes infinity.
  const TRow rows[] = {
      {0.1, double(0.1f)},
      {1.0 / 3, double(1.0f / 3)},
      {16777217.0, 16777216.0},
      {1e-50, 0.0},
      {-2.5, -2.5},
      {1e300, inf},
      {-1e300, -inf},
      {0x1.fffffefp127, double(std::numeric_limits<float>::max())},
      {0x1.ffffffp127, inf},  // half a step above the largest float: rounds up
  };
  for (ESource kind : {ESource::Real, ESource::Ranged}) {
    TSourceProbe s = MakeSource(kind, FOwnerA);
    TSinkProbe sink = MakeSink(ESink::Float, FOwnerB);
    ASSERT_TRUE(sink.Pin->Connect(s.Pin.get()));
    // Both real sources link to the float sink at the Float type, so the sink receives values that
    // are already floats.
    EXPECT_EQ(s.Pin->GetConnectionID(sink.Pin.get()), FlStreamID::Float);
    for (const TRow& r : rows) {
      s.Send(r.Sent);
      EXPECT_EQ(sink.Value(), r.Arrives) << r.Sent;
      EXPECT_EQ(sink.Events->Value, r.Arrives) << r.Sent;
    }
    // FlRoundToSingle keeps NaN as NaN rather than turning it into a number.
    EXPECT_TRUE(std::isnan(FlRoundToSingle(std::nan(""))));
  }
}

// Linking hands the new sink the source's current value at once.
TEST_F(StdTypesTest, ANewLinkReceivesTheCurrentValueAtOnce) {
  struct TRow {
    const char* Name;
    ESource Source;
    ESink Sink;
    double Current;
    double Arrives;
    bool ViaConverter;
  };
  // The int64 row uses 1e15 + 1, which both int64 and double hold exactly, so any loss would show.
  const TRow rows[] = {
      {"FloatToFloat", ESource::Float, ESink::Float, 2.5, 2.5, false},
      {"FloatToReal", ESource::Float, ESink::Real, 2.5, 2.5, false},
      {"RealToReal", ESource::Real, ESink::Real, 0.3, 0.3, false},
      {"RealToFloatRounded", ESource::Real, ESink::Float, 0.3, double(0.3f), false},
      {"RangedToReal", ESource::Ranged, ESink::Real, 4.5, 4.5, false},
      {"RangedToRangedOnly", ESource::Ranged, ESink::RealRangedOnly, 4.5, 4.5, false},
      {"IntThroughConverterToFloat", ESource::Int, ESink::Float, 7, 7, true},
      {"Int64ThroughConverterToReal", ESource::Int64, ESink::Real, 1e15 + 1, 1e15 + 1, true},
      {"IntRangedThroughConverter", ESource::IntRanged, ESink::RealRangedOnly, -9, -9, true},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TSourceProbe s = MakeSource(r.Source, FOwnerA);
    // The value is stored with no sink linked yet. Only the new-link delivery can bring it to the
    // sink.
    s.Send(r.Current);  // no sink yet
    TSinkProbe sink = MakeSink(r.Sink, FOwnerB);
    ASSERT_TRUE(sink.Pin->Connect(s.Pin.get()));
    // FormatConverter yields a converter only when the link needed one.
    EXPECT_EQ(bool(sink.Pin->FormatConverter()), r.ViaConverter);
    EXPECT_EQ(sink.Value(), r.Arrives);
    // Recording sinks raise no events, so only their value is checked.
    if (r.Sink != ESink::RealRangedOnly) {
      EXPECT_EQ(sink.Events->Data, 1);
      // The event reports the sink pin itself as the sender, not the source.
      EXPECT_EQ(sink.Events->Sender, sink.Pin.get());
    }
  }
}

// A second sink behind the same converter gets the current value; the first
// one is not sent it again.
TEST_F(StdTypesTest, ANewLinkThroughASharedConverterReachesOnlyTheNewSink) {
  // Both sinks sit behind one converter.
  TSourceProbe s = MakeSource(ESource::Int, FOwnerA);
  s.Send(5);
  TSinkProbe first = MakeSink(ESink::Float, FOwnerB);
  TSinkProbe second = MakeSink(ESink::Float, FOwnerB);
  ASSERT_TRUE(first.Pin->Connect(s.Pin.get()));
  ASSERT_TRUE(second.Pin->Connect(s.Pin.get()));
  // Both links use the same converter object.
  EXPECT_EQ(first.Pin->FormatConverter(), second.Pin->FormatConverter());
  // Each sink got exactly one event when the links were made. Linking the second sink did not
  // resend the current value to the first.
  EXPECT_EQ(first.Events->Data, 1);
  EXPECT_EQ(second.Events->Data, 1);
  EXPECT_EQ(second.Value(), 5);
  s.Send(6);
  // A later send reaches both sinks once through the shared converter.
  EXPECT_EQ(first.Events->Data, 2);
  EXPECT_EQ(second.Events->Data, 2);
  EXPECT_EQ(first.Value(), 6);
}

// A ranged source gives a real sink the value only, and a range alone
// changes nothing there.
TEST_F(StdTypesTest, RangedSourceToRealSinkSendsPlainValuesTheSinkFollowsTheValue) {
  auto pin = TFlRealRangedSourcePin::CreateLock(&FOwnerA, FOwnerA.Lock, Ref<IFlLock>());
  TSinkProbe sink = MakeSink(ESink::Real, FOwnerB);
  auto recorder = CreatePin<TRecordingSink<IFlRealStream>>(&FOwnerB);
  ASSERT_TRUE(sink.Pin->Connect(pin.get()));
  ASSERT_TRUE(recorder->Connect(pin.get()));
  // The real sink links at Real, not RealRanged, so it receives plain values.
  EXPECT_EQ(pin->GetConnectionID(sink.Pin.get()), FlStreamID::Real);
  // The new-link event is already counted here, so the counts below start from it.
  const int atLink = sink.Events->Data;
  pin->SubmitValueRange(3, 0, 10);
  EXPECT_EQ(sink.Value(), 3);
  // Range-only changes, whether submitted or set, raise no data event at a real sink and leave its
  // value at 3.
  pin->SubmitRange(-5, 5);
  pin->SetMax(50);
  EXPECT_EQ(sink.Value(), 3);
  EXPECT_EQ(sink.Events->Data - atLink, 1);
  pin->SetValue(4);
  EXPECT_EQ(sink.Value(), 4);
  EXPECT_EQ(sink.Events->Data - atLink, 2);
  // The new-link delivery carried a plain real value.
  ASSERT_FALSE(recorder->Seen.empty());
  // Even from a ranged source, the new-link delivery over a Real link is a plain real operation.
  EXPECT_EQ(KindOf(recorder->Seen.front().Operation.Get()), "real");
  EXPECT_TRUE(recorder->Seen.front().State.Contains(nsNewLink));
}

// An assigned notification event replaces the default delivery for every
// handler, and its answer is the result of the send.
TEST_F(StdTypesTest, ANotificationEventReplacesTheDefaultDelivery) {
  std::vector<std::pair<IFlDataStream*, bool>> calls;  // handler, new link
  // With the event assigned, the sink's own data event never fires. Every delivery, the new-link
  // one included, goes to the lambda instead.
  auto real = TFlRealSourcePin::CreateEx(
      &FOwnerA, [&](IFlDataStream* AHandler, PDataTypeID, IFlNotifyOperation*, TFlNotifyState AState) {
        calls.emplace_back(AHandler, AState.Contains(nsNewLink));
        return TFlNotifyResult(nrDataChanged);
      });
  TSinkProbe sink = MakeSink(ESink::Real, FOwnerB);
  ASSERT_TRUE(sink.Pin->Connect(real.get()));
  EXPECT_EQ(sink.Events->Data, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].second);
  // The handler passed to the event is the sink's IFlDataStream interface.
  EXPECT_EQ(calls[0].first, Supports<IFlDataStream>(static_cast<IFlStream*>(sink.Pin.get())).Get());
  Ref<TFlSuppliedRealOperation> op = TFlSuppliedRealOperation::Create(1);
  // The event's answer becomes the result of Notify.
  EXPECT_TRUE(real->Notify(op.Get()).Contains(nrDataChanged));
  EXPECT_EQ(sink.Events->Data, 0);
  EXPECT_EQ(calls.size(), 2u);

  std::vector<IFlFloatStream*> floatCalls;
  // A float source's event receives the IFlFloatStream of each handler.
  auto single =
      TFlFloatSourcePin::CreateLockEx(&FOwnerA, FOwnerA.Lock, Ref<IFlLock>(),
                                      [&](IFlFloatStream* AHandler, PDataTypeID, IFlNotifyOperation*, TFlNotifyState) {
                                        floatCalls.push_back(AHandler);
                                        return TFlNotifyResult();
                                      });
  TSinkProbe floatSink = MakeSink(ESink::Float, FOwnerB);
  ASSERT_TRUE(floatSink.Pin->Connect(single.get()));
  single->SetValue(2);
  // There are two calls: the new-link delivery and the SetValue.
  EXPECT_EQ(floatCalls.size(), 2u);
  EXPECT_EQ(floatSink.Events->Data, 0);
}

TEST_F(StdTypesTest, ClockTicksReachClockReceiversAndUpstreamOperationsTheClockEvent) {
  std::vector<std::pair<TFlBasicPin*, std::string>> upstream;
  auto clock = TFlClockSourcePin::CreateEx(
      &FOwnerA, [&](TFlBasicPin* ASender, PDataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState) {
        upstream.emplace_back(ASender, FlOperationIs<TFlStopOperation>(AOperation) ? "stop" : "other");
        return TFlNotifyResult(nrDataChanged);
      });
  auto receiver = CreatePin<TRecordingSink<IFlClockStream>>(&FOwnerB);
  // Registering ClockStream with FlUpstreamSubmit lets the receiver send operations upstream under
  // that type.
  receiver->StreamType.AddType(FlStreamID::ClockStream, FlUpstreamSubmit());
  receiver->Answer = nrDataChanged;
  ASSERT_TRUE(receiver->Connect(clock.get()));
  EXPECT_EQ(clock->GetConnectionID(receiver.get()), FlStreamID::ClockStream);
  // Drops the new-link delivery, so Seen[1] below comes from Clock().
  receiver->Seen.clear();
  // The receiver answers nrDataChanged, but the source's Notify still returns an empty result.
  EXPECT_TRUE(clock->Notify(TFlClockOperation::Create().Get()).Empty());  // the receiver's answer is not passed back
  clock->Clock();
  // One delivery comes from the Notify and one from Clock().
  ASSERT_EQ(receiver->Seen.size(), 2u);
  EXPECT_EQ(KindOf(receiver->Seen[1].Operation.Get()), "clock");
  EXPECT_EQ(receiver->Seen[1].Type, FlStreamID::ClockStream);

  Ref<TFlStopOperation> stop = TFlStopOperation::Create();
  // The stop operation travels upstream to the clock's event, and the event's answer comes back as
  // the result.
  EXPECT_TRUE(receiver->Notify(stop.Get()).Contains(nrDataChanged));
  ASSERT_EQ(upstream.size(), 1u);
  EXPECT_EQ(upstream[0].first, clock.get());
  EXPECT_EQ(upstream[0].second, "stop");

  // Without an event the upstream operation goes nowhere.
  auto plain = TFlFloatSourcePin::Create(&FOwnerA);
  // The plain float source has no event, so the receiver's upstream stop gets an empty answer.
  auto other = CreatePin<TRecordingSink<IFlFloatStream>>(&FOwnerB);
  other->StreamType.AddType(FlStreamID::Float, FlUpstreamSubmit());
  ASSERT_TRUE(other->Connect(plain.get()));
  EXPECT_TRUE(other->Notify(stop.Get()).Empty());
}

// Upstream operations at a converter's output pin go on through its input
// pin to the source.
TEST_F(StdTypesTest, UpstreamOperationsPassThroughAConverter) {
  // An Integer source cannot reach the float sink directly, so the link goes through a converter.
  auto source = CreatePin<TOpSource>(&FOwnerA, FlStreamID::Integer);
  TSinkProbe sink = MakeSink(ESink::Float, FOwnerB);
  // The sink sends upstream with the type of the link at the source.
  sink.Pin->StreamType.AddType(FlStreamID::Integer, FlUpstreamSubmit());
  ASSERT_TRUE(sink.Pin->Connect(source.get()));
  // This test needs a converter between the pins, or it proves nothing about passing through one.
  ASSERT_TRUE(sink.Pin->FormatConverter());
  Ref<TFlStartRateOperation> start = TFlStartRateOperation::Create(100);
  // The start rate operation goes upstream from the sink. nrDataChanged is TOpSource's own answer.
  EXPECT_TRUE(sink.Pin->Notify(start.Get()).Contains(nrDataChanged));
  ASSERT_EQ(source->Upstream.size(), 1u);
  // The very same operation object reaches the source, not a copy.
  EXPECT_EQ(source->Upstream[0].Get(), start.Get());
}

// ---------------------------------------------------------------------------
// Reach: each source linked to a sink of every type, with the value that
// arrives; refused links change nothing.

struct TReachCase {
  // One row of the reach table.
  const char* Name;
  ESource Source;
  ESink Sink;
  bool Links;
  // Empty for refused links, which return before it is read.
  TGUID LinkType;  // the type at the source
  bool ViaConverter;
  double Sent;
  double Arrives;
};

// Inherits the pin and object counting of StdTypesTest.
class Reach : public StdTypesTest, public ::testing::WithParamInterface<TReachCase> {};

TEST_P(Reach, SourceToSinkLinksDirectlyOrThroughAConverterAndDeliversTheValue) {
  const TReachCase& c = GetParam();
  TSourceProbe s = MakeSource(c.Source, FOwnerA);
  TSinkProbe sink = MakeSink(c.Sink, FOwnerB);
  EXPECT_EQ(sink.Pin->Connect(s.Pin.get()), c.Links);
  // A refused link must leave no sink entry at the source.
  EXPECT_EQ(s.Pin->SinkCount(), c.Links ? 1 : 0);
  EXPECT_EQ(bool(sink.Pin->FormatConverter()), c.ViaConverter);
  if (!c.Links) return;
  EXPECT_EQ(s.Pin->GetConnectionID(sink.Pin.get()), c.LinkType);
  s.Send(c.Sent);
  EXPECT_EQ(sink.Value(), c.Arrives);
}

// 2^40 + 1 is exact in int64 and double, but not in float. A float path shows up as
// double(float(Big64)).
const double Big64 = double((int64_t(1) << 40) + 1);

// The refused rows match the standard converter list below. There is no Float to Integer, Real to
// DateTime, Int to Int64, IntRanged to Real or DateTime to Real entry. The converter rows show the
// conversion in their values, for example 16777217 arriving as 16777216 through IntToFloat.
INSTANTIATE_TEST_SUITE_P(
    Table, Reach,
    ::testing::Values(
        TReachCase{"FloatToFloat", ESource::Float, ESink::Float, true, FlStreamID::Float, false, 1.25, 1.25},
        TReachCase{"FloatToReal", ESource::Float, ESink::Real, true, FlStreamID::Float, false, 1.25, 1.25},
        TReachCase{"FloatToRealOnlyViaFloatToReal", ESource::Float, ESink::RealOnly, true, FlStreamID::Float, true,
                   1.25, 1.25},
        TReachCase{"FloatToIntegerRefused", ESource::Float, ESink::Integer, false, {}, false, 0, 0},
        TReachCase{"RealToReal", ESource::Real, ESink::Real, true, FlStreamID::Real, false, 0.1, 0.1},
        TReachCase{"RealToFloat", ESource::Real, ESink::Float, true, FlStreamID::Float, false, 0.1, double(0.1f)},
        TReachCase{"RealToRealOnly", ESource::Real, ESink::RealOnly, true, FlStreamID::Real, false, 0.1, 0.1},
        TReachCase{"RealToDateTimeRefused", ESource::Real, ESink::DateTime, false, {}, false, 0, 0},
        TReachCase{"RangedToReal", ESource::Ranged, ESink::Real, true, FlStreamID::Real, false, 2.5, 2.5},
        TReachCase{"RangedToFloat", ESource::Ranged, ESink::Float, true, FlStreamID::Float, false, 0.1, double(0.1f)},
        TReachCase{"RangedToRangedOnly", ESource::Ranged, ESink::RealRangedOnly, true, FlStreamID::RealRanged, false,
                   2.5, 2.5},
        TReachCase{"IntToInteger", ESource::Int, ESink::Integer, true, FlStreamID::Integer, false, -7, -7},
        TReachCase{"IntToIntAndRanged", ESource::Int, ESink::IntRanged, true, FlStreamID::Integer, false, 7, 7},
        TReachCase{"IntToFloatViaIntToFloat", ESource::Int, ESink::Float, true, FlStreamID::Integer, true, 16777217,
                   16777216},
        TReachCase{"IntToRealViaIntToReal", ESource::Int, ESink::Real, true, FlStreamID::Integer, true, 16777217,
                   16777217},
        TReachCase{"IntToInt64Refused", ESource::Int, ESink::Int64, false, {}, false, 0, 0},
        TReachCase{"Int64ToInt64", ESource::Int64, ESink::Int64, true, FlStreamID::Int64, false, Big64, Big64},
        TReachCase{"Int64ToInt64AndRanged", ESource::Int64, ESink::Int64Ranged, true, FlStreamID::Int64, false, Big64,
                   Big64},
        TReachCase{"Int64ToFloatViaInt64ToFloat", ESource::Int64, ESink::Float, true, FlStreamID::Int64, true, Big64,
                   double(float(Big64))},
        TReachCase{"Int64ToRealViaInt64ToReal", ESource::Int64, ESink::Real, true, FlStreamID::Int64, true, Big64,
                   Big64},
        TReachCase{"IntRangedToIntAndRanged", ESource::IntRanged, ESink::IntRanged, true, FlStreamID::IntRanged, false,
                   5, 5},
        TReachCase{"IntRangedToRangedOnlyViaConverter", ESource::IntRanged, ESink::RealRangedOnly, true,
                   FlStreamID::IntRanged, true, 5, 5},
        TReachCase{"IntRangedToRealRefused", ESource::IntRanged, ESink::Real, false, {}, false, 0, 0},
        TReachCase{"Int64RangedToInt64AndRanged", ESource::Int64Ranged, ESink::Int64Ranged, true,
                   FlStreamID::Int64Ranged, false, Big64, Big64},
        TReachCase{"Int64RangedToRangedOnlyViaConverter", ESource::Int64Ranged, ESink::RealRangedOnly, true,
                   FlStreamID::Int64Ranged, true, Big64, Big64},
        TReachCase{"DateTimeToDateTime", ESource::DateTime, ESink::DateTime, true, FlStreamID::DateTime, false,
                   45000.75, 45000.75},
        TReachCase{"DateTimeToRealRefused", ESource::DateTime, ESink::Real, false, {}, false, 0, 0}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---------------------------------------------------------------------------
// Converters

TEST(StandardConverters, TheRegistryStartsWithThemInOrder) {
  // The standard list as the library defines it, compared with what the registry holds.
  const std::vector<TFlTypeConverterEntry> standard = FlStandardTypeConverters();
  const std::vector<TFlTypeConverterEntry> entries = TypeConverterEntries();
  // The seven standard pairs, in their expected registry order.
  const std::pair<TGUID, TGUID> pairs[] = {
      {FlStreamID::Integer, FlStreamID::Float},
      {FlStreamID::Integer, FlStreamID::Real},
      {FlStreamID::Int64, FlStreamID::Float},
      {FlStreamID::Int64, FlStreamID::Real},
      {FlStreamID::Float, FlStreamID::Real},
      {FlStreamID::IntRanged, FlStreamID::RealRanged},
      {FlStreamID::Int64Ranged, FlStreamID::RealRanged},
  };
  ASSERT_EQ(standard.size(), std::size(pairs));
  // The registry may hold more entries after the standard ones, so only its first seven are
  // checked.
  ASSERT_GE(entries.size(), std::size(pairs));
  for (size_t i = 0; i < std::size(pairs); ++i) {
    EXPECT_EQ(entries[i].InputID, pairs[i].first) << i;
    EXPECT_EQ(entries[i].OutputID, pairs[i].second) << i;
    EXPECT_EQ(entries[i].ConverterClass, standard[i].ConverterClass) << i;
    // The lookup index of each pair is its position in the registry.
    EXPECT_EQ(FindTypeConverter(pairs[i].first, pairs[i].second), int32_t(i));
  }
  EXPECT_EQ(GetTypeConverter(FlStreamID::Float, FlStreamID::Real),
            TFlFormatConverter::ClassOf<TFlFloatToRealFormatConverter>());
}

// One converter scenario. IsConverter checks the class of the converter the link received.
struct TConverterCase {
  const char* Name;
  ESource Source;
  ESink Sink;  // receives only the converter's output type
  std::function<Ref<TFlNotifyOperation>()> Operation;
  bool (*IsConverter)(TFlFormatConverter*);
  std::string Kind;  // of the operation that arrives
  double Value, Min, Max;
};

// dynamic_cast yields null for any other class, so Is<T> answers only for T and its derived
// classes.
template <class T>
bool Is(TFlFormatConverter* AConverter) {
  return dynamic_cast<T*>(AConverter) != nullptr;
}

class Converter : public StdTypesTest, public ::testing::WithParamInterface<TConverterCase> {};

// The source sends one operation; the sink behind the converter records
// what arrives.
TEST_P(Converter, OneLinkThroughEachStandardConverter) {
  const TConverterCase& c = GetParam();
  TSourceProbe s = MakeSource(c.Source, FOwnerA);
  std::vector<TSeen>* seen = nullptr;
  TFlPinPtr<TFlSinkPin> sink;
  // The sink takes only the converter's output type, so linking forces that converter.
  if (c.Sink == ESink::Float) {
    auto p = CreatePin<TRecordingSink<IFlFloatStream>>(&FOwnerB);
    seen = &p->Seen;
    sink = std::move(p);
  } else if (c.Sink == ESink::RealOnly) {
    auto p = CreatePin<TRecordingSink<IFlRealStream>>(&FOwnerB);
    seen = &p->Seen;
    sink = std::move(p);
  } else {
    auto p = CreatePin<TRecordingSink<IFlRealRangedStream>>(&FOwnerB);
    seen = &p->Seen;
    sink = std::move(p);
  }
  ASSERT_TRUE(sink->Connect(s.Pin.get()));
  Ref<TFlFormatConverter> converter = sink->FormatConverter();
  ASSERT_TRUE(converter);
  EXPECT_TRUE(c.IsConverter(converter.Get()));
  // The source keeps exactly one converter for this link.
  EXPECT_EQ(s.Pin->ConverterCount(), 1);
  // Empties the record, so it holds only what the sends below bring.
  seen->clear();
  Ref<TFlNotifyOperation> op = c.Operation();
  // Every case uses a TOpSource, because Send is that class's method.
  auto* source = dynamic_cast<TOpSource*>(s.Pin.get());
  ASSERT_NE(source, nullptr);
  source->Send(op);
  // An operation that carries no value of the input type is not converted.
  source->Send(TFlStartOperation::Create());
  // A single record means the start operation, which carries no input value, did not get through
  // the converter.
  ASSERT_EQ(seen->size(), 1u);
  TFlNotifyOperation* arrived = (*seen)[0].Operation.Get();
  // The converter builds a new operation rather than passing the source's one along.
  EXPECT_NE(arrived, op.Get());  // a new operation
  EXPECT_EQ(KindOf(arrived), c.Kind);
  // A range-only operation has no value, and ValueOf would give NaN. Its bounds are checked
  // instead.
  if (c.Kind == "real range") {
    const auto* range = FlOperationAs<TFlSuppliedRealRangeOperation>(arrived);
    EXPECT_EQ(range->Min, c.Min);
    EXPECT_EQ(range->Max, c.Max);
  } else {
    EXPECT_EQ(ValueOf(arrived), c.Value);
  }
  if (c.Kind == "real value range") {
    const auto* ranged = FlOperationAs<TFlSuppliedRealValueRangeOperation>(arrived);
    EXPECT_EQ(ranged->Min, c.Min);
    EXPECT_EQ(ranged->Max, c.Max);
  }
  // Releases the test's converter reference and the only sink. The source must then keep no
  // converter.
  converter.Reset();
  sink.reset();
  EXPECT_EQ(s.Pin->ConverterCount(), 0);  // dropped with its last sink
}

// 2^53 + 1 rounds to 2^53 in a double. double(float(Large)) gives the float result.
const int64_t Large = (int64_t(1) << 53) + 1;  // no float, no double holds it exactly

// The IntRanged rows show the converter's choices. A value range with RangesFilled true becomes a
// real value range. With RangesFilled false, or for a plain integer, it becomes a plain real, so
// 16777217 keeps its exact value. A range alone becomes a real range.
INSTANTIATE_TEST_SUITE_P(
    Table, Converter,
    ::testing::Values(TConverterCase{"IntToFloat", ESource::Int, ESink::Float,
                                     [] { return TFlSuppliedIntegerOperation::Create(16777217); },
                                     &Is<TFlIntToFloatFormatConverter>, "single", 16777216, 0, 0},
                      TConverterCase{"IntToReal", ESource::Int, ESink::RealOnly,
                                     [] { return TFlSuppliedIntegerOperation::Create(-2147483647 - 1); },
                                     &Is<TFlIntToRealFormatConverter>, "real", -2147483648.0, 0, 0},
                      TConverterCase{"Int64ToFloat", ESource::Int64, ESink::Float,
                                     [] { return TFlSuppliedInt64Operation::Create(Large); },
                                     &Is<TFlInt64ToFloatFormatConverter>, "single", double(float(Large)), 0, 0},
                      TConverterCase{"Int64ToReal", ESource::Int64, ESink::RealOnly,
                                     [] { return TFlSuppliedInt64Operation::Create(int64_t(1) << 40); },
                                     &Is<TFlInt64ToRealFormatConverter>, "real", double(int64_t(1) << 40), 0, 0},
                      TConverterCase{"FloatToReal", ESource::SingleOps, ESink::RealOnly,
                                     [] { return TFlSuppliedSingleOperation::Create(0.1f); },
                                     &Is<TFlFloatToRealFormatConverter>, "real", double(0.1f), 0, 0},
                      TConverterCase{"IntRangedWithRange", ESource::IntRanged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedIntValueRangeOperation::Create(5, -10, 10, true); },
                                     &Is<TFlIntToRealRangedFormatConverter>, "real value range", 5, -10, 10},
                      TConverterCase{"IntRangedWithoutRange", ESource::IntRanged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedIntValueRangeOperation::Create(16777217, -10, 10, false); },
                                     &Is<TFlIntToRealRangedFormatConverter>, "real", 16777217, 0, 0},
                      TConverterCase{"IntRangedPlainValue", ESource::IntRanged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedIntegerOperation::Create(3); },
                                     &Is<TFlIntToRealRangedFormatConverter>, "real", 3, 0, 0},
                      TConverterCase{"IntRangedRangeOnly", ESource::IntRanged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedIntRangeOperation::Create(-4, 4); },
                                     &Is<TFlIntToRealRangedFormatConverter>, "real range", 0, -4, 4},
                      TConverterCase{"Int64RangedWithRange", ESource::Int64Ranged, ESink::RealRangedOnly,
                                     [] {
                                       // 2^40 with a range from 0 to 2^41 is exact in a double, so
                                       // the value and both bounds must arrive unchanged.
                                       return TFlSuppliedInt64ValueRangeOperation::Create(int64_t(1) << 40, 0,
                                                                                          int64_t(1) << 41, true);
                                     },
                                     &Is<TFlInt64ToRealRangedFormatConverter>, "real value range",
                                     double(int64_t(1) << 40), 0, double(int64_t(1) << 41)},
                      TConverterCase{"Int64RangedWithoutRange", ESource::Int64Ranged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedInt64ValueRangeOperation::Create(-3, 0, 9, false); },
                                     &Is<TFlInt64ToRealRangedFormatConverter>, "real", -3, 0, 0},
                      TConverterCase{"Int64RangedRangeOnly", ESource::Int64Ranged, ESink::RealRangedOnly,
                                     [] { return TFlSuppliedInt64RangeOperation::Create(-(int64_t(1) << 40), 7); },
                                     &Is<TFlInt64ToRealRangedFormatConverter>, "real range", 0,
                                     -double(int64_t(1) << 40), 7}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---------------------------------------------------------------------------
// Sink pins receiving operations

struct TSinkCase {
  // One operation dispatched straight to a sink, and what the sink should report.
  const char* Name;
  ESink Sink;
  std::function<Ref<TFlNotifyOperation>()> Operation;
  // How many data and range events the single operation must raise.
  int Data, Range;  // calls of the data and range events
  double Value, Min, Max;
  bool RangesFilled;
};

class SinkReceives : public StdTypesTest, public ::testing::WithParamInterface<TSinkCase> {};

// Each sink starts at 0 (range 0..0), receives one operation and reports it.
TEST_P(SinkReceives, TakesTheValuesOfItsOperationsAndIgnoresOthers) {
  // No link is made. The operation goes straight to the sink's DispatchData.
  const TSinkCase& c = GetParam();
  TSinkProbe sink = MakeSink(c.Sink, FOwnerB);
  Ref<TFlNotifyOperation> op = c.Operation();
  auto* stream = static_cast<IFlBasicStream*>(static_cast<TFlStreamPin*>(sink.Pin.get()));
  // Sinks give no answer, whether they take the operation or ignore it.
  EXPECT_TRUE(stream->DispatchData(&FlStreamID::DataStream, op.Get(), {}).Empty());
  EXPECT_EQ(sink.Events->Data, c.Data);
  EXPECT_EQ(sink.Events->Range, c.Range);
  EXPECT_EQ(sink.Value(), c.Value);
  // The sender is checked only when an event fired.
  if (c.Data + c.Range > 0) {
    EXPECT_EQ(sink.Events->Sender, sink.Pin.get());
  }
  if (c.Data > 0) {
    EXPECT_EQ(sink.Events->Value, c.Value);
  }
  // Only ranged sinks set Min and Max, so only they check ranges and RangesFilled.
  if (sink.Min) {
    EXPECT_EQ(sink.Min(), c.Min);
    EXPECT_EQ(sink.Max(), c.Max);
    if (c.Data + c.Range > 0) {
      EXPECT_EQ(sink.Events->Min, c.Min);
      EXPECT_EQ(sink.Events->Max, c.Max);
    }
    EXPECT_EQ(sink.Events->RangesFilled, c.RangesFilled);
  }
}

// A fractional day count, so that truncation to whole days would show.
const double Day = 45000.25;  // a date-time: a day count with its fraction

// The sinks filter by class. A float sink ignores real operations, while a real sink takes a
// single operation widened. An integer sink ignores int64 operations. A value range whose ranges
// are not filled leaves the stored range at 0..0, and an int range sink ignores an int64 range.
INSTANTIATE_TEST_SUITE_P(
    Table, SinkReceives,
    ::testing::Values(
        TSinkCase{"FloatTakesSingle", ESink::Float, [] { return TFlSuppliedSingleOperation::Create(1.5f); }, 1, 0, 1.5,
                  0, 0, false},
        TSinkCase{"FloatIgnoresReal", ESink::Float, [] { return TFlSuppliedRealOperation::Create(1.5); }, 0, 0, 0, 0, 0,
                  false},
        TSinkCase{"RealTakesReal", ESink::Real, [] { return TFlSuppliedRealOperation::Create(0.1); }, 1, 0, 0.1, 0, 0,
                  false},
        TSinkCase{"RealTakesValueOfValueRange", ESink::Real,
                  [] { return TFlSuppliedRealValueRangeOperation::Create(7, -1, 99); }, 1, 0, 7, 0, 0, false},
        TSinkCase{"RealTakesSingleWidened", ESink::Real, [] { return TFlSuppliedSingleOperation::Create(0.1f); }, 1, 0,
                  double(0.1f), 0, 0, false},
        TSinkCase{"RealIgnoresRangeOnly", ESink::Real, [] { return TFlSuppliedRealRangeOperation::Create(1, 2); }, 0, 0,
                  0, 0, 0, false},
        TSinkCase{"RealIgnoresStart", ESink::Real, [] { return TFlStartRateOperation::Create(5); }, 0, 0, 0, 0, 0,
                  false},
        TSinkCase{"IntegerTakesInteger", ESink::Integer, [] { return TFlSuppliedIntegerOperation::Create(-42); }, 1, 0,
                  -42, 0, 0, false},
        TSinkCase{"IntegerTakesValueOfValueRange", ESink::Integer,
                  [] { return TFlSuppliedIntValueRangeOperation::Create(3, 0, 9); }, 1, 0, 3, 0, 0, false},
        TSinkCase{"IntegerIgnoresInt64", ESink::Integer, [] { return TFlSuppliedInt64Operation::Create(5); }, 0, 0, 0,
                  0, 0, false},
        TSinkCase{"IntegerIgnoresReal", ESink::Integer, [] { return TFlSuppliedRealOperation::Create(5); }, 0, 0, 0, 0,
                  0, false},
        TSinkCase{"Int64TakesInt64", ESink::Int64, [] { return TFlSuppliedInt64Operation::Create(Large); }, 1, 0,
                  double(Large), 0, 0, false},
        TSinkCase{"Int64IgnoresInteger", ESink::Int64, [] { return TFlSuppliedIntegerOperation::Create(5); }, 0, 0, 0,
                  0, 0, false},
        TSinkCase{"DateTimeTakesDateTime", ESink::DateTime,
                  [] { return TFlSuppliedDateTimeOperation::Create(TDateTime(Day)); }, 1, 0, Day, 0, 0, false},
        TSinkCase{"DateTimeIgnoresReal", ESink::DateTime, [] { return TFlSuppliedRealOperation::Create(Day); }, 0, 0, 0,
                  0, 0, false},
        TSinkCase{"IntRangedValueWithRange", ESink::IntRanged,
                  [] { return TFlSuppliedIntValueRangeOperation::Create(5, -10, 10, true); }, 1, 0, 5, -10, 10, true},
        TSinkCase{"IntRangedValueRangeNotFilled", ESink::IntRanged,
                  [] { return TFlSuppliedIntValueRangeOperation::Create(5, -10, 10, false); }, 1, 0, 5, 0, 0, false},
        TSinkCase{"IntRangedPlainValue", ESink::IntRanged, [] { return TFlSuppliedIntegerOperation::Create(6); }, 1, 0,
                  6, 0, 0, false},
        TSinkCase{"IntRangedRangeOnly", ESink::IntRanged, [] { return TFlSuppliedIntRangeOperation::Create(-3, 3); }, 0,
                  1, 0, -3, 3, false},
        TSinkCase{"IntRangedIgnoresInt64Range", ESink::IntRanged,
                  [] { return TFlSuppliedInt64RangeOperation::Create(-3, 3); }, 0, 0, 0, 0, 0, false},
        TSinkCase{"Int64RangedValueWithRange", ESink::Int64Ranged,
                  [] { return TFlSuppliedInt64ValueRangeOperation::Create(Large, -Large, Large, true); }, 1, 0,
                  double(Large), -double(Large), double(Large), true},
        TSinkCase{"Int64RangedPlainValue", ESink::Int64Ranged, [] { return TFlSuppliedInt64Operation::Create(-1); }, 1,
                  0, -1, 0, 0, false},
        TSinkCase{"Int64RangedRangeOnly", ESink::Int64Ranged,
                  [] { return TFlSuppliedInt64RangeOperation::Create(1, Large); }, 0, 1, 0, 1, double(Large), false},
        TSinkCase{"Int64RangedIgnoresClock", ESink::Int64Ranged, [] { return TFlClockOperation::Create(); }, 0, 0, 0, 0,
                  0, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A range-only operation keeps the value; a later plain value reports the
// kept range with RangesFilled false.
TEST_F(StdTypesTest, RangedSinkKeepsItsRangeForPlainValues) {
  TSinkProbe sink = MakeSink(ESink::IntRanged, FOwnerB);
  auto* stream = static_cast<IFlBasicStream*>(static_cast<TFlStreamPin*>(sink.Pin.get()));
  // A null type ID is accepted. The sink goes by the operation's class.
  stream->DispatchData(nullptr, TFlSuppliedIntValueRangeOperation::Create(4, 0, 8).Get(), {});
  // The range-only operation keeps the value at 4 and raises one range event.
  stream->DispatchData(nullptr, TFlSuppliedIntRangeOperation::Create(-1, 1).Get(), {});
  EXPECT_EQ(sink.Value(), 4);
  EXPECT_EQ(sink.Events->Range, 1);
  // The plain value raises a data event that reports the kept range -1..1, with RangesFilled
  // false.
  stream->DispatchData(nullptr, TFlSuppliedIntegerOperation::Create(9).Get(), {});
  EXPECT_EQ(sink.Value(), 9);
  EXPECT_EQ(sink.Events->Data, 2);
  EXPECT_EQ(sink.Events->Min, -1);
  EXPECT_EQ(sink.Events->Max, 1);
  EXPECT_FALSE(sink.Events->RangesFilled);
}

TEST_F(StdTypesTest, SinksReceiveTheirInterfacesAndKeepTheirCustomData) {
  TObject data;
  // The two empty braces are the event parameters, left unassigned here.
  auto floatSink = TFlFloatSinkPin::Create(&FOwnerB, {}, &data);
  EXPECT_EQ(floatSink->CustomData(), &data);
  EXPECT_TRUE(floatSink->QueryStream(FlStreamID::Float));
  EXPECT_FALSE(floatSink->QueryStream(FlStreamID::Real));
  auto realSink = TFlRealSinkPin::Create(&FOwnerB);
  EXPECT_TRUE(realSink->QueryStream(FlStreamID::Real));
  // A real sink also accepts the Float type.
  EXPECT_TRUE(realSink->QueryStream(FlStreamID::Float));
  auto ranged = TFlInt64AndRangedSinkPin::Create(&FOwnerB, {}, {}, &data);
  EXPECT_EQ(ranged->CustomData(), &data);
  EXPECT_TRUE(ranged->QueryStream(FlStreamID::Int64Ranged));
  // The int64 ranged sink takes Int64Ranged and Int64, but not Integer.
  EXPECT_TRUE(ranged->QueryStream(FlStreamID::Int64));
  EXPECT_FALSE(ranged->QueryStream(FlStreamID::Integer));
  auto time = TFlDateTimeSinkPin::Create(&FOwnerB);
  EXPECT_TRUE(time->QueryStream(FlStreamID::DateTime));
  // A date-time sink reports itself as a sink pin.
  EXPECT_EQ(time->GetPinType(), ptSink);
}

}  // namespace
