// A process that has never started a second thread takes and ends
// uncontended holds with plain stores. This file is a program of its own, so
// that its test runs before any thread exists: a hold taken that way must be
// seen by a thread started afterwards, and its release, now with other
// threads about, must hand the lock on.
#include "pins/FlLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pins/tests/LockTestSupport.h"

namespace {

using TCounters = TFlLock::TCounters;

TEST(FlLockSingleThread, HoldTakenAloneIsSeenByALaterThread) {
  if (!ProcessIsSingleThreaded()) GTEST_SKIP() << "a thread was started before this test (a sanitizer's, say)";
  Ref<IFlLock> lock(TFlLock::Create());
  Ref<IFlLockSection> outer = lock->WriteLock();
  Ref<IFlLockSection> inner = lock->ReadLock();
  const TThreadID self = GetCurrentThreadId();
  EXPECT_EQ(lock->Instance()->Counters(), (TCounters{0, 0, 2, 0, self}));

  std::atomic<int> probe{-1};
  std::atomic<bool> held{false};
  std::thread other([&] {
    probe = lock->Instance()->TryAcquire(0) ? 1 : 0;
    Ref<IFlLockSection> section = lock->WriteLock();  // waits for the owner
    held = section != nullptr;
  });
  EXPECT_FALSE(ProcessIsSingleThreaded());
  ASSERT_TRUE(locktest::WaitUntil([&] { return probe.load() >= 0; }));
  EXPECT_EQ(probe.load(), 0) << "the later thread took a lock that was held";
  EXPECT_FALSE(held.load());

  // Taken with plain stores, ended with the compare-and-swap.
  inner.Reset();
  outer.Reset();
  other.join();
  EXPECT_TRUE(held.load());
  EXPECT_EQ(lock->Instance()->Counters(), TCounters{});
}

}  // namespace
