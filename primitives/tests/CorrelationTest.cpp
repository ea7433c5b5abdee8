// Correlation, convolution and FIR filtering: the exact small cases, the
// status codes, and every primitive on either side of each switch-over
// between its direct and its transform method against a sum in long double.
// Also the uniform random vector and the Jaehne vector.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "primitives/Ipps.h"

namespace {

using LC = std::complex<long double>;

// One generator with a fixed seed serves the whole file, so the vectors a test draws depend on how
// many numbers earlier tests drew; results repeat only for the same order of tests.
std::mt19937_64& Rng() {
  static std::mt19937_64 g(4711);
  return g;
}

std::vector<double> RandomReal(size_t n) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = u(Rng());
  return v;
}

// The braced initializer draws the real part before the imaginary part, since its elements are
// evaluated left to right.
std::vector<Ipp64fc> RandomComplex(size_t n) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Ipp64fc> v(n);
  for (auto& z : v) z = {u(Rng()), u(Rng())};
  return v;
}

// Largest difference relative to the largest reference magnitude.
template <class A, class R>
double MaxRelative(const A& got, const R& ref) {
  // scale is the largest reference magnitude and worst the largest absolute difference. For ref
  // {2, -4} and got {2.001, -4}, worst 0.001 over scale 4 gives 2.5e-4. An all-zero reference
  // returns the absolute difference unscaled.
  long double worst = 0, scale = 0;
  for (size_t i = 0; i < ref.size(); ++i) scale = std::max(scale, std::abs(ref[i]));
  for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(static_cast<long double>(got[i]) - ref[i]));
  return static_cast<double>(scale == 0 ? worst : worst / scale);
}

double MaxRelative(const std::vector<Ipp64fc>& got, const std::vector<LC>& ref) {
  long double worst = 0, scale = 0;
  for (size_t i = 0; i < ref.size(); ++i) scale = std::max(scale, std::abs(ref[i]));
  // The complex form measures both with the modulus.
  for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(LC(got[i].re, got[i].im) - ref[i]));
  return static_cast<double>(scale == 0 ? worst : worst / scale);
}

// ---- references in long double

std::vector<long double> RefCrossCorr(const std::vector<double>& a, const std::vector<double>& b, int dstLen, int lowLag) {
  // r[n] sums a[i]·b[i + n + lowLag] over the i whose b index lies inside b. k and the index are
  // 64-bit, so lags near the int limits cannot overflow in the reference.
  std::vector<long double> r(dstLen, 0);
  for (int n = 0; n < dstLen; ++n) {
    const int64_t k = int64_t{n} + lowLag;
    for (int64_t i = 0; i < static_cast<int64_t>(a.size()); ++i) {
      if (i + k >= 0 && i + k < static_cast<int64_t>(b.size())) r[n] += static_cast<long double>(a[i]) * b[i + k];
    }
  }
  return r;
}

std::vector<LC> RefCrossCorr(const std::vector<Ipp64fc>& a, const std::vector<Ipp64fc>& b, int dstLen, int lowLag) {
  std::vector<LC> r(dstLen, 0);
  for (int n = 0; n < dstLen; ++n) {
    const int64_t k = int64_t{n} + lowLag;
    for (int64_t i = 0; i < static_cast<int64_t>(a.size()); ++i) {
      // The first factor is conjugated, as the complex autocorrelation test below expects of the
      // library.
      if (i + k >= 0 && i + k < static_cast<int64_t>(b.size()))
        r[n] += std::conj(LC(a[i].re, a[i].im)) * LC(b[i + k].re, b[i + k].im);
    }
  }
  return r;
}

std::vector<long double> RefConv(const std::vector<double>& a, const std::vector<double>& b) {
  // The full linear convolution, of length la + lb - 1, with r[i + j] accumulating a[i]·b[j] in
  // long double.
  std::vector<long double> r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) r[i + j] += static_cast<long double>(a[i]) * b[j];
  return r;
}

// ---- exact small cases

