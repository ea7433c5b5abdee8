// The standard typed pins and the operations they exchange: clock ticks,
// single values (float, real, integer, 64-bit integer, date-time), values with
// ranges, and the start and stop of a stream; the stream interfaces that the
// typed sinks receive, and the standard format converters between them.
//
// Operations. A receiver tells operations apart by class: an operation "is" a
// class when its class is that class or derives from it (FlOperationAs). Each
// class carries the fields its constructor sets and never changes them:
//
//   TFlClockOperation                      a clock tick
//     TFlSuppliedOperation                 a value supplied by a source
//       TFlSuppliedSingleOperation         Value: float
//       TFlSuppliedStringOperation         Value: string
//       TFlSuppliedRealOperation           Value: double
//         TFlSuppliedRealValueRangeOperation   + Min, Max: double
//       TFlSuppliedRealRangeOperation      Min, Max: double (the range only)
//       TFlSuppliedIntegerOperation        Value: int32
//         TFlSuppliedIntValueRangeOperation    + Min, Max: int32, RangesFilled
//       TFlSuppliedIntRangeOperation       Min, Max: int32 (the range only)
//       TFlSuppliedInt64Operation          Value: int64
//         TFlSuppliedInt64ValueRangeOperation  + Min, Max: int64, RangesFilled
//       TFlSuppliedInt64RangeOperation     Min, Max: int64 (the range only)
//       TFlSuppliedDateTimeOperation       Value: TDateTime
//   TFlMasterPumpOperation                 Pump: the object that drives a stream
//   TFlStartOperation                      a stream starts
//     TFlStartRateOperation                Rate: float (samples per second)
//   TFlStopOperation                       a stream stops
//     TFlEndStopOperation                  ... because its data ended
//   TFlFileEndNoStopOperation              a file ended, the stream goes on
//
// A value-range operation is also a value operation, so a plain sink takes
// its value. The integer ones carry RangesFilled: false means Min and Max are
// not set and only the value counts.
//
// Source pins send, in list order (the last type a sink receives wins):
//   TFlClockSourcePin       Clock
//   TFlFloatSourcePin       Clock, Float
//   TFlRealSourcePin        Clock, Float, Real
//   TFlRealRangedSourcePin  Clock, Float, Real, Ranged Real
// The clock type goes through SubmitClock, the other types through the pin's
// SubmitValue, which shapes the operation for the receiving interface (a real
// value becomes a float for a float-only sink) and gives a new link the pin's
// current value. A notification event, when assigned, replaces that default
// for every handler and its answer is the result. Value, Min and Max are not
// guarded by the pin's lock; set the events before the pin is linked.
//
// Sink pins keep the last value they took and call their change event; they
// ignore operations they do not know and always answer the empty set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pins/FlPins.h"
#include "platform/ToolkitTypes.h"

// ---------------------------------------------------------------------------
// Stream interfaces: a pin receives a type by implementing its interface.

struct IFlFloatStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::Float;
};
struct IFlRealStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::Real;
};
struct IFlIntegerStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::Integer;
};
struct IFlInt64Stream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::Int64;
};
struct IFlDateTimeStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::DateTime;
};
struct IFlIntRangedStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::IntRanged;
};
struct IFlInt64RangedStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::Int64Ranged;
};
// No standard sink receives ranged reals; components that want the range
// with the value implement this.
struct IFlRealRangedStream : virtual IFlDataStream {
  static constexpr TGUID IID = FlStreamID::RealRanged;
};

// ---------------------------------------------------------------------------
// Operations

// The operation behind AOperation when its class is T or derives from T;
// none otherwise (and for none).
template <class T>
T* FlOperationAs(IFlNotifyOperation* AOperation) {
  return AOperation != nullptr ? dynamic_cast<T*>(AOperation->Instance()) : nullptr;
}
template <class T>
bool FlOperationIs(IFlNotifyOperation* AOperation) {
  return FlOperationAs<T>(AOperation) != nullptr;
}

class TFlClockOperation : public TFlNotifyOperation {
 public:
  static Ref<TFlClockOperation> Create() { return MakeObject<TFlClockOperation>(); }
};

class TFlSuppliedOperation : public TFlClockOperation {
 public:
  static Ref<TFlSuppliedOperation> Create() { return MakeObject<TFlSuppliedOperation>(); }
};

class TFlSuppliedSingleOperation : public TFlSuppliedOperation {
 public:
  explicit TFlSuppliedSingleOperation(float AValue) : Value(AValue) {}
  static Ref<TFlSuppliedSingleOperation> Create(float AValue) { return MakeObject<TFlSuppliedSingleOperation>(AValue); }
  const float Value;
};

