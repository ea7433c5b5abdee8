// Links of the same sinks changed by several threads at once. Each round
// starts every thread's step together; after the round both sides of every
// link must agree (a sink names a source exactly when that source holds one
// entry for it, and no source holds an entry for a sink that names another
// source or none), and one value from every source must reach exactly the
// sinks linked to it, once. Nothing may crash or deadlock (the CTest timeout
// guards that), and no converter may outlive the links that used it.
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "pins/tests/PinTestSupport.h"

using namespace pintest;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int32_t Rounds = 2000;
#else
constexpr int32_t Rounds = 20000;
#endif

// Runs ARounds rounds of ASteps, one thread per step, all started together;
// ACheck runs on the calling thread between rounds. After the first failed
// check the steps stop doing anything, so that every thread still reaches
// the end.
void RunRounds(int32_t ARounds, const std::vector<std::function<void(int32_t)>>& ASteps,
               const std::function<bool(int32_t)>& ACheck) {
  std::barrier sync(std::ptrdiff_t(ASteps.size() + 1));
  std::atomic<bool> failed{false};
  // The steps start within a few hundred cycles of each other: every thread
  // spins until all have arrived, then waits a little more, by an amount
  // that varies with the round, so that the rounds sweep the interleavings.
  std::atomic<int32_t> arrived{0};
  const auto steps = int32_t(ASteps.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < ASteps.size(); ++t)
    threads.emplace_back([&, t] {
      for (int32_t r = 0; r < ARounds; ++r) {
        sync.arrive_and_wait();
        arrived.fetch_add(1);
        for (int32_t spins = 0; arrived.load() < (r + 1) * steps; ++spins)
          if (spins > 1000) std::this_thread::yield();
        // In turn one thread starts at once and the others some 0 to 10
        // microseconds later.
        volatile int32_t delay = 0;
        const int32_t wait = r % steps == int32_t(t) ? 0 : (r / steps * 97 + int32_t(t) * 31) % 8191;
        for (int32_t i = wait; i > 0; --i) delay = delay + 1;
        if (!failed.load()) ASteps[t](r);
        sync.arrive_and_wait();
      }
    });
  for (int32_t r = 0; r < ARounds; ++r) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    if (!failed.load() && !ACheck(r)) failed = true;
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(failed.load());
}

// The pins of one scenario: sources and sinks on components of their own.
struct TPinSet {
  std::vector<std::unique_ptr<TTestComponent>> Owners;
  std::vector<TFlPinPtr<TTestSource>> Sources;
  std::vector<TFlPinPtr<TRealSink>> Sinks;

  // Sources with AFloat[i] send Float (a converter feeds the real sinks),
  // the others Real; AMax[i] is the connection limit of source i.
  TPinSet(const std::vector<bool>& AFloat, const std::vector<int32_t>& AMax, size_t ASinks) {
    for (size_t i = 0; i < AFloat.size(); ++i) {
      Owners.push_back(std::make_unique<TTestComponent>(nullptr, "Source" + std::to_string(i)));
      Sources.push_back(MakeSource(Owners.back().get(), {AFloat[i] ? FlStreamID::Float : FlStreamID::Real},
                                   i < AMax.size() ? AMax[i] : 0));
    }
    for (size_t i = 0; i < ASinks; ++i) {
      Owners.push_back(std::make_unique<TTestComponent>(nullptr, "Sink" + std::to_string(i)));
      Sinks.push_back(CreatePin<TRealSink>(Owners.back().get()));
    }
  }

