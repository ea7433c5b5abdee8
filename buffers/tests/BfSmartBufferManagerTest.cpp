// The pooled block store (BfSmartBufferManager): recycling by exact size,
// the idle countdown ticked by hand on the message loop, ReleaseMemory, an
// exhausted heap, the process-wide store behind StoreAllocate and the
// containers, the threads' caches (the same lists as without them, blocks
// of idle and ended threads, a block released on another thread), and
// threads hammering the store while it is trimmed.
#include "buffers/BfSmartBufferManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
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

// ---------------------------------------------------------------------------
// The threads' caches

// One scripted run on one thread: allocations and releases of mixed sizes
// (one above the cached range) and trim ticks, with the lists, the heap
// traffic and which block came back recorded along the way. With and
// without thread caches the record must be the same: the caches change
// where free blocks wait between two gathers, not what the store does.
struct TStoreStep {
  std::vector<TBfSmartBufferListInfo> Lists;  // after the step, when taken
  int64_t HeapTaken = 0, HeapFreed = 0;        // since the start
  int Block = -1;                             // allocation: the block's number (new from the heap or an earlier one)

  friend bool operator==(const TStoreStep&, const TStoreStep&) = default;
};

void PrintTo(const TStoreStep& AStep, std::ostream* AOut) {
  *AOut << "block " << AStep.Block << " heap +" << AStep.HeapTaken << " -" << AStep.HeapFreed << " lists";
  for (const TBfSmartBufferListInfo& l : AStep.Lists) *AOut << " {" << l.Size << "," << l.FreeBlocks << "," << l.CountDown << "}";
}

std::vector<TStoreStep> RunScript(PooledStoreTest& ATest, bool AThreadCaches) {
  static constexpr uint32_t cSizes[] = {64, 96, 1024, 8192, 1u << 20, 8u << 20};
  TBfSmartBufferManager store(cCountingBlocks, AThreadCaches);
  const int64_t taken0 = ATest.HeapTaken(), freed0 = ATest.HeapFreed();
  std::vector<std::pair<void*, uint32_t>> inUse;
  std::map<void*, int> numberOf;  // address -> number of the block now at it
  int blocks = 0;
  uint32_t rng = 2024;
  auto next = [&] { return (rng = rng * 1664525u + 1013904223u) >> 8; };
  std::vector<TStoreStep> r;
  for (int step = 0; step < 600; ++step) {
    TStoreStep s;
    const uint32_t what = next() % 16;
    if (what == 0) {
      ATest.Tick(int(next() % 3) + 1);
    } else if (what < 9 || inUse.empty()) {
      const uint32_t size = cSizes[next() % std::size(cSizes)];
      const int64_t heapBefore = ATest.HeapTaken();
      void* p = store.Allocate(size);
      if (ATest.HeapTaken() != heapBefore) numberOf[p] = blocks++;
      s.Block = numberOf.at(p);
      inUse.emplace_back(p, size);
    } else {
      const size_t k = next() % inUse.size();
      store.Deallocate(inUse[k].first, inUse[k].second);
      inUse.erase(inUse.begin() + std::ptrdiff_t(k));
    }
    s.HeapTaken = ATest.HeapTaken() - taken0;
    s.HeapFreed = ATest.HeapFreed() - freed0;
    if (what == 0 || step % 7 == 0) s.Lists = store.Snapshot();
    r.push_back(s);
  }
  for (auto [p, size] : inUse) store.Deallocate(p, size);
  return r;
}

TEST_F(PooledStoreTest, ThreadCachesKeepTheListsOfThePlainStore) {
  if (!Store->ThreadCaches()) GTEST_SKIP() << "this system has no asymmetric barrier: no thread caches";
  const std::vector<TStoreStep> plain = RunScript(*this, false);
  const std::vector<TStoreStep> cached = RunScript(*this, true);
  ASSERT_EQ(plain.size(), cached.size());
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(cached[i], plain[i]) << "step " << i;
}

