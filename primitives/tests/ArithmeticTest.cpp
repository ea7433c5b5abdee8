// Real and complex floating-point arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "primitives/tests/PrimitiveTestSupport.h"

namespace {

using namespace PrimitiveTest;
using L = long double;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool FpuEq(double a, double b) { return !(a < b) && !(a > b); }

// ---- edge cases

TEST(ArithmeticEdgeTest, DivisionByZeroElements) {
  // Traced through the reference's divisor test. 2/0 gives +inf and 0/0 gives NaN. -2/-0.0 gives
  // -inf, because the sign comes from the dividend alone and not from the zero's sign. NaN/NaN
  // gives -inf, since the NaN divisor passes FpuEq and a NaN dividend is neither above nor equal
  // to zero. 6/3 gives 2.
  double y[] = {2, 0, -2, kNaN, 6};
  const double x[] = {0, 0, -0.0, kNaN, 3};
  // ippStsDivByZero is the warning, not ippStsDivByZeroErr: it comes back with every element
  // written, and a vector without zero divisors returns ippStsNoErr.
  EXPECT_EQ(ippsDiv_64f_I(x, y, 5), ippStsDivByZero);
  EXPECT_EQ(y[0], kInf);
  EXPECT_TRUE(std::isnan(y[1]));
  EXPECT_EQ(y[2], -kInf);
  EXPECT_EQ(y[3], -kInf) << "a NaN divisor counts as zero; a NaN dividend gives -inf";
  EXPECT_EQ(y[4], 2) << "the rest of the vector is processed";
  double ok[] = {4};
  const double two[] = {2};
  EXPECT_EQ(ippsDiv_64f_I(two, ok, 1), ippStsNoErr);
  Ipp64fc z[] = {{1, 1}, {3, 4}};
  const Ipp64fc d[] = {{0, 0}, {1, 2}};
  // Traced: {0,0} has zero squared magnitude, so both parts become NaN. (3+4i)/(1+2i) =
  // (3+4i)(1-2i)/5 = (11-2i)/5 = 2.2-0.4i, which doubles hold only approximately, hence
  // EXPECT_DOUBLE_EQ.
  EXPECT_EQ(ippsDiv_64fc_I(d, z, 2), ippStsDivByZero);
  EXPECT_TRUE(std::isnan(z[0].re) && std::isnan(z[0].im));
  EXPECT_DOUBLE_EQ(z[1].re, 2.2);
  EXPECT_DOUBLE_EQ(z[1].im, -0.4);
}

// Unlike the vector division, a zero constant is an error. The call returns without touching the
// destination, so dst keeps its 7s after three refused calls. The zero test is FpuEq's, so NaN and
// -0.0 are refused too.
TEST(ArithmeticEdgeTest, ZeroDivisorConstantsAreRefusedAndWriteNothing) {
  const double src[] = {1, 2};
  double dst[] = {7, 7};
  EXPECT_EQ(ippsDivC_64f(src, 0.0, dst, 2), ippStsDivByZeroErr);
  EXPECT_EQ(ippsDivC_64f(src, kNaN, dst, 2), ippStsDivByZeroErr) << "NaN takes the zero test";
  EXPECT_EQ(ippsDivC_64f_I(-0.0, dst, 2), ippStsDivByZeroErr);
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[1], 7);
  Ipp64fc z[] = {{1, 2}};
  EXPECT_EQ(ippsDivC_64fc_I({0, 0}, z, 1), ippStsDivByZeroErr);
  // Source and destination are the same array here. {0,-0.0} still has zero magnitude, and z keeps
  // its value because nothing is written.
  EXPECT_EQ(ippsDivC_64fc(z, {0, -0.0}, z, 1), ippStsDivByZeroErr);
  EXPECT_EQ(z[0].re, 1);
}

