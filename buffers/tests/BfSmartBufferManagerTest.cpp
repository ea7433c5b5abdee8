// The pooled block store (BfSmartBufferManager): recycling by exact size,
// the idle countdown ticked by hand on the message loop, ReleaseMemory, an
// exhausted heap, the process-wide store behind StoreAllocate and the
// containers, and two threads working the store while it is trimmed.
#include "buffers/BfSmartBufferManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "buffers/BfInternalStore.h"
#include "platform/MessageLoop.h"
#include "platform/tests/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// A raw-block source that counts what it hands out and gives back, and that
// can be told to fail (an exhausted heap).

std::atomic<int64_t> gRawTaken{0};
std::atomic<int64_t> gRawFreed{0};
std::atomic<bool> gRawFails{false};

void* CountingAllocate(uint32_t ASize) noexcept {
  if (gRawFails.load()) return nullptr;
  void* block = BfAlignedRawBlocks().Allocate(ASize);
  if (block != nullptr) ++gRawTaken;
  return block;
}

void CountingFree(void* ABlock) noexcept {
  ++gRawFreed;
  BfAlignedRawBlocks().Free(ABlock);
}

constexpr TBfRawBlockFunctions cCountingBlocks{&CountingAllocate, &CountingFree};

// A store of the test's own on a heap it counts, and the message loop's
// clock in the test's hands: Tick() is one 200 ms trim tick.
class PooledStoreTest : public ::testing::Test {
 public:
  void SetUp() override {
    Loop.SetClock([this] { return Now; });
    gRawFails = false;
    Taken0 = gRawTaken;
    Freed0 = gRawFreed;
    Store = std::make_unique<TBfSmartBufferManager>(cCountingBlocks);
  }
  void TearDown() override {
    for (auto [block, size] : InUse) Store->Deallocate(block, size);
    Store.reset();
    EXPECT_EQ(HeapTaken(), HeapFreed()) << "the store lost heap blocks";
    gRawFails = false;
    Loop.SetClock(nullptr);
  }

  void Tick(int ACount = 1) {
    for (int i = 0; i < ACount; ++i) {
      Now += std::chrono::milliseconds(TBfSmartBufferManager::cTrimInterval);
      Loop.ProcessMessages();
    }
  }
  // A heap block the store never handed out (counted like the store's own).
  static void* OutsideBlock(uint32_t ASize) { return CountingAllocate(ASize); }
  int64_t HeapTaken() const { return gRawTaken - Taken0; }
  int64_t HeapFreed() const { return gRawFreed - Freed0; }
  // The list of ASize as (size, free blocks, countdown), or size 0 if none.
  TBfSmartBufferListInfo ListOf(uint32_t ASize) const {
    for (const TBfSmartBufferListInfo& l : Store->Snapshot())
      if (l.Size == ASize) return l;
    return {};
  }

  TMessageLoop& Loop = TMessageLoop::Application();
  std::chrono::steady_clock::time_point Now{};
  std::unique_ptr<TBfSmartBufferManager> Store;
  std::vector<std::pair<void*, uint32_t>> InUse;  // returned to the store at the end
  int64_t Taken0 = 0, Freed0 = 0;
};

// ---------------------------------------------------------------------------
// Recycling

TEST_F(PooledStoreTest, ReleasedBlockComesBackForTheSameSize) {
  void* a = Store->Allocate(8192);
  Store->Deallocate(a, 8192);
  EXPECT_EQ(Store->Allocate(8192), a);
  EXPECT_EQ(HeapTaken(), 1);
  // Another size does not get it, even a smaller one.
  void* b = Store->Allocate(4096);
  EXPECT_NE(b, a);
  EXPECT_EQ(HeapTaken(), 2);
  Store->Deallocate(a, 8192);
  Store->Deallocate(b, 4096);
}