// Runs AWork on a thread of its own that then waits, alive, until the test
// lets it end: a thread that keeps blocks in its cache and does nothing.
class TIdleThread {
 public:
  explicit TIdleThread(std::function<void()> AWork)
      : FThread([this, work = std::move(AWork)] {
          work();
          FWorked = true;
          std::unique_lock<std::mutex> lock(FMutex);
          FWake.wait(lock, [this] { return FEnd; });
        }) {
    if (!frtest::WaitUntil([this] { return FWorked.load(); })) {
      ADD_FAILURE() << "the thread did not finish its work";
      std::abort();
    }
  }
  ~TIdleThread() { End(); }
  void End() {
    if (!FThread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FEnd = true;
    }
    FWake.notify_one();
    FThread.join();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FEnd = false;
  std::atomic<bool> FWorked{false};
  std::thread FThread;
};

// Blocks an idle thread keeps are free blocks of their list: counted,
// counted down and released by the ticks of another thread.
TEST_F(PooledStoreTest, IdleThreadsCachedBlocksAreCountedAndTrimmed) {
  TIdleThread idle([this] {
    void* a = Store->Allocate(2048);
    void* b = Store->Allocate(2048);
    void* c = Store->Allocate(2048);
    Store->Deallocate(a, 2048);
    Store->Deallocate(b, 2048);
    Store->Deallocate(c, 2048);
  });
  EXPECT_EQ(ListOf(2048), (TBfSmartBufferListInfo{2048, 3, 11}));
  const int64_t freedBefore = HeapFreed();
  Tick(8);
  EXPECT_EQ(HeapFreed(), freedBefore);
  Tick(3);
  EXPECT_EQ(HeapFreed() - freedBefore, 3) << "the idle thread's blocks went back to the heap one per tick";
  EXPECT_EQ(ListOf(2048).Size, 0u) << "and the list is gone";
}

// Close-down (ReleaseMemory, as BfStoreShutdown runs it) frees the blocks a
// live thread keeps in its cache too; the thread's later use of the size
// starts afresh.
TEST_F(PooledStoreTest, ReleaseMemoryFreesTheBlocksOfLiveThreads) {
  void* again = nullptr;
  TIdleThread idle([this] {
    Store->Deallocate(Store->Allocate(768), 768);
    Store->Deallocate(Store->Allocate(8192), 8192);
  });
  const int64_t freedBefore = HeapFreed();
  Store->ReleaseMemory();
  EXPECT_EQ(HeapFreed() - freedBefore, 2);
  EXPECT_TRUE(Store->Snapshot().empty());
  std::thread later([&] {
    again = Store->Allocate(768);
    Store->Deallocate(again, 768);
  });
  later.join();
  EXPECT_EQ(HeapTaken(), 3) << "the size was taken from the heap again";
  EXPECT_EQ(ListOf(768), (TBfSmartBufferListInfo{768, 1, 9}));
}

// A thread's end gives its cached blocks to the lists, most recently
// returned last, and its counts to the store.
TEST_F(PooledStoreTest, EndedThreadsBlocksGoBackToTheirLists) {
  void* a = nullptr;
  void* b = nullptr;
  std::thread t([&] {
    a = Store->Allocate(512);
    b = Store->Allocate(512);
    Store->Deallocate(a, 512);
    Store->Deallocate(b, 512);
  });
  t.join();
  EXPECT_EQ(ListOf(512), (TBfSmartBufferListInfo{512, 2, 10}));
  EXPECT_EQ(Store->Allocate(512), b);
  EXPECT_EQ(Store->Allocate(512), a);
  EXPECT_EQ(HeapTaken(), 2);
  Store->Deallocate(a, 512);
  Store->Deallocate(b, 512);

  const TBfStoreCounts before = BfGetStoreCounts();
  std::thread u([] { StoreDeallocate(StoreAllocate(640), 640); });
  u.join();
  const TBfStoreCounts d = BfGetStoreCounts() - before;
  EXPECT_EQ(d.BlocksTaken, 1);
  EXPECT_EQ(d.BlocksReturned, 1);
}

// A block allocated on one thread and released on another is an ordinary
// free block of its size there: it comes back to the releasing thread.
TEST_F(PooledStoreTest, BlockReleasedOnAnotherThreadIsServedThere) {
  void* p = Store->Allocate(4096);
  std::memset(p, 0x44, 4096);
  void* again = nullptr;
  std::thread t([&] {
    Store->Deallocate(p, 4096);
    again = Store->Allocate(4096);
    Store->Deallocate(again, 4096);
  });
  t.join();
  EXPECT_EQ(again, p);
  EXPECT_EQ(HeapTaken(), 1);
  EXPECT_EQ(ListOf(4096), (TBfSmartBufferListInfo{4096, 1, 9}));
}

// A store destroyed while a live thread still caches its blocks frees them
// (nobody may use a store while it is destroyed); the thread goes on with
// other stores and ends cleanly.
TEST_F(PooledStoreTest, DestroyedStoreFreesTheBlocksOfLiveThreads) {
  std::atomic<bool> more{false}, done{false};
  std::thread t([&] {
    Store->Deallocate(Store->Allocate(300), 300);
    Store->Deallocate(Store->Allocate(256), 256);
    done = true;
    while (!more.load()) std::this_thread::yield();
    StoreDeallocate(StoreAllocate(300), 300);  // the process-wide store
  });
  ASSERT_TRUE(frtest::WaitUntil([&] { return done.load(); }));
  Store.reset();
  EXPECT_EQ(HeapTaken(), 2);
  EXPECT_EQ(HeapFreed(), 2);
  more = true;
  t.join();
}

// Three threads allocate and release mixed sizes (16 bytes to 8 MiB, one
// beyond the cached range), hand a share of their blocks to the next thread
// to release, while this thread gathers and trims. Every block must be 32-byte
// aligned, writable over its whole size and held by one thread at a time:
// each holder stamps the block's first word and takes its own stamp back
// with a compare-exchange when it lets the block go. A block handed to a
// second holder while the first still has it fails that exchange for
// whichever of the two lets go last.
TEST_F(PooledStoreTest, ThreadsNeverShareABlock) {
  constexpr int cThreads = 3;
  constexpr int cRounds = 3000;
  // At least 16 bytes: the stamp's word and the marks at byte 8 and at the
  // last byte must not overlap.
  static constexpr uint32_t cSizes[] = {16, 24, 64, 100, 1024, 4096, 8192, 65536, 1u << 20, 3u << 20, 8u << 20};
  constexpr uint64_t cLive = 0xB10C000000000000u, cFreed = 0xF4EE000000000000u;  // holder's stamp, released
  std::atomic<int> twice{0}, misaligned{0}, corrupt{0}, running{cThreads};

  struct TBlock {
    uint8_t* P = nullptr;
    uint32_t Size = 0;
    uint64_t Stamp = 0;
    bool Global = false;
  };
  // Blocks on their way to the next thread.
  std::mutex handMutex;
  std::deque<TBlock> hands[cThreads];

  auto stampOf = [](TBlock& ABlock) { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(ABlock.P)); };
  auto take = [&](TBlock& ABlock) {
    if (reinterpret_cast<uintptr_t>(ABlock.P) % 32 != 0) ++misaligned;
    // (What the word held before means nothing: a new heap block holds
    // whatever the heap last kept there, old stamps included.)
    stampOf(ABlock).store(ABlock.Stamp, std::memory_order_relaxed);
    ABlock.P[8] = uint8_t(ABlock.Stamp);
    ABlock.P[ABlock.Size - 1] = uint8_t(ABlock.Stamp >> 8);
    if (ABlock.Size >= 4096) std::memset(ABlock.P + 2048, uint8_t(ABlock.Stamp), 1024);
  };
  auto give = [&](TBlock& ABlock) {
    if (ABlock.P[8] != uint8_t(ABlock.Stamp) || ABlock.P[ABlock.Size - 1] != uint8_t(ABlock.Stamp >> 8)) ++corrupt;
    if (ABlock.Size >= 4096 && ABlock.P[2048 + 1023] != uint8_t(ABlock.Stamp)) ++corrupt;
    uint64_t expected = ABlock.Stamp;
    if (!stampOf(ABlock).compare_exchange_strong(expected, cFreed, std::memory_order_relaxed)) ++twice;
    if (ABlock.Global)
      StoreDeallocate(ABlock.P, ABlock.Size);
    else
      Store->Deallocate(ABlock.P, ABlock.Size);
  };