class TFlSuppliedStringOperation : public TFlSuppliedOperation {
 public:
  explicit TFlSuppliedStringOperation(std::string AValue) : Value(std::move(AValue)) {}
  static Ref<TFlSuppliedStringOperation> Create(std::string AValue) {
    return MakeObject<TFlSuppliedStringOperation>(std::move(AValue));
  }
  const std::string Value;
};

class TFlSuppliedRealOperation : public TFlSuppliedOperation {
 public:
  explicit TFlSuppliedRealOperation(double AValue) : Value(AValue) {}
  static Ref<TFlSuppliedRealOperation> Create(double AValue) { return MakeObject<TFlSuppliedRealOperation>(AValue); }
  const double Value;
};

class TFlSuppliedRealValueRangeOperation : public TFlSuppliedRealOperation {
 public:
  TFlSuppliedRealValueRangeOperation(double AValue, double AMin, double AMax)
      : TFlSuppliedRealOperation(AValue), Min(AMin), Max(AMax) {}
  static Ref<TFlSuppliedRealValueRangeOperation> Create(double AValue, double AMin, double AMax) {
    return MakeObject<TFlSuppliedRealValueRangeOperation>(AValue, AMin, AMax);
  }
  const double Min;
  const double Max;
};

class TFlSuppliedRealRangeOperation : public TFlSuppliedOperation {
 public:
  TFlSuppliedRealRangeOperation(double AMin, double AMax) : Min(AMin), Max(AMax) {}
  static Ref<TFlSuppliedRealRangeOperation> Create(double AMin, double AMax) {
    return MakeObject<TFlSuppliedRealRangeOperation>(AMin, AMax);
  }
  const double Min;
  const double Max;
};

// A value of an integer type, with the value-range and range-only classes of
// that type. TValue is int32_t or int64_t; the names below are the classes.
template <class TValue>
class TFlSuppliedIntegralOperation : public TFlSuppliedOperation {
 public:
  explicit TFlSuppliedIntegralOperation(TValue AValue) : Value(AValue) {}
  static Ref<TFlSuppliedIntegralOperation> Create(TValue AValue) {
    return MakeObject<TFlSuppliedIntegralOperation>(AValue);
  }
  const TValue Value;
};

template <class TValue>
class TFlSuppliedIntegralValueRangeOperation : public TFlSuppliedIntegralOperation<TValue> {
 public:
  TFlSuppliedIntegralValueRangeOperation(TValue AValue, TValue AMin, TValue AMax, bool ARangesFilled = true)
      : TFlSuppliedIntegralOperation<TValue>(AValue), Min(AMin), Max(AMax), RangesFilled(ARangesFilled) {}
  static Ref<TFlSuppliedIntegralValueRangeOperation> Create(TValue AValue, TValue AMin, TValue AMax,
                                                            bool ARangesFilled = true) {
    return MakeObject<TFlSuppliedIntegralValueRangeOperation>(AValue, AMin, AMax, ARangesFilled);
  }
  const TValue Min;
  const TValue Max;
  const bool RangesFilled;  // false: Min and Max are not set, only Value counts
};

template <class TValue>
class TFlSuppliedIntegralRangeOperation : public TFlSuppliedOperation {
 public:
  TFlSuppliedIntegralRangeOperation(TValue AMin, TValue AMax) : Min(AMin), Max(AMax) {}
  static Ref<TFlSuppliedIntegralRangeOperation> Create(TValue AMin, TValue AMax) {
    return MakeObject<TFlSuppliedIntegralRangeOperation>(AMin, AMax);
  }
  const TValue Min;
  const TValue Max;
};

using TFlSuppliedIntegerOperation = TFlSuppliedIntegralOperation<int32_t>;
using TFlSuppliedIntValueRangeOperation = TFlSuppliedIntegralValueRangeOperation<int32_t>;
using TFlSuppliedIntRangeOperation = TFlSuppliedIntegralRangeOperation<int32_t>;
using TFlSuppliedInt64Operation = TFlSuppliedIntegralOperation<int64_t>;
using TFlSuppliedInt64ValueRangeOperation = TFlSuppliedIntegralValueRangeOperation<int64_t>;
using TFlSuppliedInt64RangeOperation = TFlSuppliedIntegralRangeOperation<int64_t>;