// Each row runs the in-place and the out-of-place MulC through the order of tests in the
// ippsMulC_64f reference below. FpuEq(c, 1) comes first, so NaN copies its input. Then c == 0, so
// 0.0 and -0.0 both fill +0.0 even where the product would be NaN (inf*0) or -0.0 (-5*0).
// Otherwise the plain product is taken.
TEST(ArithmeticEdgeTest, ShortcutsOfTheConstantsZeroAndOne) {
  struct TRow {
    const char* What;
    double Val;
    double In;
    double Want;
  } rows[] = {
      {"MulC_I by 0 turns +inf into +0.0", 0.0, kInf, 0.0},
      {"MulC_I by 0 turns -5 into +0.0", 0.0, -5, 0.0},
      {"MulC_I by -0.0 also fills +0.0", -0.0, -5, 0.0},
      {"MulC_I by 1 leaves NaN", 1.0, kNaN, kNaN},
      {"MulC_I by NaN takes the first shortcut (1): unchanged", kNaN, 3, 3},
      {"MulC_I by 2", 2.0, 3, 6},
  };
  for (const auto& r : rows) {
    double y[] = {r.In};
    EXPECT_EQ(ippsMulC_64f_I(r.Val, y, 1), ippStsNoErr) << r.What;
    EXPECT_EQ(UlpDistance(y[0], r.Want), 0u) << r.What << ": " << y[0];
    // Preset to 99, which matches no Want in the table, so an element the call leaves unwritten
    // fails the check.
    double out[] = {99};
    const double in[] = {r.In};
    EXPECT_EQ(ippsMulC_64f(in, r.Val, out, 1), ippStsNoErr);
    EXPECT_EQ(UlpDistance(out[0], r.Want), 0u) << r.What << " (out of place)";
  }
  double y[] = {kInf};
  // The add shortcut tests FpuEq(c, 0), so a NaN constant, like zero, leaves the vector as it was:
  // inf stays inf instead of becoming NaN.
  EXPECT_EQ(ippsAddC_64f_I(kNaN, y, 1), ippStsNoErr);
  EXPECT_EQ(y[0], kInf) << "AddC by NaN counts as 0: unchanged";
  const double in[] = {-0.0};
  double out[] = {1};
  ippsAddC_64f(in, 0.0, out, 1);
  EXPECT_TRUE(std::signbit(out[0])) << "AddC by 0 copies (-0.0 + 0.0 would be +0.0)";
  // For SubC the sign would survive either way, since -0.0 - 0.0 is -0.0 under round-to-nearest;
  // only the add tells the copy from the arithmetic.
  ippsSubC_64f(in, 0.0, out, 1);
  EXPECT_TRUE(std::signbit(out[0]));
  // DivC passes the reciprocal to MulC, whose shortcuts then apply.
  const double big[] = {kInf};
  // The quotient comes out +0.0, not the NaN that inf/inf gives in plain arithmetic.
  ippsDivC_64f(big, kInf, out, 1);
  EXPECT_EQ(UlpDistance(out[0], 0.0), 0u) << "1/inf = 0: the zero fill";
}

// Four steps chain on one element. (1+2i)(3-i) = 5+5i; times i gives -5+5i; dividing by i gives
// back 5+5i; and SubCRev computes {10,10} minus the source, giving 5+5i again. Every intermediate
// is a small integer, so exact equality holds.
TEST(ArithmeticEdgeTest, ComplexProductsAndQuotients) {
  Ipp64fc y[] = {{1, 2}};
  const Ipp64fc x[] = {{3, -1}};
  ippsMul_64fc_I(x, y, 1);
  EXPECT_EQ(y[0].re, 5);
  EXPECT_EQ(y[0].im, 5);
  ippsMulC_64fc_I({0, 1}, y, 1);
  EXPECT_EQ(y[0].re, -5);
  EXPECT_EQ(y[0].im, 5);
  ippsDivC_64fc_I({0, 1}, y, 1);
  EXPECT_EQ(y[0].re, 5);
  EXPECT_EQ(y[0].im, 5);
  Ipp64fc out[1];
  ippsSubCRev_64fc(y, {10, 10}, out, 1);
  EXPECT_EQ(out[0].re, 5);
  EXPECT_EQ(out[0].im, 5);
}

// ---- against reference loops

