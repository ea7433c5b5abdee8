// Forward FFTs (complex, and real into CCS) at every order 6 to 20 beside
// FFTW 3 (FFTW_MEASURE plans made before timing, one thread) on the same
// inputs, ours with a null work buffer; each reports both times and their
// ratio. Up to order 14 both report their error ("own_err", "fftw_err"), the
// relative L2 distance of the spectrum to a DFT summed in long double. Then correlation and convolution on either side
// of each switch-over between the direct and the transform method, and the
// FIR filter with 31 and 511 taps.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "primitives/Ipps.h"

namespace {

using LC = std::complex<long double>;

std::vector<double> RandomReals(size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = u(g);
  return v;
}

// The long double DFT of the complex input held as interleaved doubles,
// computed once per order and kind.
const std::vector<LC>& Reference(int order, bool AReal) {
  static std::map<std::pair<int, bool>, std::vector<LC>> cache;
  auto& r = cache[{order, AReal}];
  if (!r.empty()) return r;
  const int64_t n = int64_t{1} << order;
  const std::vector<double> x = RandomReals(AReal ? n : 2 * n, static_cast<unsigned>(order));
  std::vector<LC> w(n);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int64_t j = 0; j < n; ++j) w[j] = std::polar(1.0L, -2 * pi * j / n);
  r.assign(n, 0);
  for (int64_t k = 0; k < n; ++k) {
    LC s = 0;
    for (int64_t j = 0; j < n; ++j) s += (AReal ? LC(x[j], 0) : LC(x[2 * j], x[2 * j + 1])) * w[(j * k) % n];
    r[k] = s;
  }
  return r;
}

// Spectrum given as AValues complex values (the first n/2 + 1 for real input).
double RelativeError(const double* y, int64_t AValues, int order, bool AReal) {
  const auto& ref = Reference(order, AReal);
  long double num = 0, den = 0;
  for (int64_t k = 0; k < AValues; ++k) {
    num += std::norm(LC(y[2 * k], y[2 * k + 1]) - ref[k]);
    den += std::norm(ref[k]);
  }
  return static_cast<double>(std::sqrt(num / den));
}

constexpr int kMaxErrorOrder = 14;

// ---- forward transforms, ours beside FFTW
//
// One benchmark per kind and order runs both transforms in alternating
// batches (about 20 us each), so that both see the same load on a shared
// machine, and reports the fastest batch of each: "own_ns" and "fftw_ns" per
// transform and their ratio "own/fftw". Ours is called as callers call it,
// with a null work buffer. The benchmark's own time is ours.

struct TPair {
  std::function<void()> Own, Fftw;
};

// ns per call of the fastest batch of each, over the benchmark's iterations.
void RunPair(benchmark::State& state, const TPair& APair, int64_t n) {
  using Clock = std::chrono::steady_clock;
  // Calls per batch: about 20 us of work, at least one.
  const auto t0 = Clock::now();
  APair.Own();
  const double once = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  const int calls = std::max(1, static_cast<int>(20000.0 / std::max(once, 1.0)));
  double bestOwn = 1e300, bestFftw = 1e300;
  auto batch = [calls](const std::function<void()>& f) {
    const auto a = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::nano>(Clock::now() - a).count() / calls;
  };
  for (auto _ : state) {
    const double own = batch(APair.Own);
    const double fftw = batch(APair.Fftw);
    bestOwn = std::min(bestOwn, own);
    bestFftw = std::min(bestFftw, fftw);
    state.SetIterationTime(own * calls * 1e-9);
  }
  state.counters["own_ns"] = bestOwn;
  state.counters["fftw_ns"] = bestFftw;
  state.counters["own/fftw"] = bestOwn / bestFftw;
  state.SetItemsProcessed(state.iterations() * calls * n);
}

void BM_FFT_Complex(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const int64_t n = int64_t{1} << order;
  IppsFFTSpec_C_64fc* fft = nullptr;
  ippsFFTInitAlloc_C_64fc(&fft, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  const std::vector<double> x = RandomReals(2 * n, static_cast<unsigned>(order));
  std::vector<double> y(2 * n);
  const auto* in = reinterpret_cast<const Ipp64fc*>(x.data());
  auto* out = reinterpret_cast<Ipp64fc*>(y.data());
  auto* fin = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  auto* fout = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), fin, fout, FFTW_FORWARD, FFTW_MEASURE);  // overwrites fin
  for (int64_t i = 0; i < n; ++i) {
    fin[i][0] = x[2 * i];
    fin[i][1] = x[2 * i + 1];
  }
  RunPair(state,
          {[&] {
             ippsFFTFwd_CToC_64fc(in, out, fft, nullptr);
             benchmark::DoNotOptimize(y.data());
           },
           [&] {
             fftw_execute(plan);
             benchmark::DoNotOptimize(fout);
           }},
          n);
  if (order <= kMaxErrorOrder) {
    state.counters["own_err"] = RelativeError(y.data(), n, order, false);
    state.counters["fftw_err"] = RelativeError(&fout[0][0], n, order, false);
  }
  fftw_destroy_plan(plan);
  fftw_free(fin);
  fftw_free(fout);
  ippsFFTFree_C_64fc(fft);
}

