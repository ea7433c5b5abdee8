// The window-timer component: calls its handler every Interval milliseconds
// from the application's message loop. It needs nothing but the platform's
// component model and message loop, so the block store of the buffers can
// trim itself with it.
#pragma once

#include <cstdint>

#include "platform/Components.h"
#include "platform/MessageLoop.h"
#include "platform/SysUtils.h"

// The platform has no more of a resource ("Not enough timers available").
class EOutOfResources : public EOutOfMemory {
  using EOutOfMemory::EOutOfMemory;
};

// A component that calls OnTimer every Interval milliseconds while Enabled,
// from the application's message loop (on the thread that runs it).
class TCmTimer : public TComponent {
 public:
  explicit TCmTimer(TComponent* AOwner);
  ~TCmTimer() override;

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t AValue);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  // Always restarts the timer (when it is to run).
  void SetOnTimer(const TNotifyEvent& AValue);

 private:
  // Stops the platform timer and starts it again when Interval is not 0,
  // Enabled is true and OnTimer is set; EOutOfResources "Not enough timers
  // available" when the platform refuses.
  void UpdateTimer();
  void WndProc(TMessage& AMessage);

  uint32_t FInterval = 1000;            // [ms]
  TMessageWindow* FWindowHandle = nullptr;
  TNotifyEvent FOnTimer;
  bool FEnabled = true;
};