TEST(ArithmeticReferenceTest, VectorWithVector) {
  // Each CheckBinary pairs a library entry with a plain loop. The float reference forms the
  // product in long double, where it is exact, and rounds once to float.
  CheckBinary<double, double, double>("ippsAdd_64f", ippsAdd_64f, [](const double* a, const double* b, double* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
    return ippStsNoErr;
  });
  CheckBinary<double, double, double>("ippsMul_64f", ippsMul_64f, [](const double* a, const double* b, double* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];
    return ippStsNoErr;
  });
  CheckBinary<float, float, float>("ippsMul_32f", ippsMul_32f, [](const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = float(L(a[i]) * L(b[i]));
    return ippStsNoErr;
  });
  CheckBinaryInPlace<double, double>("ippsAdd_64f_I", ippsAdd_64f_I, [](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = y[i] + x[i];
    return ippStsNoErr;
  });
  CheckBinaryInPlace<double, double>("ippsSub_64f_I", ippsSub_64f_I, [](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = y[i] - x[i];
    return ippStsNoErr;
  });
  CheckBinaryInPlace<double, double>("ippsMul_64f_I", ippsMul_64f_I, [](const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = x[i] * y[i];
    return ippStsNoErr;
  });
  CheckBinaryInPlace<float, float>("ippsSub_32f_I", ippsSub_32f_I, [](const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = y[i] - x[i];
    return ippStsNoErr;
  });
  CheckBinaryInPlace<float, float>("ippsMul_32f_I", ippsMul_32f_I, [](const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = float(L(x[i]) * L(y[i]));
    return ippStsNoErr;
  });
  // The reference division mirrors the edge test above. A divisor FpuEq finds zero (0, -0.0 or
  // NaN) writes +inf for a positive dividend, NaN for a zero one and -inf for anything else, NaN
  // included. It also turns the status into the warning, while the other elements are divided
  // normally.
  CheckBinaryInPlace<double, double>("ippsDiv_64f_I", ippsDiv_64f_I, [](const double* x, double* y, int n) {
    IppStatus s = ippStsNoErr;
    for (int i = 0; i < n; ++i) {
      if (FpuEq(x[i], 0)) {
        y[i] = y[i] > 0 ? kInf : (y[i] == 0 ? kNaN : -kInf);
        s = ippStsDivByZero;
      } else {
        y[i] = y[i] / x[i];
      }
    }
    return s;
  });
}

TEST(ArithmeticReferenceTest, ComplexVectorWithVector) {
  CheckBinary<Ipp64fc, Ipp64fc, Ipp64fc>("ippsAdd_64fc", ippsAdd_64fc, [](const Ipp64fc* a, const Ipp64fc* b, Ipp64fc* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = {a[i].re + b[i].re, a[i].im + b[i].im};
    return ippStsNoErr;
  });
  CheckBinaryInPlace<Ipp64fc, Ipp64fc>("ippsAdd_64fc_I", ippsAdd_64fc_I, [](const Ipp64fc* x, Ipp64fc* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = {y[i].re + x[i].re, y[i].im + x[i].im};
    return ippStsNoErr;
  });
  CheckBinaryInPlace<Ipp64fc, Ipp64fc>("ippsSub_64fc_I", ippsSub_64fc_I, [](const Ipp64fc* x, Ipp64fc* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = {y[i].re - x[i].re, y[i].im - x[i].im};
    return ippStsNoErr;
  });
  CheckBinaryInPlace<Ipp64fc, Ipp64fc>("ippsMul_64fc_I", ippsMul_64fc_I, [](const Ipp64fc* x, Ipp64fc* y, int n) {
    for (int i = 0; i < n; ++i) {
      const L re = L(y[i].re) * x[i].re - L(y[i].im) * x[i].im;
      const L im = L(x[i].re) * y[i].im + L(y[i].re) * x[i].im;
      y[i] = {double(re), double(im)};
    }
    return ippStsNoErr;
  });
  CheckBinaryInPlace<Ipp64fc, Ipp64fc>("ippsDiv_64fc_I", ippsDiv_64fc_I, [](const Ipp64fc* x, Ipp64fc* y, int n) {
    IppStatus s = ippStsNoErr;
    for (int i = 0; i < n; ++i) {
      // The divisor's squared magnitude is formed in long double, and zero or NaN gives {NaN, NaN}
      // with the warning. Otherwise y is multiplied by the conjugate of x and by the reciprocal
      // 1/m rather than divided by m, and each part is rounded once.
      const L m = L(x[i].im) * x[i].im + L(x[i].re) * x[i].re;
      if (m == 0 || std::isnan(m)) {
        y[i] = {kNaN, kNaN};
        s = ippStsDivByZero;
      } else {
        const L r = 1 / m;
        const L re = (L(x[i].re) * y[i].re + L(x[i].im) * y[i].im) * r;
        const L im = (L(x[i].re) * y[i].im - L(x[i].im) * y[i].re) * r;
        y[i] = {double(re), double(im)};
      }
    }
    return s;
  });
}

