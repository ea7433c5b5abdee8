/*
 * Provides the standard value pins and the converters between their value types. A clock source
 * pin registers a clock stream and, in its float, real and ranged-real descendants, value stream
 * types; the value setters store the new value and send a matching operation to all sinks through
 * Notify. Each value submit function picks a delivery by which stream interface the receiver
 * supports: its own type, a real rounded to float, or, for a new link to a sink with none of
 * these, the current value sent through that sink's converter. Sink pins read values out of
 * operations. A value converter pairs an input sink pin with an output source pin; ConvertAndSend
 * turns an incoming operation into the output type and sends it from the output pin, and
 * FlStandardTypeConverters lists which converter serves which pair of stream types.
 */
#include "pins/FlStdTypes.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// Hands AOperation to AStream; the receiver's answer is not passed back.
void Deliver(IFlBasicStream* AStream, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  // The receiver's result is discarded, so every caller of Deliver returns an empty result of its
  // own.
  AStream->DispatchData(ADataTypeID, AOperation, AState);
}

// The delivery to a receiver of the source's own type (float to a float
// receiver, real to a real receiver, value and range to a ranged receiver):
// the event's answer when one is assigned; else, for a new link, the current
// value made by AMakeCurrent, otherwise the operation unchanged.
template <class TEvent, class IHandler, class FMakeCurrent>
TFlNotifyResult DeliverOwnType(const TEvent& AEvent, IHandler* AHandler, PDataTypeID ADataTypeID,
                               IFlNotifyOperation* AOperation, TFlNotifyState AState, FMakeCurrent AMakeCurrent) {
  // An assigned event replaces the default delivery entirely; its result is the only one that
  // reaches the sender.
  if (AEvent) return AEvent(AHandler, ADataTypeID, AOperation, AState);
  if (AState.Contains(nsNewLink)) {
    // On a new link the incoming operation is not forwarded; AMakeCurrent is called only on this
    // path, so the current value is read at send time.
    Ref<TFlNotifyOperation> current = AMakeCurrent();
    Deliver(AHandler, ADataTypeID, current.Get(), AState);
  } else {
    Deliver(AHandler, ADataTypeID, AOperation, AState);
  }
  return {};
}

// The delivery of a real source to a receiver of floats only: the event's
// answer; else, for a new link, the current value rounded to float;
// otherwise the operation, a real value replaced by its float.
TFlNotifyResult DeliverRealAsFloat(const TFlPinNotificationEvent& AEvent, IFlFloatStream* AHandler,
                                   PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState AState,
                                   double ACurrent) {
  if (AEvent) return AEvent(AHandler, ADataTypeID, AOperation, AState);
  if (AState.Contains(nsNewLink)) {
    // A new float receiver gets the current real rounded by FlRoundToSingle, so 1e39 arrives as
    // positive infinity rather than an undefined conversion.
    Ref<TFlSuppliedSingleOperation> current = TFlSuppliedSingleOperation::Create(FlRoundToSingle(ACurrent));
    Deliver(AHandler, ADataTypeID, current.Get(), AState);
  } else if (const auto* real = FlOperationAs<TFlSuppliedRealOperation>(AOperation)) {
    Ref<TFlSuppliedSingleOperation> single = TFlSuppliedSingleOperation::Create(FlRoundToSingle(real->Value));
    Deliver(AHandler, ADataTypeID, single.Get(), AState);
  } else {
    Deliver(AHandler, ADataTypeID, AOperation, AState);
  }
  return {};
}