class TFlSuppliedDateTimeOperation : public TFlSuppliedOperation {
 public:
  explicit TFlSuppliedDateTimeOperation(TDateTime AValue) : Value(AValue) {}
  static Ref<TFlSuppliedDateTimeOperation> Create(TDateTime AValue) {
    return MakeObject<TFlSuppliedDateTimeOperation>(AValue);
  }
  const TDateTime Value;
};

class TFlMasterPumpOperation : public TFlNotifyOperation {
 public:
  explicit TFlMasterPumpOperation(TObject* APump) : Pump(APump) {}
  static Ref<TFlMasterPumpOperation> Create(TObject* APump) { return MakeObject<TFlMasterPumpOperation>(APump); }
  TObject* const Pump;  // not owned
};

class TFlStartOperation : public TFlNotifyOperation {
 public:
  static Ref<TFlStartOperation> Create() { return MakeObject<TFlStartOperation>(); }
};

class TFlStartRateOperation : public TFlStartOperation {
 public:
  explicit TFlStartRateOperation(float ARate) : Rate(ARate) {}
  static Ref<TFlStartRateOperation> Create(float ARate) { return MakeObject<TFlStartRateOperation>(ARate); }
  const float Rate;
};

class TFlStopOperation : public TFlNotifyOperation {
 public:
  static Ref<TFlStopOperation> Create() { return MakeObject<TFlStopOperation>(); }
};

class TFlEndStopOperation : public TFlStopOperation {
 public:
  static Ref<TFlEndStopOperation> Create() { return MakeObject<TFlEndStopOperation>(); }
};

class TFlFileEndNoStopOperation : public TFlNotifyOperation {
 public:
  static Ref<TFlFileEndNoStopOperation> Create() { return MakeObject<TFlFileEndNoStopOperation>(); }
};

// ---------------------------------------------------------------------------
// Events

// Replace the default delivery of a source pin for one handler; the answer is
// the result of the delivery.
using TFlClockPinNotificationEvent = std::function<TFlNotifyResult(
    TFlBasicPin* ASender, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState AState)>;
using TFlFloatPinNotificationEvent = std::function<TFlNotifyResult(
    IFlFloatStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState AState)>;
using TFlPinNotificationEvent = std::function<TFlNotifyResult(IFlDataStream* AHandler, PDataTypeID ADataTypeID,
                                                              IFlNotifyOperation* AOperation, TFlNotifyState AState)>;

// A sink took a value.
using TFlFloatChangeEvent = std::function<void(TFlPin* ASender, float AValue)>;
using TFlIntegerChangeEvent = std::function<void(TFlPin* ASender, int32_t AValue)>;
using TFlInt64ChangeEvent = std::function<void(TFlPin* ASender, int64_t AValue)>;
using TFlRealChangeEvent = std::function<void(TFlPin* ASender, double AValue)>;
using TFlDateTimeChangeEvent = std::function<void(TFlPin* ASender, TDateTime AValue)>;
using TFlIntValueRangeChangeEvent =
    std::function<void(TFlPin* ASender, int32_t AValue, int32_t AMin, int32_t AMax, bool ARangesFilled)>;
using TFlIntRangeChangeEvent = std::function<void(TFlPin* ASender, int32_t AMin, int32_t AMax)>;
using TFlInt64ValueRangeChangeEvent =
    std::function<void(TFlPin* ASender, int64_t AValue, int64_t AMin, int64_t AMax, bool ARangesFilled)>;
using TFlInt64RangeChangeEvent = std::function<void(TFlPin* ASender, int64_t AMin, int64_t AMax)>;

// ---------------------------------------------------------------------------
// Source pins

// Sends clock ticks. It also receives IFlClockStream: operations sent
// upstream to it go to its clock notification event.
class TFlClockSourcePin : public TFlSourcePin, public virtual IFlClockStream {
 public:
  std::string ClassName() const override { return "TFlClockSourcePin"; }

