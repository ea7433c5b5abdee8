// The window timer: ticks on the message loop's clock, restarts, swallowed
// handler errors, refused platform timers, storing, and the loop's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "component/core/CmFiler.h"
#include "component/core/CmTimer.h"

namespace {

// The application loop is one shared object. SetUp points its clock at the fixture's Now and gives
// it room for 1000 platform timers. TearDown clears the clock and restores that capacity, so no
// test leaves its settings to the next.
class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    loop.SetClock([this] { return Now; });
    loop.SetTimerCapacity(1000);
  }
  void TearDown() override {
    loop.SetClock(nullptr);
    loop.SetTimerCapacity(1000);
  }
  // Time moves only here: a tick comes only when Advance runs ProcessMessages after Now has passed
  // the due time.
  void Advance(int AMilliseconds) {
    Now += std::chrono::milliseconds(AMilliseconds);
    loop.ProcessMessages();
  }

  TMessageLoop& loop = TMessageLoop::Application();
  std::chrono::steady_clock::time_point Now{};
};

// A fresh timer is enabled with a 1000 ms interval, yet holds no platform timer until it has a
// handler. The first tick comes a full interval after the handler is set, at 100 ms here and not
// at 99, and disabling releases the platform timer.
TEST_F(TimerTest, TicksEveryIntervalWhileEnabled) {
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  EXPECT_TRUE(timer->GetEnabled());
  EXPECT_EQ(timer->GetInterval(), 1000u);
  EXPECT_EQ(loop.ActiveTimers(), 0u) << "no handler, no platform timer";
  std::vector<TObject*> senders;
  timer->SetInterval(100);
  timer->SetOnTimer(TNotifyEvent([&](TObject* s) { senders.push_back(s); }));
  EXPECT_EQ(loop.ActiveTimers(), 1u);
  Advance(99);
  EXPECT_TRUE(senders.empty());
  Advance(1);
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], timer.get());
  Advance(100);
  EXPECT_EQ(senders.size(), 2u);
  timer->SetEnabled(false);
  EXPECT_EQ(loop.ActiveTimers(), 0u);
  Advance(500);
  EXPECT_EQ(senders.size(), 2u);
}

// A zero interval releases the platform timer even though a handler is set.
TEST_F(TimerTest, IntervalZeroRunsNoPlatformTimer) {
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  timer->SetOnTimer(TNotifyEvent([](TObject*) {}));
  EXPECT_EQ(loop.ActiveTimers(), 1u);
  timer->SetInterval(0);
  EXPECT_EQ(loop.ActiveTimers(), 0u);
}

// Assigning the values the timer already has leaves the period running, so the tick at 1000 ms
// still comes. Assigning the handler restarts it, so the next tick needs a full 1000 ms more and
// comes at 2000.
TEST_F(TimerTest, SettingTheSameValueDoesNotRestart) {
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  int ticks = 0;
  timer->SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
  Advance(600);
  timer->SetEnabled(true);
  timer->SetInterval(1000);
  Advance(400);
  EXPECT_EQ(ticks, 1) << "the period kept running";
  timer->SetOnTimer(timer->GetOnTimer());  // a new handler always restarts
  Advance(999);
  EXPECT_EQ(ticks, 1);
  Advance(1);
  EXPECT_EQ(ticks, 2);
}

// The exception thrown by the handler does not leave ProcessMessages, and the timer keeps its
// period.
TEST_F(TimerTest, AnErrorInOnTimerIsSwallowedAndLaterTicksCome) {
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  int ticks = 0;
  timer->SetInterval(10);
  timer->SetOnTimer(TNotifyEvent([&](TObject*) {
    ++ticks;
    throw Exception("handler failed");
  }));
  EXPECT_NO_THROW(Advance(10));
  EXPECT_NO_THROW(Advance(10));
  EXPECT_EQ(ticks, 2);
}