// A new link whose sink receives none of the source's types went through a
// converter: the current value goes through it to that sink.
template <class FMakeCurrent>
TFlNotifyResult NewLinkThroughConverter(TFlSourcePin* ASource, IFlStream* AHandler, TFlNotifyState AState,
                                        FMakeCurrent AMakeCurrent) {
  // Outside a new link this path sends nothing and answers with an empty result.
  if (!AState.Contains(nsNewLink)) return {};
  Ref<TFlNotifyOperation> current = AMakeCurrent();
  // The helper checks that the handler is a sink still linked to ASource and that its converter is
  // a value converter; otherwise nothing is sent.
  return FlSendCurrentValueThroughConverter(ASource, AHandler, current.Get());
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

float FlRoundToSingle(double AValue) {
  // From half an ulp above the largest float on, IEEE rounding gives
  // infinity; below that the conversion is defined.
  constexpr double Overflow = 0x1.ffffffp127;
  // Example: 3.5e38 is past the threshold and gives positive infinity, -3.5e38 gives negative
  // infinity. NaN fails the comparison anyway and is excluded explicitly, so it reaches the cast
  // and stays NaN.
  if (std::fabs(AValue) >= Overflow && !std::isnan(AValue))
    return AValue > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(AValue);
}

// The object argument is ignored; a handler without IFlBasicStream gets nothing and the result is
// empty.
TFlNotifyResult FlBasicStreamSubmit(void* /*AObject*/, IFlStream* AHandler, PDataTypeID ADataTypeID,
                                    IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  Ref<IFlBasicStream> stream = Supports<IFlBasicStream>(AHandler);
  if (!stream) return {};
  return stream->DispatchData(ADataTypeID, AOperation, AState);
}

TFlNotifyResult FlSendCurrentValueThroughConverter(TFlSourcePin* ASource, IFlStream* AHandler,
                                                   IFlNotifyOperation* AValue) {
  auto* sink = dynamic_cast<TFlSinkPin*>(AHandler);
  // The link must still be recorded: the sink's SourcePin has to be this source, so a sink
  // relinked elsewhere gets nothing.
  if (sink == nullptr || ASource == nullptr || sink->SourcePin() != ASource) return {};
  Ref<TFlFormatConverter> converter = sink->FormatConverter();
  // Only value converters can convert a current value; any other converter type yields an empty
  // result.
  auto* values = dynamic_cast<TFlValueFormatConverter*>(converter.Get());
  if (values == nullptr) return {};
  // The sink is passed as the target, so the converter's output pin serves only this sink and not
  // the converter's other sinks.
  return values->ConvertAndSend(AValue, sink);
}

// ---------------------------------------------------------------------------
// Clock source

TFlClockSourcePin::TFlClockSourcePin(TComponent* AOwner, TFlClockPinNotificationEvent AEvent)
    : TFlClockSourcePin(AOwner, Ref<IFlLock>(), Ref<IFlLock>(), std::move(AEvent)) {}

TFlClockSourcePin::TFlClockSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                     const Ref<IFlLock>& AInputOwnerLock, TFlClockPinNotificationEvent AEvent)
    : TFlSourcePin(AOwner, AOwnerLock, AInputOwnerLock, -1), FPinNotificationEvent(std::move(AEvent)) {
  // Every clock source offers the clock stream from construction, bound to SubmitClock for this
  // pin.
  StreamType.AddType(FlStreamID::ClockStream, TFlSubmit::Bind<&TFlClockSourcePin::SubmitClock>(this));
}

void TFlClockSourcePin::AddValueType(const TGUID& AID) {
  // Every value type added here shares one submit function, bound to SubmitValue for this pin.
  StreamType.AddType(AID, TFlSubmit::Bind<&TFlClockSourcePin::SubmitValue>(this));
}

void TFlClockSourcePin::Clock() {
  // A fresh clock operation is made for each tick and sent to all sinks.
  Ref<TFlClockOperation> operation = TFlClockOperation::Create();
  Notify(operation.Get());
}

TFlNotifyResult TFlClockSourcePin::DispatchData(PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                                                TFlNotifyState AState) {
  // With no event assigned, data dispatched to this pin is dropped and the result is empty.
  if (!FPinNotificationEvent) return {};
  return FPinNotificationEvent(this, ADataTypeID, AOperation, AState);
}