  explicit TFlClockSourcePin(TComponent* AOwner, TFlClockPinNotificationEvent AEvent = {});
  TFlClockSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, const Ref<IFlLock>& AInputOwnerLock,
                    TFlClockPinNotificationEvent AEvent = {});
  static TFlPinPtr<TFlClockSourcePin> Create(TComponent* AOwner) { return CreatePin<TFlClockSourcePin>(AOwner); }
  static TFlPinPtr<TFlClockSourcePin> CreateEx(TComponent* AOwner, TFlClockPinNotificationEvent AEvent) {
    return CreatePin<TFlClockSourcePin>(AOwner, std::move(AEvent));
  }
  static TFlPinPtr<TFlClockSourcePin> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                 const Ref<IFlLock>& AInputOwnerLock) {
    return CreatePin<TFlClockSourcePin>(AOwner, AOwnerLock, AInputOwnerLock);
  }
  static TFlPinPtr<TFlClockSourcePin> CreateLockEx(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                   const Ref<IFlLock>& AInputOwnerLock,
                                                   TFlClockPinNotificationEvent AEvent) {
    return CreatePin<TFlClockSourcePin>(AOwner, AOwnerLock, AInputOwnerLock, std::move(AEvent));
  }

  // Sends a new clock operation to every sink.
  void Clock();

  // An operation sent upstream to this pin: the clock notification event's
  // answer (with this pin as sender); the empty set without one.
  TFlNotifyResult DispatchData(PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation, TFlNotifyState AState) override;

  // The event of the clock type and of upstream operations.
  void SetClockNotificationEvent(TFlClockPinNotificationEvent AEvent) { FPinNotificationEvent = std::move(AEvent); }

  // Submit function of the clock type: hands the operation to the handler's
  // IFlClockStream (the handler's answer is not passed back).
  virtual TFlNotifyResult SubmitClock(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                                      TFlNotifyState AState);
  // Submit function of the value types of the typed sources; base: nothing.
  virtual TFlNotifyResult SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                                      TFlNotifyState AState);

 protected:
  // Lists AID with SubmitValue as its submit function.
  void AddValueType(const TGUID& AID);
  void* FindInterface(const TGUID& AIID) noexcept override;

  TFlClockPinNotificationEvent FPinNotificationEvent;
};

// Sends a float value: clock, then float.
class TFlFloatSourcePin : public TFlClockSourcePin {
 public:
  std::string ClassName() const override { return "TFlFloatSourcePin"; }

  explicit TFlFloatSourcePin(TComponent* AOwner, TFlFloatPinNotificationEvent AEvent = {});
  TFlFloatSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, const Ref<IFlLock>& AInputOwnerLock,
                    TFlFloatPinNotificationEvent AEvent = {});
  static TFlPinPtr<TFlFloatSourcePin> Create(TComponent* AOwner) { return CreatePin<TFlFloatSourcePin>(AOwner); }
  static TFlPinPtr<TFlFloatSourcePin> CreateEx(TComponent* AOwner, TFlFloatPinNotificationEvent AEvent) {
    return CreatePin<TFlFloatSourcePin>(AOwner, std::move(AEvent));
  }
  static TFlPinPtr<TFlFloatSourcePin> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                 const Ref<IFlLock>& AInputOwnerLock) {
    return CreatePin<TFlFloatSourcePin>(AOwner, AOwnerLock, AInputOwnerLock);
  }
  static TFlPinPtr<TFlFloatSourcePin> CreateLockEx(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                   const Ref<IFlLock>& AInputOwnerLock,
                                                   TFlFloatPinNotificationEvent AEvent) {
    return CreatePin<TFlFloatSourcePin>(AOwner, AOwnerLock, AInputOwnerLock, std::move(AEvent));
  }

  float Value() const { return FValue.load(); }
  // Stores and sends AValue when it differs from the current value.
  void SetValue(float AValue);
  void SetPinNotificationEvent(TFlFloatPinNotificationEvent AEvent) { FPinNotificationEvent = std::move(AEvent); }

  // To an IFlFloatStream: the event's answer; else, for a new link, the
  // current value; else the operation unchanged.
  TFlNotifyResult SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                              TFlNotifyState AState) override;

 protected:
  TFlFloatPinNotificationEvent FPinNotificationEvent;
  std::atomic<float> FValue{0.0f};
};

// Sends a real value: clock, float, real.
class TFlRealSourcePin : public TFlClockSourcePin {
 public:
  std::string ClassName() const override { return "TFlRealSourcePin"; }

