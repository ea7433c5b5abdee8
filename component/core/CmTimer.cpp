/*
 * Runs OnTimer at a fixed interval through a message window taken from the application's message
 * loop, whose procedure passes each WM_TIMER to the handler. Every change to Enabled, Interval or
 * OnTimer goes through UpdateTimer, which always kills timer 1 and starts it again only when all
 * three allow it, so Interval 0, Enabled false or no handler each leave the timer stopped. The
 * destructor clears Enabled first, so UpdateTimer only stops the timer before the window is freed.
 */
#include "component/core/CmTimer.h"

#include "platform/TypInfo.h"

TCmTimer::TCmTimer(TComponent* AOwner) : TComponent(AOwner) {
  // The window procedure captures this, so the window must be freed before the object is, as the
  // destructor does.
  FWindowHandle = TMessageLoop::Application().AllocateHWnd([this](TMessage& AMessage) { WndProc(AMessage); });
}

TCmTimer::~TCmTimer() {
  FEnabled = false;
  UpdateTimer();  // only stops: cannot fail
  TMessageLoop::Application().DeallocateHWnd(FWindowHandle);
}

const TClassInfo& TCmTimer::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCmTimer>("TCmTimer", &TComponent::StaticClass())
                                     .Boolean("Enabled", &TCmTimer::GetEnabled, &TCmTimer::SetEnabled)
                                     .Default(true)
                                     .Integer("Interval", &TCmTimer::GetInterval, &TCmTimer::SetInterval,
                                              TypeInfoCardinal())
                                     .Default(1000)
                                     .Event("OnTimer", &TCmTimer::GetOnTimer, &TCmTimer::SetOnTimer)
                                     .Creates()
                                     .Build();
  return info;
}

void TCmTimer::SetEnabled(bool AValue) {
  if (AValue == FEnabled) return;
  FEnabled = AValue;
  UpdateTimer();
}

void TCmTimer::SetInterval(uint32_t AValue) {
  if (AValue == FInterval) return;
  FInterval = AValue;
  UpdateTimer();
}

void TCmTimer::SetOnTimer(const TNotifyEvent& AValue) {
  FOnTimer = AValue;
  UpdateTimer();
}

void TCmTimer::UpdateTimer() {
  TMessageLoop& loop = TMessageLoop::Application();
  loop.KillTimer(FWindowHandle, 1);
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (!loop.SetTimer(FWindowHandle, 1, FInterval)) throw EOutOfResources("Not enough timers available");
  }
}

void TCmTimer::WndProc(TMessage& AMessage) {
  if (AMessage.Msg != WM_TIMER) return;  // nothing else needs handling
  try {
    if (FOnTimer) FOnTimer(this);
  } catch (...) {
    // An error of the handler must not stop the loop or later ticks.
  }
}