TFlNotifyResult TFlClockSourcePin::SubmitClock(IFlStream* AHandler, PDataTypeID ADataTypeID,
                                               IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  // Receivers without IFlClockStream get nothing, and the result is empty whatever the receiver
  // answers.
  if (Ref<IFlClockStream> clock = Supports<IFlClockStream>(AHandler))
    Deliver(clock.Get(), ADataTypeID, AOperation, AState);
  return {};
}

TFlNotifyResult TFlClockSourcePin::SubmitValue(IFlStream* /*AHandler*/, PDataTypeID /*ADataTypeID*/,
                                               IFlNotifyOperation* /*AOperation*/, TFlNotifyState /*AState*/) {
  return {};
}

void* TFlClockSourcePin::FindInterface(const TGUID& AIID) noexcept {
  // The clock and basic stream interfaces are answered here before the base pin is asked.
  if (void* p = InterfaceOf<IFlClockStream, IFlBasicStream>(this, AIID)) return p;
  return TFlSourcePin::FindInterface(AIID);
}

// ---------------------------------------------------------------------------
// Float source

TFlFloatSourcePin::TFlFloatSourcePin(TComponent* AOwner, TFlFloatPinNotificationEvent AEvent)
    : TFlFloatSourcePin(AOwner, Ref<IFlLock>(), Ref<IFlLock>(), std::move(AEvent)) {}

TFlFloatSourcePin::TFlFloatSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                     const Ref<IFlLock>& AInputOwnerLock, TFlFloatPinNotificationEvent AEvent)
    : TFlClockSourcePin(AOwner, AOwnerLock, AInputOwnerLock), FPinNotificationEvent(std::move(AEvent)) {
  // The float pin offers the Float type in addition to the clock stream.
  AddValueType(FlStreamID::Float);
}

void TFlFloatSourcePin::SetValue(float AValue) {
  // exchange stores the new value and returns the old one; an equal value sends nothing. NaN never
  // compares equal, so setting NaN sends every time.
  if (FValue.exchange(AValue) == AValue) return;
  Ref<TFlSuppliedSingleOperation> operation = TFlSuppliedSingleOperation::Create(AValue);
  Notify(operation.Get());
}

TFlNotifyResult TFlFloatSourcePin::SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID,
                                               IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  // The lambda reads FValue when a new link is served, not when SubmitValue is entered.
  auto current = [this] { return TFlSuppliedSingleOperation::Create(FValue.load()); };
  if (Ref<IFlFloatStream> single = Supports<IFlFloatStream>(AHandler))
    return DeliverOwnType(FPinNotificationEvent, single.Get(), ADataTypeID, AOperation, AState, current);
  return NewLinkThroughConverter(this, AHandler, AState, current);
}

// ---------------------------------------------------------------------------
// Real source

TFlRealSourcePin::TFlRealSourcePin(TComponent* AOwner, TFlPinNotificationEvent AEvent)
    : TFlRealSourcePin(AOwner, Ref<IFlLock>(), Ref<IFlLock>(), std::move(AEvent)) {}

TFlRealSourcePin::TFlRealSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                   const Ref<IFlLock>& AInputOwnerLock, TFlPinNotificationEvent AEvent)
    : TFlClockSourcePin(AOwner, AOwnerLock, AInputOwnerLock), FPinNotificationEvent(std::move(AEvent)) {
  // The real pin offers both Float and Real, so float-only receivers can link to it directly.
  AddValueType(FlStreamID::Float);
  AddValueType(FlStreamID::Real);
}

void TFlRealSourcePin::SetValue(double AValue) {
  // Same rule as the float pin: unchanged values are not sent, NaN always is.
  if (FValue.exchange(AValue) == AValue) return;
  Ref<TFlSuppliedRealOperation> operation = TFlSuppliedRealOperation::Create(AValue);
  Notify(operation.Get());
}

void TFlRealSourcePin::SubmitReal(double AValue) {
  // Unlike SetValue, this stores and sends even when the value did not change.
  FValue.store(AValue);
  Ref<TFlSuppliedRealOperation> operation = TFlSuppliedRealOperation::Create(AValue);
  Notify(operation.Get());
}