  explicit TFlRealSourcePin(TComponent* AOwner, TFlPinNotificationEvent AEvent = {});
  TFlRealSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, const Ref<IFlLock>& AInputOwnerLock,
                   TFlPinNotificationEvent AEvent = {});
  static TFlPinPtr<TFlRealSourcePin> Create(TComponent* AOwner) { return CreatePin<TFlRealSourcePin>(AOwner); }
  static TFlPinPtr<TFlRealSourcePin> CreateEx(TComponent* AOwner, TFlPinNotificationEvent AEvent) {
    return CreatePin<TFlRealSourcePin>(AOwner, std::move(AEvent));
  }
  static TFlPinPtr<TFlRealSourcePin> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                const Ref<IFlLock>& AInputOwnerLock) {
    return CreatePin<TFlRealSourcePin>(AOwner, AOwnerLock, AInputOwnerLock);
  }
  static TFlPinPtr<TFlRealSourcePin> CreateLockEx(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                  const Ref<IFlLock>& AInputOwnerLock, TFlPinNotificationEvent AEvent) {
    return CreatePin<TFlRealSourcePin>(AOwner, AOwnerLock, AInputOwnerLock, std::move(AEvent));
  }

  double Value() const { return FValue.load(); }
  // Stores and sends AValue when it differs from the current value.
  void SetValue(double AValue);
  // Stores and sends AValue, also when it equals the current value.
  void SubmitReal(double AValue);
  void SetPinNotificationEvent(TFlPinNotificationEvent AEvent) { FPinNotificationEvent = std::move(AEvent); }

  // To an IFlRealStream: the event, or the current value for a new link, or
  // the operation unchanged. To a float-only IFlFloatStream: the event, or
  // the current value rounded to float, or the operation with a real value
  // replaced by its float. Nothing to other handlers.
  TFlNotifyResult SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                              TFlNotifyState AState) override;

 protected:
  TFlPinNotificationEvent FPinNotificationEvent;
  std::atomic<double> FValue{0.0};
};

// Sends a real value with its range: clock, float, real, ranged real. Real
// and float receivers get the value only (the real and float rules of
// TFlRealSourcePin); a receiver of ranged reals alone gets the range too.
class TFlRealRangedSourcePin : public TFlClockSourcePin {
 public:
  std::string ClassName() const override { return "TFlRealRangedSourcePin"; }

  explicit TFlRealRangedSourcePin(TComponent* AOwner, TFlPinNotificationEvent AEvent = {});
  TFlRealRangedSourcePin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, const Ref<IFlLock>& AInputOwnerLock,
                         TFlPinNotificationEvent AEvent = {});
  static TFlPinPtr<TFlRealRangedSourcePin> Create(TComponent* AOwner) {
    return CreatePin<TFlRealRangedSourcePin>(AOwner);
  }
  static TFlPinPtr<TFlRealRangedSourcePin> CreateEx(TComponent* AOwner, TFlPinNotificationEvent AEvent) {
    return CreatePin<TFlRealRangedSourcePin>(AOwner, std::move(AEvent));
  }
  static TFlPinPtr<TFlRealRangedSourcePin> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                      const Ref<IFlLock>& AInputOwnerLock) {
    return CreatePin<TFlRealRangedSourcePin>(AOwner, AOwnerLock, AInputOwnerLock);
  }
  static TFlPinPtr<TFlRealRangedSourcePin> CreateLockEx(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                                        const Ref<IFlLock>& AInputOwnerLock,
                                                        TFlPinNotificationEvent AEvent) {
    return CreatePin<TFlRealRangedSourcePin>(AOwner, AOwnerLock, AInputOwnerLock, std::move(AEvent));
  }

  double Value() const { return FValue.load(); }
  double Min() const { return FMin.load(); }
  double Max() const { return FMax.load(); }
  // When different: stores it and sends value and range (SubmitValueRange).
  void SetValue(double AValue);
  // When different: stores it and sends the range (SubmitRange).
  void SetMin(double AValue);
  void SetMax(double AValue);
  // Stores all three and sends a value-range operation.
  void SubmitValueRange(double AValue, double AMin, double AMax);
  // Stores both and sends a range operation.
  void SubmitRange(double AMin, double AMax);
  void SetPinNotificationEvent(TFlPinNotificationEvent AEvent) { FPinNotificationEvent = std::move(AEvent); }

  TFlNotifyResult SubmitValue(IFlStream* AHandler, PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                              TFlNotifyState AState) override;

 protected:
  TFlPinNotificationEvent FPinNotificationEvent;
  std::atomic<double> FMin{0.0};
  std::atomic<double> FMax{0.0};
  std::atomic<double> FValue{0.0};
};

// ---------------------------------------------------------------------------
// Sink pins