TEST_F(PooledStoreTest, MostRecentlyReturnedComesFirst) {
  void* a = Store->Allocate(64);
  void* b = Store->Allocate(64);
  void* c = Store->Allocate(64);
  Store->Deallocate(a, 64);
  Store->Deallocate(b, 64);
  Store->Deallocate(c, 64);
  EXPECT_EQ(Store->Allocate(64), c);
  EXPECT_EQ(Store->Allocate(64), b);
  EXPECT_EQ(Store->Allocate(64), a);
  EXPECT_EQ(HeapTaken(), 3);
  for (void* p : {a, b, c}) Store->Deallocate(p, 64);
}

TEST_F(PooledStoreTest, ZeroBytesAndNilTouchNothing) {
  EXPECT_EQ(Store->Allocate(0), nullptr);
  Store->Deallocate(nullptr, 64);
  EXPECT_TRUE(Store->Snapshot().empty()) << "no list for a request of nothing";
  EXPECT_EQ(HeapTaken(), 0);
  EXPECT_EQ(StoreAllocate(0), nullptr);
}

TEST_F(PooledStoreTest, ListsAreKeptInOrderOfFirstUse) {
  void* a = Store->Allocate(256);
  Store->Deallocate(OutsideBlock(48), 48);  // a size never allocated still gets a list
  void* b = Store->Allocate(32);
  Store->Deallocate(a, 256);
  const std::vector<TBfSmartBufferListInfo> expected{{256, 1, 9}, {48, 1, 9}, {32, 0, 8}};
  EXPECT_EQ(Store->Snapshot(), expected);
  Store->Deallocate(b, 32);
}

TEST_F(PooledStoreTest, EveryBlockIsAlignedTo32) {
  std::vector<std::pair<void*, uint32_t>> blocks;
  for (uint32_t size : {1u, 4u, 24u, 31u, 32u, 33u, 88u, 100u, 4096u, 8192u, 65537u}) {
    for (int i = 0; i < 3; ++i) blocks.emplace_back(Store->Allocate(size), size);
  }
  // And once more after they went through the free lists.
  for (auto [p, size] : blocks) Store->Deallocate(p, size);
  for (auto& [p, size] : blocks) p = Store->Allocate(size);
  for (auto [p, size] : blocks) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
    std::memset(p, 0x5A, size);  // the whole block is usable
    Store->Deallocate(p, size);
  }
}

// One free list by itself: the countdown of each step and its own heap
// blocks.
TEST_F(PooledStoreTest, FreeListCountsDownFromItsFreeBlocksPlusEight) {
  TBfSmartBufferList list(96, cCountingBlocks);
  void* a = list.Allocate();  // no free block: a heap block
  EXPECT_EQ(list.CountDown(), 8u);
  void* b = list.Allocate();
  list.Deallocate(a);
  list.Deallocate(b);
  EXPECT_EQ(list.FreeCount(), 2u);
  EXPECT_EQ(list.CountDown(), 10u);
  EXPECT_EQ(list.Allocate(), b);  // counted before the request: 2 + 8
  EXPECT_EQ(list.CountDown(), 10u);
  gRawFails = true;
  EXPECT_EQ(list.Allocate(), a);
  EXPECT_THROW(list.Allocate(), EOutOfMemory);
  gRawFails = false;
  list.Deallocate(a);
  list.Deallocate(b);
  EXPECT_EQ(HeapTaken(), 2);
  for (int tick = 1; tick <= 8; ++tick) EXPECT_FALSE(list.DownSize()) << tick;
  EXPECT_EQ(list.FreeCount(), 2u);
  EXPECT_FALSE(list.DownSize());
  EXPECT_EQ(list.FreeCount(), 1u);
  EXPECT_TRUE(list.DownSize());
  EXPECT_EQ(list.FreeCount(), 0u);
  EXPECT_TRUE(list.DownSize()) << "stays at 0";
  EXPECT_EQ(HeapFreed(), 2);
}

// ---------------------------------------------------------------------------
// The idle countdown, one 200 ms tick at a time