TFlNotifyResult TFlRealSourcePin::SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID,
                                              IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  auto current = [this] { return TFlSuppliedRealOperation::Create(FValue.load()); };
  // Real receivers are tried first, so a receiver supporting both real and float gets the
  // unrounded value.
  if (Ref<IFlRealStream> real = Supports<IFlRealStream>(AHandler))
    return DeliverOwnType(FPinNotificationEvent, static_cast<IFlDataStream*>(real.Get()), ADataTypeID, AOperation,
                          AState, current);
  // A float-only receiver gets real values narrowed through DeliverRealAsFloat.
  if (Ref<IFlFloatStream> single = Supports<IFlFloatStream>(AHandler))
    return DeliverRealAsFloat(FPinNotificationEvent, single.Get(), ADataTypeID, AOperation, AState, FValue.load());
  return NewLinkThroughConverter(this, AHandler, AState, current);
}

// ---------------------------------------------------------------------------
// Ranged real source

TFlRealRangedSourcePin::TFlRealRangedSourcePin(TComponent* AOwner, TFlPinNotificationEvent AEvent)
    : TFlRealRangedSourcePin(AOwner, Ref<IFlLock>(), Ref<IFlLock>(), std::move(AEvent)) {}

TFlRealRangedSourcePin::TFlRealRangedSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                               const Ref<IFlLock>& AInputOwnerLock, TFlPinNotificationEvent AEvent)
    : TFlClockSourcePin(AOwner, AOwnerLock, AInputOwnerLock), FPinNotificationEvent(std::move(AEvent)) {
  AddValueType(FlStreamID::Float);
  AddValueType(FlStreamID::Real);
  // The ranged pin offers Float, Real and RealRanged, so plain float and real receivers can link
  // without a converter.
  AddValueType(FlStreamID::RealRanged);
}

void TFlRealRangedSourcePin::SetValue(double AValue) {
  // A changed value is sent together with the current bounds.
  if (FValue.exchange(AValue) == AValue) return;
  SubmitValueRange(AValue, FMin.load(), FMax.load());
}

void TFlRealRangedSourcePin::SetMin(double AValue) {
  // A changed bound sends only the range; e.g. SetMin(0) with a maximum of 10 sends the range 0 to
  // 10 and no value.
  if (FMin.exchange(AValue) == AValue) return;
  SubmitRange(AValue, FMax.load());
}

void TFlRealRangedSourcePin::SetMax(double AValue) {
  if (FMax.exchange(AValue) == AValue) return;
  SubmitRange(FMin.load(), AValue);
}

// Stores all three before sending, so the current-value lambdas see the new values on later new
// links.
void TFlRealRangedSourcePin::SubmitValueRange(double AValue, double AMin, double AMax) {
  FValue.store(AValue);
  FMin.store(AMin);
  FMax.store(AMax);
  Ref<TFlSuppliedRealValueRangeOperation> operation = TFlSuppliedRealValueRangeOperation::Create(AValue, AMin, AMax);
  Notify(operation.Get());
}

// Stores both bounds and sends a range operation that carries no value.
void TFlRealRangedSourcePin::SubmitRange(double AMin, double AMax) {
  FMin.store(AMin);
  FMax.store(AMax);
  Ref<TFlSuppliedRealRangeOperation> operation = TFlSuppliedRealRangeOperation::Create(AMin, AMax);
  Notify(operation.Get());
}