// A sink of one value type: keeps the last value an operation carried and
// calls the change event with it. TSelf says which operations carry a value
// (ValueOf). Always answers the empty set.
template <class TSelf, class TValue, class TEvent, class... IStreams>
class TFlValueSinkPin : public TFlSinkPin, public virtual IStreams... {
 public:
  explicit TFlValueSinkPin(TComponent* AOwner, TEvent AOnDataChange = {}, TObject* ACustomData = nullptr)
      : TFlSinkPin(AOwner), FOnDataChange(std::move(AOnDataChange)) {
    SetCustomData(ACustomData);
  }
  TFlValueSinkPin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, TEvent AOnDataChange = {},
                  TObject* ACustomData = nullptr)
      : TFlSinkPin(AOwner, AOwnerLock), FOnDataChange(std::move(AOnDataChange)) {
    SetCustomData(ACustomData);
  }
  static TFlPinPtr<TSelf> Create(TComponent* AOwner, TEvent AOnDataChange = {}, TObject* ACustomData = nullptr) {
    return CreatePin<TSelf>(AOwner, std::move(AOnDataChange), ACustomData);
  }
  static TFlPinPtr<TSelf> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, TEvent AOnDataChange = {},
                                     TObject* ACustomData = nullptr) {
    return CreatePin<TSelf>(AOwner, AOwnerLock, std::move(AOnDataChange), ACustomData);
  }

  TValue Value() const { return FValue.load(); }

  TFlNotifyResult DispatchData(PDataTypeID /*ADataTypeID*/, IFlNotifyOperation* AOperation,
                               TFlNotifyState /*AState*/) override {
    TValue value{};
    if (!TSelf::ValueOf(AOperation, value)) return {};
    FValue.store(value);
    if (FOnDataChange) FOnDataChange(this, value);
    return {};
  }

 protected:
  void* FindInterface(const TGUID& AIID) noexcept override {
    if (void* p = InterfaceOf<IStreams..., IFlDataStream, IFlBasicStream>(this, AIID)) return p;
    return TFlSinkPin::FindInterface(AIID);
  }

  TEvent FOnDataChange;
  std::atomic<TValue> FValue{TValue{}};
};

class TFlFloatSinkPin : public TFlValueSinkPin<TFlFloatSinkPin, float, TFlFloatChangeEvent, IFlFloatStream> {
 public:
  using TFlValueSinkPin::TFlValueSinkPin;
  std::string ClassName() const override { return "TFlFloatSinkPin"; }
  // A float value operation.
  static bool ValueOf(IFlNotifyOperation* AOperation, float& AValue);
};

class TFlIntegerSinkPin : public TFlValueSinkPin<TFlIntegerSinkPin, int32_t, TFlIntegerChangeEvent, IFlIntegerStream> {
 public:
  using TFlValueSinkPin::TFlValueSinkPin;
  std::string ClassName() const override { return "TFlIntegerSinkPin"; }
  // A 32-bit integer value operation (also one with a range).
  static bool ValueOf(IFlNotifyOperation* AOperation, int32_t& AValue);
};

class TFlInt64SinkPin : public TFlValueSinkPin<TFlInt64SinkPin, int64_t, TFlInt64ChangeEvent, IFlInt64Stream> {
 public:
  using TFlValueSinkPin::TFlValueSinkPin;
  std::string ClassName() const override { return "TFlInt64SinkPin"; }
  // A 64-bit integer value operation (also one with a range).
  static bool ValueOf(IFlNotifyOperation* AOperation, int64_t& AValue);
};

class TFlRealSinkPin
    : public TFlValueSinkPin<TFlRealSinkPin, double, TFlRealChangeEvent, IFlRealStream, IFlFloatStream> {
 public:
  using TFlValueSinkPin::TFlValueSinkPin;
  std::string ClassName() const override { return "TFlRealSinkPin"; }
  // A real value operation (also one with a range) or a float one, widened.
  static bool ValueOf(IFlNotifyOperation* AOperation, double& AValue);
};

class TFlDateTimeSinkPin
    : public TFlValueSinkPin<TFlDateTimeSinkPin, TDateTime, TFlDateTimeChangeEvent, IFlDateTimeStream> {
 public:
  using TFlValueSinkPin::TFlValueSinkPin;
  std::string ClassName() const override { return "TFlDateTimeSinkPin"; }
  // A date-time value operation.
  static bool ValueOf(IFlNotifyOperation* AOperation, TDateTime& AValue);
};

