// Typed pins under real threads: one thread submits real values while
// another links and unlinks a real sink and a float sink. A sink linked
// while values go out holds the value current when the link began or a later
// one; once the sends are over, a new link and every sink still linked hold
// the last value. (A new-link delivery and a send running at the same time
// are not ordered against each other, so a sink may go back to the value
// current when its link was made, until the next send.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pins/FlStdTypes.h"
#include "pins/tests/PinTestSupport.h"
#include "platform/tests/WaitUntil.h"

using namespace pintest;

namespace {

// The sink links and unlinks this often while the values go out; the writer
// sends until the rounds are done (the cap only keeps a value exact in a
// float). A fixed number of values could all be gone before the first round.
constexpr int32_t Rounds = 500;
constexpr int32_t MaxValues = 1 << 24;

TEST(StdTypesStress, ValuesSentWhileSinksAreLinkedAndUnlinked) {
  const int32_t pinsBefore = FlRegisteredPinCount();
  {
    TTestComponent sender(nullptr, "Sender"), receiver(nullptr, "Receiver");
    auto source = TFlRealSourcePin::CreateLock(&sender, sender.Lock, Ref<IFlLock>());
    std::atomic<int32_t> published{0};
    std::atomic<bool> linking{true};
    std::thread writer([&] {
      for (int32_t i = 1; i <= MaxValues && linking.load(); ++i) {
        source->SubmitReal(double(i));
        published.store(i);
      }
    });

    // Stops the writer and waits for it, also when an assertion ends the
    // test early.
    struct TStopWriter {
      std::atomic<bool>& Linking;
      std::thread& Writer;
      ~TStopWriter() {
        Linking.store(false);
        if (Writer.joinable()) Writer.join();
      }
    } stopWriter{linking, writer};

    std::atomic<int32_t> changes{0};
    auto real = TFlRealSinkPin::CreateLock(&receiver, receiver.Lock, [&](TFlPin*, double) { ++changes; });
    auto single = TFlFloatSinkPin::CreateLock(&receiver, receiver.Lock);
    ASSERT_TRUE(frtest::WaitUntil([&] { return published.load() > 0; }));
    int32_t rounds = 0;
    for (; rounds < Rounds; ++rounds) {
      const int32_t before = published.load();
      ASSERT_TRUE(real->Connect(source.get()));
      ASSERT_TRUE(single->Connect(source.get()));
      EXPECT_GE(real->Value(), double(before));
      EXPECT_GE(double(single->Value()), double(before));
      // A sink left linked could keep a value older than the current one:
      // its new-link delivery may land after a later send. Each link here is
      // new, so the bound above holds.
      real->Disconnect();
      single->Disconnect();
    }
    linking.store(false);
    writer.join();
    const int32_t last = published.load();
    EXPECT_GE(changes.load(), Rounds);  // at least the new-link value of every round
    ASSERT_TRUE(real->Connect(source.get()));
    ASSERT_TRUE(single->Connect(source.get()));
    EXPECT_EQ(real->Value(), double(last));
    EXPECT_EQ(single->Value(), float(last));
  }
  EXPECT_EQ(FlRegisteredPinCount(), pinsBefore);
}

}  // namespace