TFlNotifyResult TFlRealRangedSourcePin::SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID,
                                                    IFlNotifyOperation* AOperation, TFlNotifyState AState) {
  // A real receiver gets only the value on a new link, not the range, because this branch is
  // checked before the ranged one.
  if (Ref<IFlRealStream> real = Supports<IFlRealStream>(AHandler))
    return DeliverOwnType(FPinNotificationEvent, static_cast<IFlDataStream*>(real.Get()), ADataTypeID, AOperation,
                          AState, [this] { return TFlSuppliedRealOperation::Create(FValue.load()); });
  if (Ref<IFlFloatStream> single = Supports<IFlFloatStream>(AHandler))
    return DeliverRealAsFloat(FPinNotificationEvent, single.Get(), ADataTypeID, AOperation, AState, FValue.load());
  // Ranged receivers and the converter route get value and both bounds as the current value.
  auto current = [this] { return TFlSuppliedRealValueRangeOperation::Create(FValue.load(), FMin.load(), FMax.load()); };
  if (Ref<IFlRealRangedStream> ranged = Supports<IFlRealRangedStream>(AHandler))
    return DeliverOwnType(FPinNotificationEvent, static_cast<IFlDataStream*>(ranged.Get()), ADataTypeID, AOperation,
                          AState, current);
  return NewLinkThroughConverter(this, AHandler, AState, current);
}

// ---------------------------------------------------------------------------
// Sink pins

bool TFlFloatSinkPin::ValueOf(IFlNotifyOperation* AOperation, float& AValue) {
  // Only single operations match; on a mismatch AValue is left untouched and false is returned.
  const auto* single = FlOperationAs<TFlSuppliedSingleOperation>(AOperation);
  if (single == nullptr) return false;
  AValue = single->Value;
  return true;
}

bool TFlIntegerSinkPin::ValueOf(IFlNotifyOperation* AOperation, int32_t& AValue) {
  const auto* integer = FlOperationAs<TFlSuppliedIntegerOperation>(AOperation);
  if (integer == nullptr) return false;
  AValue = integer->Value;
  return true;
}

bool TFlInt64SinkPin::ValueOf(IFlNotifyOperation* AOperation, int64_t& AValue) {
  const auto* integer = FlOperationAs<TFlSuppliedInt64Operation>(AOperation);
  if (integer == nullptr) return false;
  AValue = integer->Value;
  return true;
}

bool TFlRealSinkPin::ValueOf(IFlNotifyOperation* AOperation, double& AValue) {
  // Real operations are preferred; a single operation is also accepted and widened to double.
  if (const auto* real = FlOperationAs<TFlSuppliedRealOperation>(AOperation)) {
    AValue = real->Value;
    return true;
  }
  if (const auto* single = FlOperationAs<TFlSuppliedSingleOperation>(AOperation)) {
    AValue = single->Value;
    return true;
  }
  return false;
}

bool TFlDateTimeSinkPin::ValueOf(IFlNotifyOperation* AOperation, TDateTime& AValue) {
  const auto* time = FlOperationAs<TFlSuppliedDateTimeOperation>(AOperation);
  if (time == nullptr) return false;
  AValue = time->Value;
  return true;
}

// ---------------------------------------------------------------------------
// Format converters

TFlNotifyResult TFlValueFormatConverter::ConvertAndSend(IFlNotifyOperation* AOperation, TFlBasicPin* ATarget) {
  Ref<TFlNotifyOperation> converted = Convert(AOperation);
  TFlSourcePin* output = OutputPin();
  // Convert answers empty for operations it does not handle; then nothing is sent and the result
  // is empty.
  if (!converted || output == nullptr) return {};
  // A null ATarget sends to every sink of the output pin; a sink gives ConvertAndSend for one
  // addressed sink.
  return output->NotifyTo(converted.Get(), ATarget);
}

void TFlValueFormatConverter::SetValuePins(TFlPinPtr<TFlSinkPin> AInputPin, TFlPinPtr<TFlClockSourcePin> AOutputPin,
                                           const TGUID& AInputType) {
  // The input pin accepts the converter's input type through the upstream submit function.
  AInputPin->StreamType.AddType(AInputType, FlUpstreamSubmit());
  AOutputPin->SetClockNotificationEvent(
      [this](TFlBasicPin*, PDataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState) {
        // Operations dispatched to the output pin are handed to the input pin's Notify; with no
        // input pin the result is empty.
        TFlSinkPin* input = InputPin();
        return input != nullptr ? input->Notify(AOperation) : TFlNotifyResult();
      });
  // release hands ownership of the output pin to a base-typed pointer for SetPins.
  SetPins(std::move(AInputPin), TFlPinPtr<TFlSourcePin>(AOutputPin.release()));
}