struct TAutoCase {
  std::string Name;
  // The library entry under test; the three autocorrelation forms share this signature.
  IppStatus (*Entry)(const Ipp64f*, int, Ipp64f*, int);
  std::vector<double> Expected;
};

class AutoCorrSmallTest : public ::testing::TestWithParam<TAutoCase> {};

TEST_P(AutoCorrSmallTest, OneTwoThree) {
  const auto& c = GetParam();
  const double x[] = {1, 2, 3};
  // Preset to 99 so that lags 3 and 4 must actually be written as zeros.
  std::vector<double> y(5, 99);
  ASSERT_EQ(c.Entry(x, 3, y.data(), 5), ippStsNoErr);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(y[i], c.Expected[i]) << c.Name << " " << i;
  // A short destination takes the first lags only.
  std::vector<double> two(2, 99);
  ASSERT_EQ(c.Entry(x, 3, two.data(), 2), ippStsNoErr);
  EXPECT_DOUBLE_EQ(two[1], c.Expected[1]);
  EXPECT_EQ(c.Entry(nullptr, 3, y.data(), 5), ippStsNullPtrErr);
  EXPECT_EQ(c.Entry(x, 0, y.data(), 5), ippStsSizeErr);
  EXPECT_EQ(c.Entry(x, 3, y.data(), 0), ippStsSizeErr);
}

// For x = {1,2,3}: lag 0 is 1+4+9 = 14, lag 1 is 1·2 + 2·3 = 8, lag 2 is 1·3 = 3, and lags past
// the data are 0. NormA divides each by the length 3; NormB divides by the number of terms, 3, 2
// and 1, giving 14/3, 4 and 3.
INSTANTIATE_TEST_SUITE_P(
    Forms, AutoCorrSmallTest,
    ::testing::Values(TAutoCase{"plain", ippsAutoCorr_64f, {14, 8, 3, 0, 0}},
                      TAutoCase{"NormA", ippsAutoCorr_NormA_64f, {14.0 / 3, 8.0 / 3, 1, 0, 0}},
                      TAutoCase{"NormB", ippsAutoCorr_NormB_64f, {14.0 / 3, 4, 3, 0, 0}}),
    [](const auto& info) { return info.param.Name; });

// For x = {i, 1}: lag 0 is conj(i)·i + 1 = 2, lag 1 is conj(i)·1 = -i, and lag 2 is past the data.
// NormA halves both; NormB divides lag 0 by 2 and lag 1 by its single term.
TEST(CorrelationEdgeTest, ComplexAutoCorrConjugatesTheFirstFactor) {
  const Ipp64fc x[] = {{0, 1}, {1, 0}};
  Ipp64fc y[3] = {{9, 9}, {9, 9}, {9, 9}};
  ASSERT_EQ(ippsAutoCorr_64fc(x, 2, y, 3), ippStsNoErr);
  EXPECT_EQ(y[0].re, 2);
  EXPECT_EQ(y[0].im, 0);
  EXPECT_EQ(y[1].re, 0);
  EXPECT_EQ(y[1].im, -1) << "lag 1 is conj(i)*1";
  EXPECT_EQ(y[2].re, 0);
  ASSERT_EQ(ippsAutoCorr_NormA_64fc(x, 2, y, 2), ippStsNoErr);
  EXPECT_EQ(y[0].re, 1);
  EXPECT_EQ(y[1].im, -0.5);
  ASSERT_EQ(ippsAutoCorr_NormB_64fc(x, 2, y, 2), ippStsNoErr);
  EXPECT_EQ(y[0].re, 1);
  EXPECT_EQ(y[1].im, -1);
}

