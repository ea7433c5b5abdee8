// Writing and reading the property stream: a list of 10 000 extended reals
// (the form of learnt data) and the record of a component with 100
// published properties (50 integers, 50 reals).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "component/core/CmFiler.h"

namespace {

// Items per list pass; both list benchmarks multiply it by the iteration count for their items
// figure.
constexpr int kReals = 10000;
constexpr int kHalf = 50;

// Item i is (i + 1) × 0.37 − 1234.5, so the list runs from −1234.13 (i = 0) to 2465.5 (i = 9999)
// and holds values of both signs.
std::vector<double> SomeReals() {
  std::vector<double> v(kReals);
  for (int i = 0; i < kReals; ++i) v[static_cast<size_t>(i)] = (i + 1) * 0.37 - 1234.5;
  return v;
}

// The one stream is cleared at the start of every pass, so each pass writes the whole list from
// empty. After the loop, s holds exactly one pass's bytes.
void BM_WriteExtendedReals(benchmark::State& AState) {
  const std::vector<double> values = SomeReals();
  TMemoryStream s;
  for (auto _ : AState) {
    s.Clear();
    // The writer is built inside the timed loop, so its construction and destruction count in each
    // pass.
    TWriter w(s);
    w.WriteListBegin();
    for (double v : values) w.WriteFloat(v);
    w.WriteListEnd();
    // Keeps the written bytes observable, so the writes cannot be dropped as unused.
    benchmark::DoNotOptimize(s.Data().data());
  }
  AState.SetItemsProcessed(AState.iterations() * kReals);
  // The byte figure is one pass's stream size times the number of passes; this is exact only
  // because every pass writes the same list.
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(s.Data().size()));
}
BENCHMARK(BM_WriteExtendedReals);

// The list is written once, before timing. The writer lives in its own block, so it is gone before
// any reader runs.
void BM_ReadExtendedReals(benchmark::State& AState) {
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteListBegin();
    for (double v : SomeReals()) w.WriteFloat(v);
    w.WriteListEnd();
  }
  // Sized for exactly kReals items. The read loop indexes it without a bound and relies on the
  // stream holding the list written above.
  std::vector<double> out(kReals);
  for (auto _ : AState) {
    // Rewinds so each pass reads the same list from its first byte.
    s.SetPosition(0);
    TReader r(s);
    r.ReadListBegin();
    size_t i = 0;
    while (!r.EndOfList()) out[i++] = r.ReadFloat();
    r.ReadListEnd();
    benchmark::DoNotOptimize(out.data());
  }
  AState.SetItemsProcessed(AState.iterations() * kReals);
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(s.Data().size()));
}
BENCHMARK(BM_ReadExtendedReals);

// A component with 100 published properties, all away from their defaults.
class TBenchThing : public TComponent {
 public:
  // Every property starts at a distinct value: FInts runs 1000, 2000 … 50000 and FReals runs 0.5,
  // 1.5 … 49.5.
  explicit TBenchThing(TComponent* AOwner) : TComponent(AOwner) {
    for (int i = 0; i < kHalf; ++i) {
      FInts[i] = 1000 * (i + 1);
      FReals[i] = 0.5 + i;
    }
  }
  // Built once on the first call, by the lambda initialising the function-local static. It
  // registers Int0 … Int49 and Real0 … Real49, each with a getter and setter that capture their
  // own i by value.
  static const TClassInfo& StaticClass() {
    static const TClassInfo info = [] {
      TClassBuilder<TBenchThing> b("TBenchThing", &TComponent::StaticClass());
      for (int i = 0; i < kHalf; ++i) {
        b.Integer(
            "Int" + std::to_string(i), [i](TBenchThing& t) { return t.FInts[i]; },
            [i](TBenchThing& t, int64_t v) { t.FInts[i] = static_cast<int32_t>(v); });
        b.Float(
            "Real" + std::to_string(i), [i](TBenchThing& t) { return t.FReals[i]; },
            [i](TBenchThing& t, double v) { t.FReals[i] = v; });
      }
      return b.Creates().Build();
    }();
    return info;
  }
  // Every instance reports the same shared class record.
  const TClassInfo& ClassType() const override { return StaticClass(); }

  int32_t FInts[kHalf];
  double FReals[kHalf];
};

void BM_WriteComponent100(benchmark::State& AState) {
  // No owner, so the object lives only on this function's stack.
  TBenchThing thing(nullptr);
  thing.SetName("Thing1");
  TMemoryStream s;
  for (auto _ : AState) {
    s.Clear();
    WriteComponentToStream(s, &thing);
    benchmark::DoNotOptimize(s.Data().data());
  }
  // 2 × kHalf: each pass writes 100 properties, 50 integers and 50 reals.
  AState.SetItemsProcessed(AState.iterations() * 2 * kHalf);
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(s.Data().size()));
}
BENCHMARK(BM_WriteComponent100);

void BM_ReadComponent100(benchmark::State& AState) {
  TBenchThing thing(nullptr);
  thing.SetName("Thing1");
  TMemoryStream s;
  // The record is written once; each timed pass only rewinds and reads it.
  WriteComponentToStream(s, &thing);
  // A second object is read into on every pass, so each pass sets the same 100 properties of one
  // target.
  TBenchThing target(nullptr);
  for (auto _ : AState) {
    s.SetPosition(0);
    ReadComponentFromStream(s, &target);
    // Reading the last real property keeps the read from being dropped as unused.
    benchmark::DoNotOptimize(target.FReals[kHalf - 1]);
  }
  AState.SetItemsProcessed(AState.iterations() * 2 * kHalf);
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(s.Data().size()));
}
BENCHMARK(BM_ReadComponent100);

}  // namespace

BENCHMARK_MAIN();
