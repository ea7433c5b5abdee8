// Format converters: the reference-counted components that a source pin
// puts between itself and sinks that receive none of its types.
#include "pins/FlPins.h"

#include <algorithm>

#include "pins/FlPinInternals.h"

using namespace FlPinDetail;

// ---------------------------------------------------------------------------
// Format converters

TFlFormatConverter::TFlFormatConverter() : TComponent(nullptr), FLock(TFlLock::Create()) {}

// Takes a stop hold on the converter's own lock first, so other threads' read and write requests
// fail at once while both pins are disconnected and released.
TFlFormatConverter::~TFlFormatConverter() {
  Ref<IFlLockSection> stop = FLock->StopLock();
  if (FInputPin) FInputPin->Disconnect();
  if (FOutputPin) FOutputPin->Disconnect();
  FInputPin.reset();
  FOutputPin.reset();
}

// fetch_sub returns the count before the decrement, so left is what remains; only the release that
// brings it to 0 tears down and deletes.
int32_t TFlFormatConverter::_Release() noexcept {
  const int32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    BeforeDestruction();
    delete this;
  }
  return left;
}

void TFlFormatConverter::BeforeDestruction() {
  // Gives up this thread's holds on the converter's lock until the input pin is disconnected; they
  // come back when unlock goes out of scope.
  Ref<IFlLockSection> unlock = FLock->UnlockAll();
  if (FInputPin) FInputPin->Disconnect();
}

void* TFlFormatConverter::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlFormatConverter>(this, AIID)) return p;
  return TComponent::FindInterface(AIID);
}

void TFlFormatConverter::SetPins(TFlPinPtr<TFlSinkPin> AInputPin, TFlPinPtr<TFlSourcePin> AOutputPin) {
  FInputPin = std::move(AInputPin);
  FOutputPin = std::move(AOutputPin);
  // Earlier pins are replaced without being disconnected; the input pin is registered with the
  // output only when both are set.
  if (FInputPin && FOutputPin) FOutputPin->FunctionSources().Add(FInputPin.get());
}

TFlNotifyResult TFlFormatConverterOutputPin::DispatchData(PDataTypeID /*ADataTypeID*/, IFlNotifyOperation* AOperation,
                                                          TFlNotifyState /*AState*/) {
  TFlSinkPin* input = FConverter->InputPin();
  // Forwards the operation to the converter's input pin, ignoring type and state; with no input
  // pin, a default result.
  return input != nullptr ? input->Notify(AOperation) : TFlNotifyResult();
}

void* TFlFormatConverterOutputPin::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IFlDataStream, IFlBasicStream>(this, AIID)) return p;
  return TFlSourcePin::FindInterface(AIID);
}