// The complex product in place, each part in extended precision and rounded
// once to double, as the plain loop forms it.
IppStatus ComplexProductReference(const Ipp64fc* x, Ipp64fc* y, int n) {
  // Both parts are computed from y[i] and x[i] before the store, so x and y may be the same array,
  // as the self-product check below needs.
  for (int i = 0; i < n; ++i) {
    const L re = L(y[i].re) * x[i].re - L(y[i].im) * x[i].im;
    const L im = L(x[i].re) * y[i].im + L(y[i].re) * x[i].im;
    y[i] = {double(re), double(im)};
  }
  return ippStsNoErr;
}

// Rounding the extended difference to double is not rounding the exact one:
// (1 + 2^-26)(1 + 2^-27) = 1 + 2^-26 + 2^-27 + 2^-53 lies halfway between two
// doubles, and adding 2^-70 moves it above halfway, but not in 64 bits.
TEST(ArithmeticEdgeTest, ComplexProductRoundsTheExtendedParts) {
  const double a = 1 + std::ldexp(1, -26), b = 1 + std::ldexp(1, -27), c = std::ldexp(1, -35);
  // even is the lower neighbour of the tie, whose last significand bit, at 2^-52, is zero. The
  // exact value lies above the tie and would round up to even + 2^-52, so this element tells a
  // single extended rounding apart from exact rounding.
  const double even = 1 + std::ldexp(1, -26) + std::ldexp(1, -27);
  // Five items, so that the vector path and the loop after it both see one.
  std::vector<Ipp64fc> x(5, Ipp64fc{b, -c}), y(5, Ipp64fc{a, c});
  ASSERT_EQ(ippsMul_64fc_I(x.data(), y.data(), 5), ippStsNoErr);
  for (const Ipp64fc& z : y) {
    EXPECT_EQ(z.re, even) << "re = a*b + 2^-70, rounded first to 64 bits, is the tie: to even";
    // a*(-c) = -(2^-35 + 2^-61) and b*c = 2^-35 + 2^-62 both fit in a double, so the expected im,
    // -2^-62, is the same in double and in long double.
    EXPECT_EQ(z.im, a * -c + b * c) << "im: two exact products";
  }
}