namespace {

// The output pin of a converter: no owner lock but the converter's, no input
// lock.
template <class TSource>
TFlPinPtr<TFlClockSourcePin> MakeOutput(TFlFormatConverter* AConverter) {
  // The output pin's owner lock is the converter's lock, and it has no input owner lock.
  return CreatePin<TSource>(AConverter, AConverter->Lock(), Ref<IFlLock>());
}

template <class TSink>
TFlPinPtr<TFlSinkPin> MakeInput(TFlValueFormatConverter* AConverter) {
  // The input pin wraps the sink type in TFlConverterInputPin for this converter.
  return CreatePin<TFlConverterInputPin<TSink>>(AConverter);
}

// The value of an integer operation of width TValue (with or without a
// range); false for other operations.
template <class TValue>
bool IntegralValue(IFlNotifyOperation* AOperation, TValue& AValue) {
  // Matches TFlSuppliedIntegralOperation of this width, which also matches ranged integer
  // operations, as the comment above says.
  const auto* integer = FlOperationAs<TFlSuppliedIntegralOperation<TValue>>(AOperation);
  if (integer == nullptr) return false;
  AValue = integer->Value;
  return true;
}

// The value of an integer operation of width TValue as a new TResultOp of
// its value type; nothing for other operations.
template <class TValue, class TResultOp>
Ref<TFlNotifyOperation> IntegralAs(IFlNotifyOperation* AOperation) {
  TValue value;
  if (!IntegralValue(AOperation, value)) return {};
  // The value is cast to the result's Value type; e.g. int32 16777217 becomes float 16777216 under
  // round-to-nearest.
  return TResultOp::Create(static_cast<std::remove_cv_t<decltype(TResultOp::Value)>>(value));
}

// What a ranged integer operation becomes as a ranged real.
template <class TValue>
Ref<TFlNotifyOperation> RangedToReal(IFlNotifyOperation* AOperation) {
  using TValueRangeOp = TFlSuppliedIntegralValueRangeOperation<TValue>;
  using TRangeOp = TFlSuppliedIntegralRangeOperation<TValue>;
  // A value-range operation counts as ranged only when RangesFilled is set; otherwise it falls
  // through and, if nothing else matches, is sent as a plain real value.
  if (const auto* ranged = FlOperationAs<TValueRangeOp>(AOperation); ranged != nullptr && ranged->RangesFilled)
    return TFlSuppliedRealValueRangeOperation::Create(double(ranged->Value), double(ranged->Min), double(ranged->Max));
  // A range-only operation keeps its bounds and carries no value.
  if (const auto* range = FlOperationAs<TRangeOp>(AOperation))
    return TFlSuppliedRealRangeOperation::Create(double(range->Min), double(range->Max));
  TValue value;
  // A plain integer becomes a real; e.g. 42 gives 42.0. Any other operation gives an empty result
  // and ConvertAndSend sends nothing.
  if (IntegralValue(AOperation, value)) return TFlSuppliedRealOperation::Create(double(value));
  return {};
}

}  // namespace

TFlIntToFloatFormatConverter::TFlIntToFloatFormatConverter() {
  SetValuePins(MakeInput<TFlIntegerSinkPin>(this), MakeOutput<TFlFloatSourcePin>(this), FlStreamID::Integer);
}

Ref<TFlNotifyOperation> TFlIntToFloatFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // Integer to single through the cast above, rounding large magnitudes.
  return IntegralAs<int32_t, TFlSuppliedSingleOperation>(AOperation);
}

TFlIntToRealFormatConverter::TFlIntToRealFormatConverter() {
  SetValuePins(MakeInput<TFlIntegerSinkPin>(this), MakeOutput<TFlRealSourcePin>(this), FlStreamID::Integer);
}

Ref<TFlNotifyOperation> TFlIntToRealFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // Every int32 value is exact as a double.
  return IntegralAs<int32_t, TFlSuppliedRealOperation>(AOperation);
}