  auto work = [&](int AThread) {
    uint32_t rng = 977u * uint32_t(AThread + 1);
    auto next = [&] { return (rng = rng * 1664525u + 1013904223u) >> 8; };
    std::vector<TBlock> mine;
    uint64_t serial = 0;
    for (int round = 0; round < cRounds; ++round) {
      TBlock b;
      b.Size = cSizes[next() % std::size(cSizes)];
      b.Global = next() % 2 == 0;
      b.P = static_cast<uint8_t*>(b.Global ? StoreAllocate(b.Size) : Store->Allocate(b.Size));
      b.Stamp = cLive | (uint64_t(AThread) << 40) | ++serial;
      take(b);
      mine.push_back(b);
      if (mine.size() > 12 || next() % 3 == 0) {
        const size_t k = next() % mine.size();
        TBlock out = mine[k];
        mine.erase(mine.begin() + std::ptrdiff_t(k));
        if (next() % 4 == 0) {
          std::lock_guard<std::mutex> hold(handMutex);
          hands[(AThread + 1) % cThreads].push_back(out);
        } else {
          give(out);
        }
      }
      std::deque<TBlock> received;
      {
        std::lock_guard<std::mutex> hold(handMutex);
        received.swap(hands[AThread]);
      }
      for (TBlock& r : received) give(r);
    }
    for (TBlock& b : mine) give(b);
    --running;
  };
  const TBfStoreCounts countsBefore = BfGetStoreCounts();
  std::vector<std::thread> threads;
  for (int i = 0; i < cThreads; ++i) threads.emplace_back(work, i);
  // Meanwhile this thread gathers and trims both stores, as the message
  // loop would, and reads the lists.
  const bool finished = frtest::WaitUntil([&] {
    Tick();
    BfGlobalStore().TrimTick(nullptr);
    (void)Store->Snapshot();
    return running.load() == 0;
  });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(finished);
  for (std::deque<TBlock>& h : hands)
    for (TBlock& b : h) give(b);  // handed to a thread that had already ended
  EXPECT_EQ(twice.load(), 0) << "a block was held by two threads at once";
  EXPECT_EQ(misaligned.load(), 0) << "a block was not 32-byte aligned";
  EXPECT_EQ(corrupt.load(), 0) << "a block was overwritten while held";
  const TBfStoreCounts d = BfGetStoreCounts() - countsBefore;
  EXPECT_EQ(d.BlocksTaken, d.BlocksReturned) << "every counted block was counted back";
  EXPECT_GT(d.BlocksTaken, 0);
}

}  // namespace