// A sink of integer values with or without their range (TValue int32_t or
// int64_t). A value-range operation with RangesFilled sets value, minimum
// and maximum and calls the data event with RangesFilled true; a range-only
// operation sets minimum and maximum and calls the range event; a plain value
// (or a value-range operation without RangesFilled) sets the value and calls
// the data event with the kept range and RangesFilled false.
template <class TSelf, class TValue, class TDataEvent, class TRangeEvent, class IRangedStream, class IPlainStream>
class TFlRangedSinkPin : public TFlSinkPin, public virtual IRangedStream, public virtual IPlainStream {
 public:
  TFlRangedSinkPin(TComponent* AOwner, TRangeEvent AOnRangeChange = {}, TDataEvent AOnDataChange = {},
                   TObject* ACustomData = nullptr)
      : TFlSinkPin(AOwner), FOnDataChange(std::move(AOnDataChange)), FOnRangeChange(std::move(AOnRangeChange)) {
    SetCustomData(ACustomData);
  }
  TFlRangedSinkPin(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock, TRangeEvent AOnRangeChange = {},
                   TDataEvent AOnDataChange = {}, TObject* ACustomData = nullptr)
      : TFlSinkPin(AOwner, AOwnerLock),
        FOnDataChange(std::move(AOnDataChange)),
        FOnRangeChange(std::move(AOnRangeChange)) {
    SetCustomData(ACustomData);
  }
  static TFlPinPtr<TSelf> Create(TComponent* AOwner, TRangeEvent AOnRangeChange = {}, TDataEvent AOnDataChange = {},
                                 TObject* ACustomData = nullptr) {
    return CreatePin<TSelf>(AOwner, std::move(AOnRangeChange), std::move(AOnDataChange), ACustomData);
  }
  static TFlPinPtr<TSelf> CreateLock(TComponent* AOwner, const Ref<IFlLock>& AOwnerLock,
                                     TRangeEvent AOnRangeChange = {}, TDataEvent AOnDataChange = {},
                                     TObject* ACustomData = nullptr) {
    return CreatePin<TSelf>(AOwner, AOwnerLock, std::move(AOnRangeChange), std::move(AOnDataChange), ACustomData);
  }

  TValue Value() const { return FValue.load(); }
  TValue Min() const { return FMin.load(); }
  TValue Max() const { return FMax.load(); }

  TFlNotifyResult DispatchData(PDataTypeID /*ADataTypeID*/, IFlNotifyOperation* AOperation,
                               TFlNotifyState /*AState*/) override {
    using TValueOp = TFlSuppliedIntegralOperation<TValue>;
    using TValueRangeOp = TFlSuppliedIntegralValueRangeOperation<TValue>;
    using TRangeOp = TFlSuppliedIntegralRangeOperation<TValue>;
    if (const auto* ranged = FlOperationAs<TValueRangeOp>(AOperation); ranged != nullptr && ranged->RangesFilled) {
      FMin.store(ranged->Min);
      FMax.store(ranged->Max);
      FValue.store(ranged->Value);
      if (FOnDataChange) FOnDataChange(this, ranged->Value, ranged->Min, ranged->Max, true);
    } else if (const auto* range = FlOperationAs<TRangeOp>(AOperation)) {
      FMin.store(range->Min);
      FMax.store(range->Max);
      if (FOnRangeChange) FOnRangeChange(this, range->Min, range->Max);
    } else if (const auto* plain = FlOperationAs<TValueOp>(AOperation)) {
      FValue.store(plain->Value);
      if (FOnDataChange) FOnDataChange(this, plain->Value, FMin.load(), FMax.load(), false);
    }
    return {};
  }

 protected:
  void* FindInterface(const TGUID& AIID) noexcept override {
    if (void* p = InterfaceOf<IRangedStream, IPlainStream, IFlDataStream, IFlBasicStream>(this, AIID)) return p;
    return TFlSinkPin::FindInterface(AIID);
  }

  TDataEvent FOnDataChange;
  TRangeEvent FOnRangeChange;
  std::atomic<TValue> FMin{0};
  std::atomic<TValue> FMax{0};
  std::atomic<TValue> FValue{0};
};

class TFlIntAndRangedSinkPin : public TFlRangedSinkPin<TFlIntAndRangedSinkPin, int32_t, TFlIntValueRangeChangeEvent,
                                                       TFlIntRangeChangeEvent, IFlIntRangedStream, IFlIntegerStream> {
 public:
  using TFlRangedSinkPin::TFlRangedSinkPin;
  std::string ClassName() const override { return "TFlIntAndRangedSinkPin"; }
};

class TFlInt64AndRangedSinkPin
    : public TFlRangedSinkPin<TFlInt64AndRangedSinkPin, int64_t, TFlInt64ValueRangeChangeEvent,
                              TFlInt64RangeChangeEvent, IFlInt64RangedStream, IFlInt64Stream> {
 public:
  using TFlRangedSinkPin::TFlRangedSinkPin;
  std::string ClassName() const override { return "TFlInt64AndRangedSinkPin"; }
};

// ---------------------------------------------------------------------------
// Format converters