TFlInt64ToFloatFormatConverter::TFlInt64ToFloatFormatConverter() {
  SetValuePins(MakeInput<TFlInt64SinkPin>(this), MakeOutput<TFlFloatSourcePin>(this), FlStreamID::Int64);
}

Ref<TFlNotifyOperation> TFlInt64ToFloatFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // int64 to single rounds; e.g. 2^53 + 1 becomes 2^53.
  return IntegralAs<int64_t, TFlSuppliedSingleOperation>(AOperation);
}

TFlInt64ToRealFormatConverter::TFlInt64ToRealFormatConverter() {
  SetValuePins(MakeInput<TFlInt64SinkPin>(this), MakeOutput<TFlRealSourcePin>(this), FlStreamID::Int64);
}

Ref<TFlNotifyOperation> TFlInt64ToRealFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // int64 to double rounds beyond 2^53; e.g. 2^53 + 1 becomes 2^53.
  return IntegralAs<int64_t, TFlSuppliedRealOperation>(AOperation);
}

TFlFloatToRealFormatConverter::TFlFloatToRealFormatConverter() {
  SetValuePins(MakeInput<TFlFloatSinkPin>(this), MakeOutput<TFlRealSourcePin>(this), FlStreamID::Float);
}

Ref<TFlNotifyOperation> TFlFloatToRealFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  float value;
  // Only single operations convert, through the float sink's ValueOf; any other yields empty.
  if (!TFlFloatSinkPin::ValueOf(AOperation, value)) return {};
  // The widening is exact; e.g. 0.1f gives 0.100000001490116119384765625.
  return TFlSuppliedRealOperation::Create(double(value));
}

TFlIntToRealRangedFormatConverter::TFlIntToRealRangedFormatConverter() {
  SetValuePins(MakeInput<TFlIntAndRangedSinkPin>(this), MakeOutput<TFlRealRangedSourcePin>(this),
               FlStreamID::IntRanged);
}

Ref<TFlNotifyOperation> TFlIntToRealRangedFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // Ranged int32 operations become ranged real, range-only or plain real operations as
  // RangedToReal decides.
  return RangedToReal<int32_t>(AOperation);
}

TFlInt64ToRealRangedFormatConverter::TFlInt64ToRealRangedFormatConverter() {
  SetValuePins(MakeInput<TFlInt64AndRangedSinkPin>(this), MakeOutput<TFlRealRangedSourcePin>(this),
               FlStreamID::Int64Ranged);
}

Ref<TFlNotifyOperation> TFlInt64ToRealRangedFormatConverter::Convert(IFlNotifyOperation* AOperation) {
  // The same mapping for 64-bit values, whose conversion to double can round above 2^53.
  return RangedToReal<int64_t>(AOperation);
}

// Seven entries, each from-type, to-type and converter class; every pair listed has one converter.
std::vector<TFlTypeConverterEntry> FlStandardTypeConverters() {
  return {
      {FlStreamID::Integer, FlStreamID::Float, TFlFormatConverter::ClassOf<TFlIntToFloatFormatConverter>()},
      {FlStreamID::Integer, FlStreamID::Real, TFlFormatConverter::ClassOf<TFlIntToRealFormatConverter>()},
      {FlStreamID::Int64, FlStreamID::Float, TFlFormatConverter::ClassOf<TFlInt64ToFloatFormatConverter>()},
      {FlStreamID::Int64, FlStreamID::Real, TFlFormatConverter::ClassOf<TFlInt64ToRealFormatConverter>()},
      {FlStreamID::Float, FlStreamID::Real, TFlFormatConverter::ClassOf<TFlFloatToRealFormatConverter>()},
      {FlStreamID::IntRanged, FlStreamID::RealRanged, TFlFormatConverter::ClassOf<TFlIntToRealRangedFormatConverter>()},
      {FlStreamID::Int64Ranged, FlStreamID::RealRanged,
       TFlFormatConverter::ClassOf<TFlInt64ToRealRangedFormatConverter>()},
  };
}