// Items where the vector path's double arithmetic and the extended loop
// could part, mixed within every group of four: products of few significant
// bits, whose extended results land on or next to halfway points between
// doubles; differences that cancel partly or exactly; a second product
// 2^-50 to 2^-75 of the first (the range where rounding first to 64 bits
// matters); signed zeros; magnitudes near overflow and in the subnormal
// range; infinities and NaN. The operand may also be the destination.
TEST(ArithmeticReferenceTest, ComplexProductNearRoundingBoundaries) {
  auto& g = Rng();
  // pick draws uniformly from the closed range lo..hi; sign flips its argument with probability
  // one half.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  auto sign = [&](double v) { return g() % 2 != 0 ? -v : v; };
  // 1 + k 2^-p, k odd and small: a handful of significant bits.
  auto few = [&](int e) { return sign(std::ldexp(1.0 + std::ldexp(double(2 * pick(0, 15) + 1), -pick(20, 60)), e)); };
  auto item = [&](Ipp64fc& x, Ipp64fc& y) {
    const int e = pick(-8, 8);
    x = {few(e), few(pick(-8, 8))};
    y = {few(pick(-8, 8)), few(e)};
    // Nine outcomes. 0 keeps the plain few-bit items, 1 to 7 are the kinds the comment above
    // names, and the default, reached only by 8, puts a NaN or a signed infinity into one factor.
    switch (g() % 9) {
      case 0: break;
      case 1: y.im = y.re; x.im = x.re; break;                            // re cancels exactly
      case 2: y.im = sign(y.re); x.im = x.re * (1 + std::ldexp(1.0, -pick(30, 60))); break;  // re cancels partly
      case 3: x.im = std::ldexp(x.im, -pick(50, 75)); break;               // a small second product
      case 4: (g() % 2 ? x.re : y.im) = sign(0.0); break;                  // a zero product
      case 5: x = {sign(0.0), sign(0.0)}; break;                           // every product zero
      // Exponents up to 530 + 8 and 500 + 8 push x.re*y.re up to about 2^1046, past the largest
      // double near 2^1024, so the drawn products straddle overflow.
      case 6: x.re = std::ldexp(x.re, pick(500, 530)); y.re = std::ldexp(y.re, pick(480, 500)); break;
      // Scaling x.re and y.im down by 2^500 to 2^560 puts x.re*y.im below about 2^-1000, into the
      // subnormal range or to zero.
      case 7: x.re = std::ldexp(x.re, -pick(500, 560)); y.im = std::ldexp(y.im, -pick(500, 560)); break;
      default: (g() % 2 ? x.im : y.re) = g() % 2 ? kNaN : sign(kInf); break;
    }
  };
  // Eight rounds of 16384 items each. got and want start as the same copy of y, so any difference
  // comes from the product alone.
  for (int round = 0; round < 8; ++round) {
    const int n = 1 << 14;
    std::vector<Ipp64fc> x(n), y(n);
    for (int i = 0; i < n; ++i) item(x[i], y[i]);
    std::vector<Ipp64fc> got = y, want = y;
    ASSERT_EQ(ippsMul_64fc_I(x.data(), got.data(), n), ippStsNoErr);
    ComplexProductReference(x.data(), want.data(), n);
    ASSERT_TRUE(SameElements("ippsMul_64fc_I", n, got.data(), want.data())) << "round " << round;
    // The operand is the destination.
    std::vector<Ipp64fc> self = x, selfWant = x;
    ASSERT_EQ(ippsMul_64fc_I(self.data(), self.data(), n), ippStsNoErr);
    ComplexProductReference(selfWant.data(), selfWant.data(), n);
    ASSERT_TRUE(SameElements("ippsMul_64fc_I (x * x)", n, self.data(), selfWant.data())) << "round " << round;
  }
}

// Zero of both signs, one, NaN and infinity reach the shortcuts. The rest are ordinary, tiny and
// huge values on the arithmetic path, and 1e300 becomes inf when narrowed to float below.
const double kConstants[] = {0.0, -0.0, 1.0, kNaN, kInf, 2.5, -3.75e-5, 1e300};