// Each idle tick is also one 200 ms period of the timer, not less.
TEST_F(PooledStoreTest, TickComesEvery200Milliseconds) {
  Store->Deallocate(Store->Allocate(1024), 1024);
  EXPECT_EQ(ListOf(1024).CountDown, 9u);
  Now += 199ms;
  Loop.ProcessMessages();
  EXPECT_EQ(ListOf(1024).CountDown, 9u);
  Now += 1ms;
  Loop.ProcessMessages();
  EXPECT_EQ(ListOf(1024).CountDown, 8u);
}

struct IdleRow {
  const char* Name;
  // Leaves the size 1024 as the case describes; may tick meanwhile.
  std::function<void(PooledStoreTest&, TBfSmartBufferManager&)> Use;
  TBfSmartBufferListInfo After;     // the list right after Use
  std::vector<int> ReleaseTicks;    // ticks (after Use) that release one block each
  int GoneTick;                     // tick at which the list is destroyed
};

void PrintTo(const IdleRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

class IdleCountdownTest : public PooledStoreTest, public ::testing::WithParamInterface<IdleRow> {};

TEST_P(IdleCountdownTest, ReleasesOneBlockPerTickAfterEightIdleTicks) {
  const IdleRow& row = GetParam();
  row.Use(*this, *Store);
  EXPECT_EQ(ListOf(1024), row.After);
  const int64_t cached = row.After.FreeBlocks;
  ASSERT_EQ(int64_t(row.ReleaseTicks.size()), cached);
  const int64_t freedBefore = HeapFreed();
  size_t next = 0;
  for (int tick = 1; tick <= row.GoneTick; ++tick) {
    Tick();
    if (next < row.ReleaseTicks.size() && row.ReleaseTicks[next] == tick) ++next;
    EXPECT_EQ(HeapFreed() - freedBefore, int64_t(next)) << "tick " << tick;
    EXPECT_EQ(ListOf(1024).Size != 0, tick < row.GoneTick) << "tick " << tick;
  }
  // A size used again after its list went: a new list and a new heap block.
  const int64_t takenAtGone = HeapTaken();
  void* p = Store->Allocate(1024);
  EXPECT_EQ(HeapTaken(), takenAtGone + 1);
  EXPECT_EQ(ListOf(1024), (TBfSmartBufferListInfo{1024, 0, 8}));
  Store->Deallocate(p, 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Timeline, IdleCountdownTest,
    ::testing::Values(
        IdleRow{"TwoFreeBlocksAfterTheLastRelease",
                [](PooledStoreTest&, TBfSmartBufferManager& s) {
                  void* a = s.Allocate(1024);
                  void* b = s.Allocate(1024);
                  s.Deallocate(a, 1024);
                  s.Deallocate(b, 1024);
                },
                {1024, 2, 10}, {9, 10}, 10},
        IdleRow{"LastAllocationTookANewHeapBlock",
                [](PooledStoreTest& t, TBfSmartBufferManager& s) { t.InUse.emplace_back(s.Allocate(1024), 1024); },
                {1024, 0, 8}, {}, 8},
        IdleRow{"LastAllocationTookACachedBlock",
                [](PooledStoreTest& t, TBfSmartBufferManager& s) {
                  void* a = s.Allocate(1024);
                  void* b = s.Allocate(1024);
                  s.Deallocate(a, 1024);
                  s.Deallocate(b, 1024);
                  t.InUse.emplace_back(s.Allocate(1024), 1024);  // 2 free before: countdown 10
                },
                {1024, 1, 10}, {10}, 10},
        IdleRow{"ReleaseOfASizeWithoutList",
                [](PooledStoreTest&, TBfSmartBufferManager& s) { s.Deallocate(PooledStoreTest::OutsideBlock(1024), 1024); },
                {1024, 1, 9}, {9}, 9},
        IdleRow{"UseInTheMiddleRestartsTheCountdown",
                [](PooledStoreTest& t, TBfSmartBufferManager& s) {
                  void* a = s.Allocate(1024);
                  s.Deallocate(a, 1024);
                  t.Tick(7);
                  EXPECT_EQ(t.ListOf(1024).CountDown, 2u);
                  s.Deallocate(s.Allocate(1024), 1024);
                },
                {1024, 1, 9}, {9}, 9}),
    [](const ::testing::TestParamInfo<IdleRow>& AInfo) { return std::string(AInfo.param.Name); });

// ---------------------------------------------------------------------------
// ReleaseMemory, the trim timer's end, the store's end

TEST_F(PooledStoreTest, ReleaseMemoryEmptiesEveryListAndSparesBlocksInUse) {
  void* inUse = Store->Allocate(8192);
  std::memset(inUse, 0x11, 8192);
  for (uint32_t size : {64u, 8192u, 4u}) {
    void* a = Store->Allocate(size);
    void* b = Store->Allocate(size);
    Store->Deallocate(a, size);
    Store->Deallocate(b, size);
  }
  ASSERT_EQ(Store->Snapshot().size(), 3u);
  const int64_t freedBefore = HeapFreed();
  Store->ReleaseMemory();
  EXPECT_TRUE(Store->Snapshot().empty());
  EXPECT_EQ(HeapFreed() - freedBefore, 6) << "every cached block, no block in use";
  // The block in use is intact and writable; its release makes a list again.
  for (size_t i = 0; i < 8192; ++i) ASSERT_EQ(static_cast<unsigned char*>(inUse)[i], 0x11) << i;
  std::memset(inUse, 0x22, 8192);
  Store->Deallocate(inUse, 8192);
  EXPECT_EQ(Store->Snapshot(), (std::vector<TBfSmartBufferListInfo>{{8192, 1, 9}}));
  EXPECT_EQ(Store->Allocate(8192), inUse);
  Store->Deallocate(inUse, 8192);
}

TEST_F(PooledStoreTest, StoppedTimerTrimsNoMoreAndTheStoreStillServes) {
  const size_t timers = Loop.ActiveTimers();
  void* a = Store->Allocate(512);
  Store->Deallocate(a, 512);
  Store->StopTrimTimer();
  Store->StopTrimTimer();  // the second time does nothing
  EXPECT_EQ(Loop.ActiveTimers(), timers - 1);
  Tick(20);
  EXPECT_EQ(ListOf(512), (TBfSmartBufferListInfo{512, 1, 9}));
  EXPECT_EQ(Store->Allocate(512), a);
  Store->Deallocate(a, 512);
}

TEST_F(PooledStoreTest, DestroyingTheStoreStopsItsTimerAndFreesItsBlocks) {
  const size_t timers = Loop.ActiveTimers();
  void* a = Store->Allocate(128);
  void* b = Store->Allocate(256);
  Store->Deallocate(a, 128);
  Store->Deallocate(b, 256);
  const int64_t freedBefore = HeapFreed();
  Store.reset();
  EXPECT_EQ(HeapFreed() - freedBefore, 2);
  EXPECT_EQ(Loop.ActiveTimers(), timers - 1);
  Tick(20);  // no tick reaches the destroyed store
}

// ---------------------------------------------------------------------------
// An exhausted heap

TEST_F(PooledStoreTest, ExhaustedHeapRaisesWithTheLockReleased) {
  void* cached = Store->Allocate(64);
  Store->Deallocate(cached, 64);

  gRawFails = true;
  try {
    Store->Allocate(4096);
    FAIL() << "the heap had nothing, yet a block came";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Out of memory");
  }
  // Another thread gets a block at once: the failed call left the chain
  // lock free.
  std::atomic<bool> done{false};
  void* fromThread = nullptr;
  std::thread other([&] {
    fromThread = Store->Allocate(64);
    done = true;
  });
  if (!frtest::WaitUntil([&] { return done.load(); })) {
    ADD_FAILURE() << "another thread could not allocate after the failure: the lock stayed taken";
    std::abort();  // the thread cannot be joined; end the run instead of hanging
  }
  other.join();
  EXPECT_EQ(fromThread, cached) << "served from the free list while the heap has nothing";
  EXPECT_THROW(Store->Allocate(64), EOutOfMemory);
  Store->Deallocate(cached, 64);

  // The heap is back: the store serves the failed size as any other.
  gRawFails = false;
  void* block = Store->Allocate(4096);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x33, 4096);
  Store->Deallocate(block, 4096);
  EXPECT_EQ(ListOf(4096), (TBfSmartBufferListInfo{4096, 1, 9}));
  EXPECT_EQ(Store->Allocate(4096), block);
  Store->Deallocate(block, 4096);
}

// ---------------------------------------------------------------------------
// The process-wide store behind StoreAllocate and the containers

TEST(GlobalStoreTest, StoreAllocateRecyclesAndStillCountsEveryBlock) {
  const TBfStoreCounts before = BfGetStoreCounts();
  void* a = StoreAllocate(8192);
  StoreDeallocate(a, 8192);
  void* b = StoreAllocate(8192);
  EXPECT_EQ(b, a) << "the same address came back";
  StoreDeallocate(b, 8192);
  const TBfStoreCounts d = BfGetStoreCounts() - before;
  EXPECT_EQ(d.BlocksTaken, 2);
  EXPECT_EQ(d.BlocksReturned, 2);
}

TEST(GlobalStoreTest, ContainersComeZeroedFromTheStoreAndGoBackToIt) {
  const uint32_t objectSize = sizeof(TBfSmartMemoryBuffer);
  // Dirty memory in the container's size class: a new object must not see it.
  void* dirty = BfGlobalStore().Allocate(objectSize);
  std::memset(dirty, 0xEE, objectSize);
  BfGlobalStore().Deallocate(dirty, objectSize);
  void* raw = TBfSmartMemoryBuffer::operator new(objectSize);
  EXPECT_EQ(raw, dirty) << "the object's memory came from the store";
  for (uint32_t i = 0; i < objectSize; ++i) ASSERT_EQ(static_cast<unsigned char*>(raw)[i], 0) << i;
  TBfSmartMemoryBuffer::operator delete(raw, objectSize);

  const TBfStoreCounts before = BfGetStoreCounts();
  TBfSmartMemoryBuffer* c = TBfSmartMemoryBuffer::Create(100, false);
  EXPECT_EQ(static_cast<void*>(c), raw);
  EXPECT_EQ(c->AllocatedSize(), 128u);
  EXPECT_EQ(c->GetCountTransports(), 0);
  delete c;
  const TBfStoreCounts d = BfGetStoreCounts() - before;
  EXPECT_EQ(d.BlocksTaken, 1) << "the container's own memory is not a data block";
  EXPECT_EQ(d.ContainersAlive(), 0);
  bool listed = false;
  for (const TBfSmartBufferListInfo& l : BfGlobalStore().Snapshot())
    listed |= l.Size == objectSize && l.FreeBlocks >= 1;
  EXPECT_TRUE(listed) << "the object went back to its free list";
}

TEST(GlobalStoreTest, ReleaseMemoryOfTheContainerClassEmptiesTheGlobalStore) {
  TBfSmartMemoryBuffer* kept = TBfSmartMemoryBuffer::Create(64, false);
  delete TBfSmartMemoryBuffer::Create(64, false);
  EXPECT_FALSE(BfGlobalStore().Snapshot().empty());
  TBfSmartMemoryBuffer::ReleaseMemory();
  EXPECT_TRUE(BfGlobalStore().Snapshot().empty());
  std::memset(kept->GetRawData(), 1, 64);  // still valid
  delete kept;
  EXPECT_EQ(BfGlobalStore().Snapshot().size(), 2u) << "its block and its object made lists again";
}

// The close-down of the process-wide store, in a child process so that the
// store of this test program keeps its timer: the timer goes, the cached
// blocks go, later releases (as from static objects at exit) still work, and
// the exit itself (the loop's destruction after the store's shutdown) is clean.
TEST(GlobalStoreDeathTest, ShutdownFreesTheTimerAndTheStoreStillServesUntilExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TMessageLoop& loop = TMessageLoop::Application();
        TBfSmartMemoryBuffer* kept = TBfSmartMemoryBuffer::Create(8192, false);
        delete TBfSmartMemoryBuffer::Create(64, false);
        const size_t timers = loop.ActiveTimers();
        BfStoreShutdown();
        BfStoreShutdown();  // only the first call does anything
        int code = 0;
        if (loop.ActiveTimers() != timers - 1) code = 1;
        if (!BfGlobalStore().Snapshot().empty()) code = 2;
        void* block = kept->GetRawData();
        delete kept;  // a release after the shutdown: the store keeps it
        void* p = StoreAllocate(8192);
        if (p != block) code = 3;
        StoreDeallocate(p, 8192);
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Two threads allocating and releasing while the store is trimmed

// Fills a block with a pattern of its owner, round and slot.
uint8_t PatternOf(int AThread, int ARound, size_t ASlot) {
  return static_cast<uint8_t>(AThread * 97 + ARound * 31 + int(ASlot) * 7 + 1);
}

TEST_F(PooledStoreTest, TwoThreadsMixedSizesWhileTrimming) {
  constexpr int cRounds = 2000;
  constexpr size_t cSlots = 24;
  static constexpr uint32_t cSizes[] = {16, 64, 100, 1024, 4096, 8192, 65536};
  const TBfStoreCounts countsBefore = BfGetStoreCounts();
  std::atomic<int> running{2};
  std::atomic<int> corrupt{0};

  auto work = [&](int AThread) {
    struct TSlot {
      uint8_t* Block = nullptr;
      uint32_t Size = 0;
      uint8_t Pattern = 0;
      bool Global = false;
    };
    std::vector<TSlot> slots(cSlots);
    uint32_t rng = 12345u + uint32_t(AThread) * 777u;
    auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
    auto release = [&](TSlot& s) {
      for (uint32_t i = 0; i < s.Size; i += 61)
        if (s.Block[i] != s.Pattern) ++corrupt;
      if (s.Block[s.Size - 1] != s.Pattern) ++corrupt;
      if (s.Global)
        StoreDeallocate(s.Block, s.Size);
      else
        Store->Deallocate(s.Block, s.Size);
      s = TSlot{};
    };
    for (int round = 0; round < cRounds; ++round) {
      for (size_t k = 0; k < cSlots; ++k) {
        TSlot& s = slots[k];
        if (s.Block != nullptr && (next() >> 16) % 3 != 0) release(s);
        if (s.Block == nullptr) {
          s.Size = cSizes[(next() >> 16) % std::size(cSizes)];
          s.Global = (next() >> 16) % 2 == 0;
          s.Block = static_cast<uint8_t*>(s.Global ? StoreAllocate(s.Size) : Store->Allocate(s.Size));
          s.Pattern = PatternOf(AThread, round, k);
          std::memset(s.Block, s.Pattern, s.Size);
        }
      }
      // Containers come from the global store too.
      delete TBfSmartMemoryBuffer::Create(8 * uint32_t(round % 5 + 1), false);
    }
    for (TSlot& s : slots)
      if (s.Block != nullptr) release(s);
    --running;
  };
  std::thread a(work, 0), b(work, 1);
  // Meanwhile this thread trims both stores, as the message loop would.
  const bool finished = frtest::WaitUntil([&] {
    Tick();
    BfGlobalStore().TrimTick(nullptr);
    return running.load() == 0;
  });
  a.join();
  b.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(corrupt.load(), 0) << "a block was handed out twice or overwritten";
  const TBfStoreCounts d = BfGetStoreCounts() - countsBefore;
  EXPECT_EQ(d.BlocksTaken, d.BlocksReturned) << "every counted block was counted back";
  EXPECT_GT(d.BlocksTaken, 0);
  EXPECT_EQ(d.ContainersAlive(), 0);
}

}  // namespace