// With no capacity, SetOnTimer throws EOutOfResources, yet the handler and interval stay set.
// Disabling and then enabling once capacity exists makes a new attempt, and that attempt succeeds.
TEST_F(TimerTest, RefusedPlatformTimerFailsAndKeepsTheProperties) {
  loop.SetTimerCapacity(0);
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  timer->SetInterval(50);
  try {
    timer->SetOnTimer(TNotifyEvent([](TObject*) {}));
    FAIL() << "the platform refused, the timer did not say so";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "Not enough timers available");
  }
  EXPECT_TRUE(timer->GetOnTimer());
  EXPECT_EQ(timer->GetInterval(), 50u);
  loop.SetTimerCapacity(1);
  timer->SetEnabled(false);
  EXPECT_NO_THROW(timer->SetEnabled(true));
  EXPECT_EQ(loop.ActiveTimers(), 1u);
}

// Destroying the timer releases its platform timer, so no ticks follow.
TEST_F(TimerTest, FreeingTheTimerStopsIt) {
  int ticks = 0;
  {
    std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
    timer->SetInterval(10);
    timer->SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
  }
  EXPECT_EQ(loop.ActiveTimers(), 0u);
  Advance(100);
  EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, StoredTimerKeepsItsSettingsAndHandler) {
  class TTimerForm : public TComponent {
   public:
    explicit TTimerForm(TComponent* AOwner) : TComponent(AOwner) {}
    // The class info registers Tick by name, so the handler can be written as a method name and
    // bound again on reading.
    static const TClassInfo& StaticClass() {
      static const TClassInfo info = TClassBuilder<TTimerForm>("TTimerForm", &TComponent::StaticClass())
                                         .Method<TNotifyEvent>("Tick", &TTimerForm::Tick)
                                         .Build();
      return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }
    void Tick(TObject*) { ++Ticks; }
    int Ticks = 0;
  };
  // Registering TCmTimer lets the reader create it from the class name stored in the stream.
  RegisterClass(TCmTimer::StaticClass());
  TTimerForm form(nullptr);
  form.SetName("Form1");
  auto* timer = CreateComponent<TCmTimer>(&form);
  timer->SetName("Timer1");
  timer->SetInterval(250);
  timer->SetEnabled(false);
  timer->SetOnTimer(std::any_cast<TNotifyEvent>(form.ClassType().FindMethod("Tick")->Bind(&form)));
  TMemoryStream s;
  WriteComponentToStream(s, &form);
  TTimerForm copy(nullptr);
  s.SetPosition(0);
  ReadComponentFromStream(s, &copy);
  auto* t = dynamic_cast<TCmTimer*>(copy.FindComponent("Timer1"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetInterval(), 250u);
  EXPECT_FALSE(t->GetEnabled());
  t->SetEnabled(true);
  Advance(250);
  EXPECT_EQ(copy.Ticks, 1);
  // The copy's timer ticks into the copy's Tick, not the original form's, so the stored handler
  // was bound to the form that did the reading.
  EXPECT_EQ(form.Ticks, 0);
}

// The timer calls its handler on the thread that runs the loop, not on the
// thread that set it up.
TEST(TimerThreads, TicksOnTheLoopsThread) {
  // Without the fixture, this uses the loop's own clock. The third tick calls Terminate, which
  // ends Run on the runner thread.
  TMessageLoop& loop = TMessageLoop::Application();
  std::atomic<int> ticks{0};
  std::thread::id tickThread;
  std::unique_ptr<TCmTimer> timer(CreateComponent<TCmTimer>(nullptr));
  timer->SetInterval(1);
  timer->SetOnTimer(TNotifyEvent([&](TObject*) {
    tickThread = std::this_thread::get_id();
    if (++ticks == 3) loop.Terminate();
  }));
  std::thread runner([&] { loop.Run(); });
  // The id is taken before join, because after join get_id no longer gives this thread's id.
  const std::thread::id runnerId = runner.get_id();
  // join orders the handler's write of tickThread before the reads below, and the timer is freed
  // only after the loop has stopped.
  runner.join();
  timer.reset();
  EXPECT_EQ(ticks.load(), 3);
  EXPECT_EQ(tickThread, runnerId);
}

}  // namespace