void BM_FFT_Real(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const int64_t n = int64_t{1} << order;
  IppsFFTSpec_R_64f* fft = nullptr;
  ippsFFTInitAlloc_R_64f(&fft, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  const std::vector<double> x = RandomReals(n, static_cast<unsigned>(order));
  std::vector<double> y(n + 2);
  auto* fin = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  auto* fout = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), fin, fout, FFTW_MEASURE);
  for (int64_t i = 0; i < n; ++i) fin[i] = x[i];
  RunPair(state,
          {[&] {
             ippsFFTFwd_RToCCS_64f(x.data(), y.data(), fft, nullptr);
             benchmark::DoNotOptimize(y.data());
           },
           [&] {
             fftw_execute(plan);
             benchmark::DoNotOptimize(fout);
           }},
          n);
  if (order <= kMaxErrorOrder) {
    state.counters["own_err"] = RelativeError(y.data(), n / 2 + 1, order, true);
    state.counters["fftw_err"] = RelativeError(&fout[0][0], n / 2 + 1, order, true);
  }
  fftw_destroy_plan(plan);
  fftw_free(fin);
  fftw_free(fout);
  ippsFFTFree_R_64f(fft);
}

BENCHMARK(BM_FFT_Complex)->DenseRange(6, 20, 1)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_FFT_Real)->DenseRange(6, 20, 1)->UseManualTime()->MinTime(0.5);

// ---- correlation and convolution on either side of the switch-over points

// Real autocorrelation: srcLen = dstLen 599 (direct) and 600 (transform).
void BM_AutoCorr_64f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = RandomReals(n, 1);
  std::vector<double> y(n);
  for (auto _ : state) {
    ippsAutoCorr_64f(x.data(), n, y.data(), n);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_AutoCorr_64f)->Arg(599)->Arg(600)->Arg(2000);

// Complex autocorrelation: 95 (direct) and 96 (transform).
void BM_AutoCorr_64fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = RandomReals(2 * size_t(n), 2);
  std::vector<double> y(2 * size_t(n));
  for (auto _ : state) {
    ippsAutoCorr_64fc(reinterpret_cast<const Ipp64fc*>(x.data()), n, reinterpret_cast<Ipp64fc*>(y.data()), n);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_AutoCorr_64fc)->Arg(95)->Arg(96);

// Cross-correlation of two equal lengths over as many lags: 511 and 512.
void BM_CrossCorr_64f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto a = RandomReals(n, 3), b = RandomReals(n, 4);
  std::vector<double> y(n);
  for (auto _ : state) {
    ippsCrossCorr_64f(a.data(), n, b.data(), n, y.data(), n, 0);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_CrossCorr_64f)->Arg(511)->Arg(512);

// Convolution (lu, lv): Lout 149 / 150; lv 31 / 32; lu < 3*lv (one transform)
// against lu = 3*lv (overlap-save).
void BM_Conv_64f(benchmark::State& state) {
  const int lu = static_cast<int>(state.range(0)), lv = static_cast<int>(state.range(1));
  const auto u = RandomReals(lu, 5), v = RandomReals(lv, 6);
  std::vector<double> y(size_t(lu) + lv - 1);
  for (auto _ : state) {
    ippsConv_64f(u.data(), lu, v.data(), lv, y.data());
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_Conv_64f)
    ->Args({100, 49})
    ->Args({100, 51})
    ->Args({4000, 31})
    ->Args({4000, 32})
    ->Args({599, 200})
    ->Args({600, 200})
    ->Args({20000, 200});

// FIR with 31 taps (direct), 32 and 511 taps (transform above 511 samples).
void BM_FIR_64f(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const auto h = RandomReals(taps, 7), x = RandomReals(n, 8);
  std::vector<double> y(n);
  IppsFIRState_64f* s = nullptr;
  ippsFIRInitAlloc_64f(&s, h.data(), taps, nullptr);
  for (auto _ : state) {
    ippsFIR_64f(x.data(), y.data(), n, s);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  ippsFIRFree_64f(s);
}
BENCHMARK(BM_FIR_64f)->Args({31, 511})->Args({31, 4096})->Args({32, 4096})->Args({511, 511})->Args({511, 4096});

}  // namespace

BENCHMARK_MAIN();