TEST(ArithmeticReferenceTest, RealConstants) {
  for (const double c : kConstants) {
    const std::string tag = " c=" + Show(c);
    CheckUnary<double, double>("ippsAddC_64f" + tag, [c](const double* s, double* d, int n) { return ippsAddC_64f(s, c, d, n); },
                               [c](const double* s, double* d, int n) {
                                 // The add reference copies the source when FpuEq(c, 0), so 0.0,
                                 // -0.0 and NaN all leave every element as it was, signed zeros
                                 // included.
                                 for (int i = 0; i < n; ++i) d[i] = FpuEq(c, 0) ? s[i] : s[i] + c;
                                 return ippStsNoErr;
                               });
    CheckUnary<double, double>("ippsSubC_64f" + tag, [c](const double* s, double* d, int n) { return ippsSubC_64f(s, c, d, n); },
                               [c](const double* s, double* d, int n) {
                                 for (int i = 0; i < n; ++i) d[i] = FpuEq(c, 0) ? s[i] : s[i] - c;
                                 return ippStsNoErr;
                               });
    CheckUnary<double, double>("ippsSubCRev_64f" + tag, [c](const double* s, double* d, int n) { return ippsSubCRev_64f(s, c, d, n); },
                               [c](const double* s, double* d, int n) {
                                 // The reversed subtraction has no shortcut: c - s is always
                                 // computed, so a NaN constant makes every element NaN.
                                 for (int i = 0; i < n; ++i) d[i] = c - s[i];
                                 return ippStsNoErr;
                               });
    CheckUnary<double, double>("ippsMulC_64f" + tag, [c](const double* s, double* d, int n) { return ippsMulC_64f(s, c, d, n); },
                               [c](const double* s, double* d, int n) {
                                 // FpuEq(c, 1) is checked before c == 0, which is why NaN copies
                                 // the source while 0.0 and -0.0 fill +0.0. An infinite c
                                 // multiplies, so a zero source gives NaN.
                                 for (int i = 0; i < n; ++i) d[i] = FpuEq(c, 1) ? s[i] : (c == 0 ? 0.0 : s[i] * c);
                                 return ippStsNoErr;
                               });
    CheckUnary<double, double>("ippsDivC_64f" + tag, [c](const double* s, double* d, int n) { return ippsDivC_64f(s, c, d, n); },
                               [c](const double* s, double* d, int n) {
                                 // DivC refuses any constant FpuEq calls zero before writing.
                                 // Otherwise the reciprocal is formed in long double, rounded to
                                 // double once and put through the MulC rules. So c = inf gives r
                                 // = 0 and the +0.0 fill, and c = 1 gives r = 1 and a copy.
                                 if (FpuEq(c, 0)) return ippStsDivByZeroErr;
                                 const double r = double(1.0L / c);
                                 for (int i = 0; i < n; ++i) d[i] = FpuEq(r, 1) ? s[i] : (r == 0 ? 0.0 : s[i] * r);
                                 return ippStsNoErr;
                               });
    CheckInPlace<double>("ippsAddC_64f_I" + tag, [c](double* y, int n) { return ippsAddC_64f_I(c, y, n); }, [c](double* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = FpuEq(c, 0) ? y[i] : y[i] + c;
      return ippStsNoErr;
    });
    CheckInPlace<double>("ippsSubC_64f_I" + tag, [c](double* y, int n) { return ippsSubC_64f_I(c, y, n); }, [c](double* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = FpuEq(c, 0) ? y[i] : y[i] - c;
      return ippStsNoErr;
    });
    CheckInPlace<double>("ippsSubCRev_64f_I" + tag, [c](double* y, int n) { return ippsSubCRev_64f_I(c, y, n); }, [c](double* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = c - y[i];
      return ippStsNoErr;
    });
    CheckInPlace<double>("ippsMulC_64f_I" + tag, [c](double* y, int n) { return ippsMulC_64f_I(c, y, n); }, [c](double* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = FpuEq(c, 1) ? y[i] : (c == 0 ? 0.0 : y[i] * c);
      return ippStsNoErr;
    });
    CheckInPlace<double>("ippsDivC_64f_I" + tag, [c](double* y, int n) { return ippsDivC_64f_I(c, y, n); }, [c](double* y, int n) {
      if (FpuEq(c, 0)) return ippStsDivByZeroErr;
      const double r = double(1.0L / c);
      for (int i = 0; i < n; ++i) y[i] = FpuEq(r, 1) ? y[i] : (r == 0 ? 0.0 : y[i] * r);
      return ippStsNoErr;
    });
    // cf is c narrowed to float, so 1e300 becomes inf and -3.75e-5 its nearest float.
    const float cf = float(c);
    CheckInPlace<float>("ippsSubCRev_32f_I" + tag, [cf](float* y, int n) { return ippsSubCRev_32f_I(cf, y, n); }, [cf](float* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = cf - y[i];
      return ippStsNoErr;
    });
    CheckInPlace<float>("ippsMulC_32f_I" + tag, [cf](float* y, int n) { return ippsMulC_32f_I(cf, y, n); }, [cf](float* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = FpuEq(cf, 1) ? y[i] : (cf == 0 ? 0.0f : float(L(y[i]) * cf));
      return ippStsNoErr;
    });
  }
}