  // Both sides agree, and one value from each source reaches exactly the
  // sinks linked to it. AFloat tells which sources go through a converter
  // (the test converter doubles the value).
  bool Agree(const std::vector<bool>& AFloat, int32_t ARound) {
    std::ostringstream why;
    for (size_t k = 0; k < Sinks.size(); ++k) {
      TFlBasicPin* named = Sinks[k]->SourcePin();
      int32_t holders = 0;
      for (size_t i = 0; i < Sources.size(); ++i) {
        int32_t entries = 0;
        for (const TFlPinEntry& e : Sources[i]->Entries())
          if (e.RealPin == Sinks[k].get()) ++entries;
        if (entries > 1) why << "source " << i << " holds " << entries << " entries for sink " << k << "; ";
        if (entries > 0) {
          ++holders;
          if (named != Sources[i].get()) why << "source " << i << " holds an entry for sink " << k << ", which names another source or none; ";
        }
      }
      if (named != nullptr && holders == 0) why << "sink " << k << " names a source that holds no entry for it; ";
      if (Sinks[k]->IsConnected() != (named != nullptr)) why << "sink " << k << " IsConnected disagrees; ";
    }
    for (auto& sink : Sinks) sink->Clear();
    for (size_t i = 0; i < Sources.size(); ++i) {
      Ref<TRealOperation> op = TRealOperation::Create(double(i + 1), int32_t(i), uint32_t(ARound));
      Sources[i]->Notify(op.Get());
    }
    for (size_t k = 0; k < Sinks.size(); ++k) {
      const std::vector<double> got = Sinks[k]->Values();
      TFlBasicPin* named = Sinks[k]->SourcePin();
      std::vector<double> want;
      for (size_t i = 0; i < Sources.size(); ++i)
        if (named == Sources[i].get()) want.push_back(AFloat[i] ? 2.0 * double(i + 1) : double(i + 1));
      if (got != want) {
        why << "sink " << k << " received";
        for (double v : got) why << " " << v;
        why << " but expected";
        for (double v : want) why << " " << v;
        why << "; ";
      }
    }
    // Every converter of a source feeds at least one of its sinks.
    for (size_t i = 0; i < Sources.size(); ++i) {
      int32_t throughConverters = 0;
      for (const TFlPinEntry& e : Sources[i]->Entries())
        if (e.Converter != nullptr) ++throughConverters;
      if (Sources[i]->ConverterCount() > throughConverters)
        why << "source " << i << " keeps " << Sources[i]->ConverterCount() << " converters for "
            << throughConverters << " sinks; ";
    }
    const std::string text = why.str();
    if (!text.empty()) ADD_FAILURE() << "round " << ARound << ": " << text;
    return text.empty();
  }

  void DisconnectAll() {
    for (auto& sink : Sinks) sink->Disconnect();
  }
};

class PinsLinkRace : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestConverters();
    FPinsBefore = FlRegisteredPinCount();
    FConvertersBefore = TConverterCounters::Alive().load();
  }
  void TearDown() override {
    EXPECT_EQ(FlRegisteredPinCount(), FPinsBefore);
    EXPECT_EQ(TConverterCounters::Alive().load(), FConvertersBefore);
  }

 private:
  int32_t FPinsBefore = 0;
  int32_t FConvertersBefore = 0;
};

// Two links of one sink at once, one made by the sink, one by the source.
TEST_F(PinsLinkRace, TwoLinksOfOneSinkAtOnce) {
  const std::vector<bool> floats{false, false};
  TPinSet pins(floats, {}, 1);
  TRealSink* sink = pins.Sinks[0].get();
  RunRounds(Rounds,
            {[&](int32_t) { EXPECT_TRUE(sink->Connect(pins.Sources[0].get())); },
             [&](int32_t) { EXPECT_TRUE(pins.Sources[1]->Connect(sink)); }},
            [&](int32_t r) {
              const bool ok = pins.Agree(floats, r) && sink->SourcePin() != nullptr;
              pins.DisconnectAll();
              return ok;
            });
}

// A link racing an unlink of the same sink: a link that answers true and
// stays must deliver.
TEST_F(PinsLinkRace, LinkRacingUnlink) {
  const std::vector<bool> floats{false};
  TPinSet pins(floats, {}, 1);
  TRealSink* sink = pins.Sinks[0].get();
  RunRounds(Rounds,
            {[&](int32_t) { EXPECT_TRUE(sink->Connect(pins.Sources[0].get())); },
             [&](int32_t r) {
               if (r % 2 == 0)
                 sink->Disconnect();
               else
                 pins.Sources[0]->DisconnectFrom(sink);
             }},
            [&](int32_t r) {
              const bool ok = pins.Agree(floats, r);
              pins.DisconnectAll();
              return ok;
            });
}