TEST(CorrelationEdgeTest, CrossCorrWithANegativeLowLag) {
  const double a[] = {1, 2}, b[] = {1, 1, 1};
  double y[6];
  // Traced through RefCrossCorr, output n uses lag n - 2. n = 0 has no overlap; n = 1 pairs a[1]
  // with b[0] for 2; n = 2 gives 1+2. n = 3 gives a[0]b[1] + a[1]b[2] = 3, n = 4 gives a[0]b[2] =
  // 1, and n = 5 is past b.
  ASSERT_EQ(ippsCrossCorr_64f(a, 2, b, 3, y, 6, -2), ippStsNoErr);
  const double expected[] = {0, 2, 3, 3, 1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(y[i], expected[i]) << i;
  const Ipp64fc ac[] = {{1, 0}, {2, 0}}, bc[] = {{1, 0}, {1, 0}, {1, 0}};
  Ipp64fc yc[6];
  ASSERT_EQ(ippsCrossCorr_64fc(ac, 2, bc, 3, yc, 6, -2), ippStsNoErr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(yc[i].re, expected[i]) << i;
  // Lags wholly outside the overlap are zeros; extreme lags do not overflow.
  double far[3] = {9, 9, 9};
  // With lowLag INT_MAX - 2 the last output's lag is INT_MAX itself, and with -INT_MAX every lag
  // lies far below the overlap; both must give zeros.
  ASSERT_EQ(ippsCrossCorr_64f(a, 2, b, 3, far, 3, 2147483647 - 2), ippStsNoErr);
  EXPECT_EQ(far[0], 0);
  EXPECT_EQ(far[2], 0);
  ASSERT_EQ(ippsCrossCorr_64f(a, 2, b, 3, far, 3, -2147483647), ippStsNoErr);
  EXPECT_EQ(far[1], 0);
  EXPECT_EQ(ippsCrossCorr_64f(a, 2, nullptr, 3, y, 6, 0), ippStsNullPtrErr);
  EXPECT_EQ(ippsCrossCorr_64f(a, 2, b, 0, y, 6, 0), ippStsSizeErr);
}

TEST(CorrelationEdgeTest, ConvolutionInBothArgumentOrders) {
  const double a[] = {1, 2}, b[] = {1, 1, 1};
  double y1[4], y2[4];
  // {1,2} convolved with {1,1,1} is 1, 1+2, 1+2, 2, whichever sequence comes first.
  ASSERT_EQ(ippsConv_64f(a, 2, b, 3, y1), ippStsNoErr);
  ASSERT_EQ(ippsConv_64f(b, 3, a, 2, y2), ippStsNoErr);
  const double expected[] = {1, 3, 3, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(y1[i], expected[i]) << i;
    EXPECT_EQ(y2[i], expected[i]) << i;
  }
  // A destination overlapping a source still gets the convolution.
  double inplace[4] = {1, 2, 0, 0};
  // The destination begins with a's values, so they have to be read before the outputs overwrite
  // them for the result to match.
  ASSERT_EQ(ippsConv_64f(inplace, 2, b, 3, inplace), ippStsNoErr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(inplace[i], expected[i]) << i;
  EXPECT_EQ(ippsConv_64f(a, 2, b, 3, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsConv_64f(a, 0, b, 3, y1), ippStsSizeErr);
}

TEST(FIREdgeTest, TwoTapsAcrossTwoCalls) {
  // With taps {1, 1} each output is the input plus the one before it, and the first call starts
  // from a zero history: 1, 1+2, 2+3. The state carries 3 into the second call for 4+3 = 7, then 4
  // into the in-place call for 1+4 and 1+1.
  const double taps[] = {1, 1};
  IppsFIRState_64f* s = nullptr;
  ASSERT_EQ(ippsFIRInitAlloc_64f(&s, taps, 2, nullptr), ippStsNoErr);
  const double x1[] = {1, 2, 3};
  double y1[3];
  ASSERT_EQ(ippsFIR_64f(x1, y1, 3, s), ippStsNoErr);
  EXPECT_EQ(y1[0], 1);
  EXPECT_EQ(y1[1], 3);
  EXPECT_EQ(y1[2], 5);
  const double x2[] = {4};
  double y2[1];
  ASSERT_EQ(ippsFIR_64f(x2, y2, 1, s), ippStsNoErr);
  EXPECT_EQ(y2[0], 7);
  // In place.
  double xy[] = {1, 1};
  ASSERT_EQ(ippsFIR_64f(xy, xy, 2, s), ippStsNoErr);
  EXPECT_EQ(xy[0], 5);
  EXPECT_EQ(xy[1], 2);
  EXPECT_EQ(ippsFIRFree_64f(s), ippStsNoErr);

  // A delay line: pDlyLine[0] is the most recent earlier input.
  const double taps3[] = {1, 10, 100};
  // Only taps - 1 earlier inputs enter an output, so the 99 in the third place does not
  // contribute: 1 + 10·2 + 100·3 = 321.
  const double dly[] = {2, 3, 99};
  ASSERT_EQ(ippsFIRInitAlloc_64f(&s, taps3, 3, dly), ippStsNoErr);
  const double x[] = {1};
  double y[1];
  ASSERT_EQ(ippsFIR_64f(x, y, 1, s), ippStsNoErr);
  EXPECT_EQ(y[0], 1 + 10 * 2 + 100 * 3);
  EXPECT_EQ(ippsFIRFree_64f(s), ippStsNoErr);
}

TEST(FIREdgeTest, StatusCodes) {
  const double taps[] = {1};
  IppsFIRState_64f* s = nullptr;
  // A null state pointer is reported ahead of a zero tap count, and a null tap array as well; s is
  // still null after all three failures.
  EXPECT_EQ(ippsFIRInitAlloc_64f(&s, taps, 0, nullptr), ippStsFIRLenErr);
  EXPECT_EQ(ippsFIRInitAlloc_64f(nullptr, taps, 0, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRInitAlloc_64f(&s, nullptr, 1, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(s, nullptr);
  // Bytes no init call produced: Free and FIR report a context mismatch instead of using them,
  // though a zero length and a null destination are reported first.
  alignas(64) unsigned char other[512] = {1, 2, 3, 4};
  auto* foreign = reinterpret_cast<IppsFIRState_64f*>(other);
  EXPECT_EQ(ippsFIRFree_64f(foreign), ippStsContextMatchErr);
  double x[1] = {1}, y[1] = {0};
  EXPECT_EQ(ippsFIR_64f(x, y, 1, foreign), ippStsContextMatchErr);
  EXPECT_EQ(ippsFIR_64f(x, y, 0, foreign), ippStsSizeErr) << "the length before the kind";
  EXPECT_EQ(ippsFIR_64f(x, nullptr, 1, foreign), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRFree_64f(nullptr), ippStsNullPtrErr);
}

// ---- both sides of every switch-over, against long double

struct TSwitchCase {
  std::string Name;
  // Len2 is used only by cross-correlation and convolution, and LowLag only by cross-correlation.
  // The FIR test reads Len1 as the tap count, Len2 as the total samples and DstLen as the first
  // call's length.
  int Len1, Len2, DstLen, LowLag;
};

class RealAutoCorrSwitchTest : public ::testing::TestWithParam<TSwitchCase> {};
class ComplexAutoCorrSwitchTest : public ::testing::TestWithParam<TSwitchCase> {};
class CrossCorrSwitchTest : public ::testing::TestWithParam<TSwitchCase> {};
class ConvSwitchTest : public ::testing::TestWithParam<TSwitchCase> {};
class FIRSwitchTest : public ::testing::TestWithParam<TSwitchCase> {};

// The direct methods are exact to extended precision; the transform methods
// are within a few units of rounding times log2 of the transform size.
constexpr double kDirectTol = 4 * DBL_EPSILON;
// 64 eps is about 1.4e-14 relative to the largest reference value, against 4 eps, about 8.9e-16,
// for the direct methods.
constexpr double kTransformTol = 64 * DBL_EPSILON;

TEST_P(RealAutoCorrSwitchTest, RealAutoCorr) {
  const auto& c = GetParam();
  const auto x = RandomReal(c.Len1);
  std::vector<double> y(c.DstLen);
  ASSERT_EQ(ippsAutoCorr_64f(x.data(), c.Len1, y.data(), c.DstLen), ippStsNoErr);
  const auto ref = RefCrossCorr(x, x, c.DstLen, 0);
  // The direct tolerance applies when the shorter of source and destination is under 600, so
  // src_600_dst_599 is held to it too. NormB is checked on every 97th lag against the plain result
  // divided by its term count.
  EXPECT_LT(MaxRelative(y, ref), std::min(c.Len1, c.DstLen) < 600 ? kDirectTol : kTransformTol) << c.Name;
  std::vector<double> b(c.DstLen);
  ASSERT_EQ(ippsAutoCorr_NormB_64f(x.data(), c.Len1, b.data(), c.DstLen), ippStsNoErr);
  for (int n = 0; n < std::min(c.Len1, c.DstLen); n += 97) EXPECT_NEAR(b[n], y[n] / (c.Len1 - n), 1e-15 * c.Len1) << n;
}

TEST_P(ComplexAutoCorrSwitchTest, ComplexAutoCorr) {
  const auto& c = GetParam();
  const auto x = RandomComplex(c.Len1);
  std::vector<Ipp64fc> y(c.DstLen);
  ASSERT_EQ(ippsAutoCorr_64fc(x.data(), c.Len1, y.data(), c.DstLen), ippStsNoErr);
  // The complex autocorrelation is held to the direct tolerance only below 96.
  EXPECT_LT(MaxRelative(y, RefCrossCorr(x, x, c.DstLen, 0)), std::min(c.Len1, c.DstLen) < 96 ? kDirectTol : kTransformTol)
      << c.Name;
}

TEST_P(CrossCorrSwitchTest, CrossCorr) {
  const auto& c = GetParam();
  const auto a = RandomReal(c.Len1), b = RandomReal(c.Len2);
  std::vector<double> y(c.DstLen);
  ASSERT_EQ(ippsCrossCorr_64f(a.data(), c.Len1, b.data(), c.Len2, y.data(), c.DstLen, c.LowLag), ippStsNoErr);
  // Cross-correlation takes the looser tolerance on both sides of its switch-over, with fresh real
  // and complex inputs.
  EXPECT_LT(MaxRelative(y, RefCrossCorr(a, b, c.DstLen, c.LowLag)), kTransformTol) << c.Name;
  const auto ac = RandomComplex(c.Len1), bc = RandomComplex(c.Len2);
  std::vector<Ipp64fc> yc(c.DstLen);
  ASSERT_EQ(ippsCrossCorr_64fc(ac.data(), c.Len1, bc.data(), c.Len2, yc.data(), c.DstLen, c.LowLag), ippStsNoErr);
  EXPECT_LT(MaxRelative(yc, RefCrossCorr(ac, bc, c.DstLen, c.LowLag)), kTransformTol) << c.Name;
}

TEST_P(ConvSwitchTest, Convolution) {
  const auto& c = GetParam();
  const auto a = RandomReal(c.Len1), b = RandomReal(c.Len2);
  std::vector<double> y(c.Len1 + c.Len2 - 1), z(y.size());
  ASSERT_EQ(ippsConv_64f(a.data(), c.Len1, b.data(), c.Len2, y.data()), ippStsNoErr);
  ASSERT_EQ(ippsConv_64f(b.data(), c.Len2, a.data(), c.Len1, z.data()), ippStsNoErr);
  const auto ref = RefConv(a, b);
  // The direct method rounds each partial sum to double: about sqrt(lv) units.
  EXPECT_LT(MaxRelative(y, ref), kTransformTol) << c.Name;
  // With equal lengths the two orders need not agree bit for bit; with unequal ones they must be
  // identical.
  if (c.Len1 != c.Len2) {
    EXPECT_EQ(y, z) << "the longer sequence is u whichever argument it is";
  }
}

// The direct convolution forms each product and sum in extended precision
// and rounds to double only when it stores the sum: with u the longer
// sequence, pDst[i + j] = double(pDst[i + j] + u[j]*v[i]) for i in order.
// Rows: both argument orders, equal lengths (u is the first), the short-v
// rule beyond 150 outputs, and the blocks of 4096 outputs.
struct TDirectConvCase {
  int Len1, Len2;
};
class ConvDirectRoundingTest : public ::testing::TestWithParam<TDirectConvCase> {};

TEST_P(ConvDirectRoundingTest, EachSumIsRoundedOnceWhenStored) {
  const auto& c = GetParam();
  const auto a = RandomReal(c.Len1), b = RandomReal(c.Len2);
  // Equal lengths make the first argument u. The loop below repeats the rule above, outer over v
  // and inner over u, rounding each stored sum once, and the library must match it exactly.
  const bool firstIsU = c.Len1 >= c.Len2;
  const auto& u = firstIsU ? a : b;
  const auto& v = firstIsU ? b : a;
  std::vector<double> want(u.size() + v.size() - 1, 0.0);
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < u.size(); ++j)
      want[i + j] = static_cast<double>(static_cast<long double>(want[i + j]) + static_cast<long double>(u[j]) * v[i]);
  std::vector<double> got(want.size());
  ASSERT_EQ(ippsConv_64f(a.data(), c.Len1, b.data(), c.Len2, got.data()), ippStsNoErr);
  for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << c.Len1 << " x " << c.Len2 << " at " << k;
}

// 5 by 5 and both orders of 2 and 9 are short. 40 by 100 gives 139 outputs, and 31 by 3000 has a v
// under 32 with 3030 outputs. 5000 by 7 gives 5006 outputs, more than one block of 4096.
INSTANTIATE_TEST_SUITE_P(Cases, ConvDirectRoundingTest,
                         ::testing::Values(TDirectConvCase{5, 5}, TDirectConvCase{2, 9}, TDirectConvCase{9, 2},
                                           TDirectConvCase{40, 100}, TDirectConvCase{31, 3000},
                                           TDirectConvCase{5000, 7}));

TEST_P(FIRSwitchTest, FIRInPiecesEqualsTheWholeConvolution) {
  const auto& c = GetParam();
  const int taps = c.Len1, total = c.Len2, first = c.DstLen;
  const auto h = RandomReal(taps), x = RandomReal(total);
  IppsFIRState_64f* s = nullptr;
  ASSERT_EQ(ippsFIRInitAlloc_64f(&s, h.data(), taps, nullptr), ippStsNoErr);
  std::vector<double> y(total);
  // Split across two calls, the outputs must match the first total values of the full convolution
  // h * x, since the state starts at zero and carries the history between calls.
  ASSERT_EQ(ippsFIR_64f(x.data(), y.data(), first, s), ippStsNoErr);
  ASSERT_EQ(ippsFIR_64f(x.data() + first, y.data() + first, total - first, s), ippStsNoErr);
  EXPECT_EQ(ippsFIRFree_64f(s), ippStsNoErr);
  auto ref = RefConv(h, x);
  ref.resize(total);
  EXPECT_LT(MaxRelative(y, ref), kTransformTol) << c.Name;
}

// Names each instance after its case's Name, which gtest allows only in letters, digits and
// underscores.
auto CaseName = [](const auto& info) { return info.param.Name; };

// srcLen 599 (direct) and 600 (transform); dstLen limits L.
INSTANTIATE_TEST_SUITE_P(Cases, RealAutoCorrSwitchTest,
                         ::testing::Values(TSwitchCase{"src_599", 599, 0, 599, 0}, TSwitchCase{"src_600", 600, 0, 600, 0},
                                           TSwitchCase{"src_600_dst_599", 600, 0, 599, 0},
                                           TSwitchCase{"dst_longer", 700, 0, 900, 0}),
                         CaseName);
// 96 is the first length held to the transform tolerance; its destination of 100 lags runs past
// the 96 data.
INSTANTIATE_TEST_SUITE_P(Cases, ComplexAutoCorrSwitchTest,
                         ::testing::Values(TSwitchCase{"src_95", 95, 0, 95, 0}, TSwitchCase{"src_96", 96, 0, 100, 0}),
                         CaseName);
// L*min/max: 511 direct, 512 transform.
INSTANTIATE_TEST_SUITE_P(Cases, CrossCorrSwitchTest,
                         ::testing::Values(TSwitchCase{"direct_511", 511, 511, 511, 0},
                                           TSwitchCase{"transform_512", 512, 512, 512, 0},
                                           TSwitchCase{"transform_unequal", 300, 1500, 2600, -700},
                                           TSwitchCase{"lags_outside", 600, 700, 1600, -650}),
                         CaseName);
// Lout 149 / 150, lv 31 / 32, lu < 3*lv against overlap-save, 4096-output blocks.
INSTANTIATE_TEST_SUITE_P(Cases, ConvSwitchTest,
                         ::testing::Values(TSwitchCase{"lout_149", 100, 50, 0, 0}, TSwitchCase{"lout_150", 100, 51, 0, 0},
                                           TSwitchCase{"lv_31", 500, 31, 0, 0}, TSwitchCase{"lv_32", 500, 32, 0, 0},
                                           TSwitchCase{"one_transform", 95, 32, 0, 0},
                                           TSwitchCase{"overlap_save", 96, 32, 0, 0},
                                           TSwitchCase{"overlap_save_long", 5000, 40, 0, 0},
                                           TSwitchCase{"direct_blocks", 9000, 20, 0, 0}),
                         CaseName);
// Taps 31 / 32, a first call of 511 / 512 samples, calls shorter than the taps.
INSTANTIATE_TEST_SUITE_P(Cases, FIRSwitchTest,
                         ::testing::Values(TSwitchCase{"taps_31", 31, 1500, 700, 0},
                                           TSwitchCase{"taps_32_first_511", 32, 1100, 511, 0},
                                           TSwitchCase{"taps_32_first_512", 32, 1100, 512, 0},
                                           TSwitchCase{"taps_511", 511, 2000, 600, 0},
                                           TSwitchCase{"calls_shorter_than_taps", 200, 300, 50, 0}),
                         CaseName);

// ---- random and test signals

TEST(RandomTest, SeedWriteBackAndRestart) {
  // The expected written-back seed is traced from the code. Take two steps of s → 69069·s +
  // 1013904243 mod 2^32 from 12345, then s2 - s3 - 1, lowered by 18 when its top bit is set.
  unsigned int seed = 12345;
  double v[1];
  ASSERT_EQ(ippsRandUniform_Direct_64f(v, 1, 0, 1, &seed), ippStsNoErr);
  const uint32_t S = 12345, s2 = 69069u * S + 1013904243u, s3 = 69069u * s2 + 1013904243u;
  uint32_t t = s2 - s3 - 1u;
  if (t & 0x80000000u) t -= 18u;
  EXPECT_EQ(seed, t);

  // Three runs from seed 7: two whole calls must agree in values and in written-back seed, and the
  // third is split into two calls of two.
  unsigned int a = 7, b = 7, c = 7;
  std::vector<double> x(4), y(4), z(4);
  ASSERT_EQ(ippsRandUniform_Direct_64f(x.data(), 4, -1, 1, &a), ippStsNoErr);
  ASSERT_EQ(ippsRandUniform_Direct_64f(y.data(), 4, -1, 1, &b), ippStsNoErr);
  EXPECT_EQ(x, y);
  EXPECT_EQ(a, b);
  ASSERT_EQ(ippsRandUniform_Direct_64f(z.data(), 2, -1, 1, &c), ippStsNoErr);
  ASSERT_EQ(ippsRandUniform_Direct_64f(z.data() + 2, 2, -1, 1, &c), ippStsNoErr);
  EXPECT_NE(z, x) << "the congruential word restarts in every call";
  // Both runs start from seed 7, so their first values agree even though later ones differ.
  EXPECT_EQ(z[0], x[0]);

  unsigned int keep = 5;
  EXPECT_EQ(ippsRandUniform_Direct_64f(v, 0, 0, 1, &keep), ippStsSizeErr);
  EXPECT_EQ(ippsRandUniform_Direct_64f(v, 1, 0, 1, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(keep, 5u) << "an error leaves the seed";
}

TEST(RandomTest, RangeAndDegenerateInterval) {
  unsigned int seed = 99;
  std::vector<double> v(100000);
  ASSERT_EQ(ippsRandUniform_Direct_64f(v.data(), 100000, -3, 5, &seed), ippStsNoErr);
  long double sum = 0;
  for (double x : v) {
    // The lower bound allows 8·2^-32 below -3, the interval width times 2^-32. The mean of 100000
    // draws on [-3, 5] should lie within 0.05 of 1.
    ASSERT_GE(x, -3 - 8 * std::ldexp(1.0, -32));
    ASSERT_LE(x, 5.0);
    sum += x;
  }
  EXPECT_NEAR(static_cast<double>(sum / 100000), 1.0, 0.05);
  std::vector<double> same(10);
  // Equal bounds give that value for every element.
  ASSERT_EQ(ippsRandUniform_Direct_64f(same.data(), 10, 2.5, 2.5, &seed), ippStsNoErr);
  for (double x : same) EXPECT_EQ(x, 2.5);
}

TEST(JaehneTest, ValuesAndErrors) {
  double one[1] = {9};
  // Elements follow magn·sin(pi·n²/(2·len)). Length 1 gives sin 0 = 0; length 2 gives 0 and
  // sin(pi/4); length 1000 gives 2.5·sin(pi·n²/2000).
  ASSERT_EQ(ippsVectorJaehne_64f(one, 1, 3), ippStsNoErr);
  EXPECT_EQ(one[0], 0);
  double two[2];
  ASSERT_EQ(ippsVectorJaehne_64f(two, 2, 1), ippStsNoErr);
  EXPECT_EQ(two[0], 0);
  EXPECT_DOUBLE_EQ(two[1], std::sin(M_PI / 4));
  std::vector<double> v(1000);
  ASSERT_EQ(ippsVectorJaehne_64f(v.data(), 1000, 2.5), ippStsNoErr);
  for (int n = 0; n < 1000; n += 37) EXPECT_NEAR(v[n], 2.5 * std::sin(M_PI * n * n / 2000.0), 1e-12) << n;
  // A negative magnitude is refused with its own status.
  EXPECT_EQ(ippsVectorJaehne_64f(two, 2, -1), ippStsJaehneErr);
  // The step k = (pi/2)/len is formed from pi/2 in extended precision and
  // rounded to double once, and a = (k*n)*n is rounded once: every element
  // equals that, also for the lengths where pi rounded to a double first
  // would move k by a unit in the last place (and a by up to thousands).
  for (int len : {3, 6, 12, 13, 15, 24, 96, 4005}) {
    std::vector<double> got(static_cast<size_t>(len));
    ASSERT_EQ(ippsVectorJaehne_64f(got.data(), len, 1.5), ippStsNoErr);
    const double k = static_cast<double>(1.57079632679489661923132169163975144L / len);
    for (int n = 0; n < len; ++n) {
      const double at = static_cast<double>((static_cast<long double>(k) * n) * n);
      const double want = 1.5 * static_cast<double>(std::sin(static_cast<long double>(at)));
      // ASSERT_EQ: the library must match this recipe bit for bit, with the sine taken in long
      // double and rounded to double before the scaling by 1.5.
      ASSERT_EQ(got[static_cast<size_t>(n)], want) << "len " << len << " n " << n;
    }
  }
  // A null vector is reported before the bad length and the bad magnitude, and a zero length
  // before the magnitude.
  EXPECT_EQ(ippsVectorJaehne_64f(nullptr, 0, -1), ippStsNullPtrErr);
  EXPECT_EQ(ippsVectorJaehne_64f(two, 0, -1), ippStsSizeErr);
}

}  // namespace