// A converter of values: its input pin is a typed sink pin, its output pin a
// typed source pin. Every value the input pin receives is converted into a
// new operation and sent on the output pin; the converter's answer is the
// output pin's. Operations that carry no value of the input type are
// ignored; operations sent upstream to the output pin go on through the
// input pin unchanged.
class TFlValueFormatConverter : public TFlFormatConverter {
 public:
  // The operation AOperation becomes on the output side; none when it
  // carries no value of the input type.
  virtual Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) = 0;
  // Converts AOperation and sends the result on the output pin, to every
  // sink (ATarget none) or to ATarget only; the empty set when nothing was
  // converted.
  TFlNotifyResult ConvertAndSend(IFlNotifyOperation* AOperation, TFlBasicPin* ATarget);

 protected:
  // Keeps both pins (SetPins), lists AInputType on the input pin for
  // upstream operations and sends those that reach the output pin on through
  // the input pin.
  void SetValuePins(TFlPinPtr<TFlSinkPin> AInputPin, TFlPinPtr<TFlClockSourcePin> AOutputPin, const TGUID& AInputType);
};

// The input pin of a value converter: the typed sink TSink, whose
// deliveries the converter converts and sends on.
template <class TSink>
class TFlConverterInputPin : public TSink {
 public:
  explicit TFlConverterInputPin(TFlValueFormatConverter* AConverter)
      : TSink(AConverter, AConverter->Lock()), FConverter(AConverter) {}

  TFlNotifyResult DispatchData(PDataTypeID ADataTypeID, IFlNotifyOperation* AOperation,
                               TFlNotifyState AState) override {
    TSink::DispatchData(ADataTypeID, AOperation, AState);
    return FConverter->ConvertAndSend(AOperation, nullptr);
  }

 private:
  TFlValueFormatConverter* FConverter;
};

// Integer -> Float: a float value operation with the value.
class TFlIntToFloatFormatConverter : public TFlValueFormatConverter {
 public:
  TFlIntToFloatFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// Integer -> Real: a real value operation with the value.
class TFlIntToRealFormatConverter : public TFlValueFormatConverter {
 public:
  TFlIntToRealFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// 64-bit integer -> Float.
class TFlInt64ToFloatFormatConverter : public TFlValueFormatConverter {
 public:
  TFlInt64ToFloatFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// 64-bit integer -> Real.
class TFlInt64ToRealFormatConverter : public TFlValueFormatConverter {
 public:
  TFlInt64ToRealFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// Float -> Real: the float widened.
class TFlFloatToRealFormatConverter : public TFlValueFormatConverter {
 public:
  TFlFloatToRealFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// Ranged integer -> Ranged Real: a value with its range becomes a real
// value-range operation; a value without range a real value operation (a
// real holds every 32-bit integer exactly, a float would not); a range only
// a real range operation.
class TFlIntToRealRangedFormatConverter : public TFlValueFormatConverter {
 public:
  TFlIntToRealRangedFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// Ranged 64-bit integer -> Ranged Real, as the 32-bit one.
class TFlInt64ToRealRangedFormatConverter : public TFlValueFormatConverter {
 public:
  TFlInt64ToRealRangedFormatConverter();
  Ref<TFlNotifyOperation> Convert(IFlNotifyOperation* AOperation) override;
};

// The standard converters in their start-up order (the converter registry
// starts with them): Integer -> Float, Integer -> Real, Int64 -> Float,
// Int64 -> Real, Float -> Real, Ranged Integer -> Ranged Real, Ranged Int64
// -> Ranged Real.
std::vector<TFlTypeConverterEntry> FlStandardTypeConverters();

// ---------------------------------------------------------------------------
// Helpers for typed pins

// AValue rounded to the nearest float; beyond the float range infinity of
// its sign (as IEEE rounding gives), NaN stays NaN.
float FlRoundToSingle(double AValue);

// A submit function that hands the operation to the handler's
// IFlBasicStream (nothing when it has none) and returns its answer. Sink
// pins list their type with it to send operations upstream.
TFlNotifyResult FlBasicStreamSubmit(void* AObject, IFlStream* AHandler, PDataTypeID ADataTypeID,
                                    IFlNotifyOperation* AOperation, TFlNotifyState AState);
inline TFlSubmit FlUpstreamSubmit() { return {nullptr, &FlBasicStreamSubmit}; }

// A new link through a converter: the new-link call reaches the sink behind
// the converter, which does not receive the source's type. When that sink is
// fed by a value converter of ASource, AValue (the source's current value)
// is converted and sent to that sink only. The empty set otherwise.
TFlNotifyResult FlSendCurrentValueThroughConverter(TFlSourcePin* ASource, IFlStream* AHandler,
                                                   IFlNotifyOperation* AValue);