// The same through converters, with a third thread sending meanwhile.
TEST_F(PinsLinkRace, LinksThroughConvertersWhileSending) {
  const std::vector<bool> floats{true, true};
  TPinSet pins(floats, {}, 2);
  RunRounds(Rounds,
            {[&](int32_t r) {
               EXPECT_TRUE(pins.Sinks[0]->Connect(pins.Sources[0].get()));
               EXPECT_TRUE(pins.Sinks[1]->Connect(pins.Sources[r % 2].get()));
             },
             [&](int32_t r) {
               EXPECT_TRUE(pins.Sources[1]->Connect(pins.Sinks[0].get()));
               if (r % 3 == 0) pins.Sinks[1]->Disconnect();
             },
             [&](int32_t r) {
               for (uint32_t i = 0; i < 4; ++i) {
                 Ref<TRealOperation> op = TRealOperation::Create(100.0, 9, uint32_t(r));
                 pins.Sources[i % 2]->Notify(op.Get());
               }
             }},
            [&](int32_t r) {
              const bool ok = pins.Agree(floats, r);
              if (r % 4 == 3) pins.DisconnectAll();
              return ok;
            });
  pins.DisconnectAll();
}

// Three threads link, relink and unlink shared sinks and four sources (two
// through converters, one with a connection limit of 1) from either side.
TEST_F(PinsLinkRace, ThreeThreadsOnSharedSinksAndFourSources) {
  const std::vector<bool> floats{true, true, false, false};
  TPinSet pins(floats, {0, 2, 0, 1}, 3);
  auto step = [&](uint32_t ASeed) {
    return [&, ASeed](int32_t r) {
      std::mt19937 random(ASeed * 7919u + uint32_t(r));
      for (int32_t n = 0; n < 3; ++n) {
        TRealSink* sink = pins.Sinks[random() % pins.Sinks.size()].get();
        TTestSource* source = pins.Sources[random() % pins.Sources.size()].get();
        switch (random() % 6) {
          case 0: sink->Connect(source); break;
          case 1: source->Connect(sink); break;
          case 2: sink->Disconnect(); break;
          case 3: source->DisconnectFrom(sink); break;
          case 4: source->Disconnect(); break;
          default: {
            Ref<TRealOperation> op = TRealOperation::Create(100.0, 9, uint32_t(r));
            source->Notify(op.Get());
          }
        }
      }
    };
  };
  RunRounds(Rounds, {step(1), step(2), step(3)}, [&](int32_t r) { return pins.Agree(floats, r); });
  pins.DisconnectAll();
  for (auto& source : pins.Sources) EXPECT_EQ(source->ConverterCount(), 0);
}

// Pins freed while other threads change their links: a sink linked to a
// source with a connection limit of 1 is freed while another sink pushes it
// out of that source, and a source is freed while its sink relinks to
// another source. The transient pins are made anew before every round.
TEST_F(PinsLinkRace, FreeingPinsWhileTheirLinksChange) {
  const std::vector<bool> floats{true, false};
  TPinSet pins(floats, {1, 0}, 2);
  TTestComponent owner(nullptr, "Transient");
  TFlPinPtr<TRealSink> transientSink;
  TFlPinPtr<TTestSource> transientSource;
  TTestSource* limited = pins.Sources[0].get();
  RunRounds(Rounds / 2,
            {[&](int32_t) {
               transientSink.reset();
               transientSource.reset();
             },
             [&](int32_t r) {
               EXPECT_TRUE(pins.Sinks[0]->Connect(limited));
               EXPECT_TRUE(pins.Sinks[1]->Connect(pins.Sources[size_t(r) % 2].get()));
             }},
            [&](int32_t r) {
              const bool ok = pins.Agree(floats, r);
              pins.DisconnectAll();
              transientSink = CreatePin<TRealSink>(&owner);
              transientSource = MakeSource(&owner, {FlStreamID::Real});
              EXPECT_TRUE(transientSink->Connect(limited));
              EXPECT_TRUE(pins.Sinks[1]->Connect(transientSource.get()));
              return ok;
            });
  transientSink.reset();
  transientSource.reset();
  pins.DisconnectAll();
}

}  // namespace