TEST(ArithmeticReferenceTest, ComplexConstants) {
  // {0, NaN} has a NaN squared magnitude, which the FpuEq test in the division reference counts as
  // zero, so division by it is refused, as it is for {0, 0}.
  const Ipp64fc constants[] = {{0, 0}, {1, 0}, {2.5, -1}, {0, kNaN}, {-3e-3, 7}};
  for (const Ipp64fc c : constants) {
    const std::string tag = " c=" + Show(c);
    // The parameters are long double, so each product and sum is formed in extended precision even
    // when the parts passed in are doubles, and each part is rounded to double once.
    auto mul = [](Ipp64fc z, L cr, L ci) {
      return Ipp64fc{double(cr * z.re - ci * z.im), double(ci * z.re + cr * z.im)};
    };
    CheckUnary<Ipp64fc, Ipp64fc>("ippsAddC_64fc" + tag, [c](const Ipp64fc* s, Ipp64fc* d, int n) { return ippsAddC_64fc(s, c, d, n); },
                                 [c](const Ipp64fc* s, Ipp64fc* d, int n) {
                                   for (int i = 0; i < n; ++i) d[i] = {s[i].re + c.re, s[i].im + c.im};
                                   return ippStsNoErr;
                                 });
    CheckUnary<Ipp64fc, Ipp64fc>("ippsSubC_64fc" + tag, [c](const Ipp64fc* s, Ipp64fc* d, int n) { return ippsSubC_64fc(s, c, d, n); },
                                 [c](const Ipp64fc* s, Ipp64fc* d, int n) {
                                   for (int i = 0; i < n; ++i) d[i] = {s[i].re - c.re, s[i].im - c.im};
                                   return ippStsNoErr;
                                 });
    CheckUnary<Ipp64fc, Ipp64fc>("ippsSubCRev_64fc" + tag, [c](const Ipp64fc* s, Ipp64fc* d, int n) { return ippsSubCRev_64fc(s, c, d, n); },
                                 [c](const Ipp64fc* s, Ipp64fc* d, int n) {
                                   for (int i = 0; i < n; ++i) d[i] = {c.re - s[i].re, c.im - s[i].im};
                                   return ippStsNoErr;
                                 });
    CheckInPlace<Ipp64fc>("ippsAddC_64fc_I" + tag, [c](Ipp64fc* y, int n) { return ippsAddC_64fc_I(c, y, n); }, [c](Ipp64fc* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = {y[i].re + c.re, y[i].im + c.im};
      return ippStsNoErr;
    });
    CheckInPlace<Ipp64fc>("ippsSubC_64fc_I" + tag, [c](Ipp64fc* y, int n) { return ippsSubC_64fc_I(c, y, n); }, [c](Ipp64fc* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = {y[i].re - c.re, y[i].im - c.im};
      return ippStsNoErr;
    });
    CheckUnary<Ipp64fc, Ipp64fc>("ippsMulC_64fc" + tag, [c](const Ipp64fc* s, Ipp64fc* d, int n) { return ippsMulC_64fc(s, c, d, n); },
                                 [&](const Ipp64fc* s, Ipp64fc* d, int n) {
                                   for (int i = 0; i < n; ++i) d[i] = mul(s[i], c.re, c.im);
                                   return ippStsNoErr;
                                 });
    CheckInPlace<Ipp64fc>("ippsMulC_64fc_I" + tag, [c](Ipp64fc* y, int n) { return ippsMulC_64fc_I(c, y, n); }, [&](Ipp64fc* y, int n) {
      for (int i = 0; i < n; ++i) y[i] = mul(y[i], c.re, c.im);
      return ippStsNoErr;
    });
    // Division is multiplication by the reciprocal conj(c)/|c|^2. |c|^2 is formed in long double
    // and refused when it rounds to a double FpuEq finds zero, so also when it underflows in
    // double or is NaN. The reciprocal's parts are rounded to double before mul uses them.
    auto divRef = [&](const Ipp64fc* s, Ipp64fc* d, int n) {
      const L m = L(c.re) * c.re + L(c.im) * c.im;
      if (FpuEq(double(m), 0)) return ippStsDivByZeroErr;
      const L r = 1 / m;
      const double ir = double(c.re * r), ii = double(-c.im * r);
      for (int i = 0; i < n; ++i) d[i] = mul(s[i], ir, ii);
      return ippStsNoErr;
    };
    CheckUnary<Ipp64fc, Ipp64fc>("ippsDivC_64fc" + tag, [c](const Ipp64fc* s, Ipp64fc* d, int n) { return ippsDivC_64fc(s, c, d, n); }, divRef);
    // The in-place reference is divRef with the vector as both source and destination, which works
    // because mul reads each element before the store.
    CheckInPlace<Ipp64fc>("ippsDivC_64fc_I" + tag, [c](Ipp64fc* y, int n) { return ippsDivC_64fc_I(c, y, n); },
                          [&](Ipp64fc* y, int n) { return divRef(y, y, n); });
  }
}

}  // namespace
