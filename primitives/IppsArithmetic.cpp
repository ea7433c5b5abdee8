// Real and complex floating-point arithmetic: element-wise with another
// vector or with a constant.
//
// A real element-wise result that is one IEEE operation (x + y, x * y, ...)
// is computed as that double operation: it is the exact result rounded once
// to double, which is what carrying the operation in extended precision and
// rounding on store aims at, without the double rounding that a detour
// through the 64-bit significand can add. Compound results (complex products
// and quotients, reciprocals of constants) are carried in extended precision
// and rounded once on store.
#include <immintrin.h>

#include <cmath>
#include <limits>

#include "primitives/IppiCommon.h"
#include "primitives/IppsCommon.h"

using IppsCommon::Extended;
using IppsCommon::FpuEquals;

namespace IppInternal {

namespace {

// The complex product y * x, each part formed in extended precision and
// rounded once to double: re = yr*xr - yi*xi, im = xr*yi + yr*xi.
inline void ProductExtended(const Ipp64fc& x, Ipp64fc& y) noexcept {
  const Extended xr = x.re, xi = x.im, yr = y.re, yi = y.im;
  y.re = static_cast<double>(yr * xr - yi * xi);
  y.im = static_cast<double>(xr * yi + yr * xi);
}

// ---- The complex product on AVX-512 or on AVX2 with FMA
//
// The extended loop gives, for re, RN53(RN64(RN64(a) - RN64(b))) with the
// exact products a = yr*xr and b = yi*xi (RNp: rounding to nearest with p
// significant bits; no product of doubles leaves the extended range). Its
// value before the last rounding lies within 2^-63 (1 + 2^-52) S of the
// exact a - b, S = |a| + |b|. The vector path brackets that value in
// doubles and keeps its result only where the bracket decides it:
//
// - FMA splits each product exactly into A + Al (A = RN53(a)); below the
//   normal range the split loses at most 2^-1075.
// - TwoSum gives s + e = A - B exactly; t = Al - Bl and u = e + t are
//   rounded, so s + u is within 2^-104 S + 2^-1074 of a - b.
// - E = 2^-61 S + 2^-1020 is more than twice both bounds together, so
//   s + RN(u - E) and s + RN(u + E) lie on either side of the extended
//   value. Rounding to double is monotonic: where both ends round to the
//   same double, so does the extended value, and that double is the result
//   (overflow to infinity included). The ends are at least 2^-1019 apart,
//   so they never agree on a zero, a subnormal or a result below about
//   2^-967. (The absolute term is a normal number: a subnormal operand
//   would send every FMA through the processor's slow microcode path.)
//
// Items whose ends differ (results next to a rounding boundary, strong
// cancellation, zeros, infinities, NaN operands, overflowing products) take
// the extended loop instead, except for exact zero products of finite
// operands (the parts of purely real or purely imaginary data), which double
// arithmetic forms with the same signs. im is handled alike with a sum.
// The kernel relies on every operation rounding on its own: the library is
// compiled without floating-point contraction.

// One part: the bracket ends of (h1 + l1) + (h2 + l2) for Add, or of
// (h1 + l1) - (h2 + l2); AOk gets the lanes where they agree, AExact the
// plain double sum of the high parts (the result for zero products).
template <bool Add>
__attribute__((target("avx2,fma"))) inline __m256d BracketedPart(__m256d h1, __m256d l1, __m256d h2, __m256d l2,
                                                                 __m256d& AOk, __m256d& AExact) noexcept {
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  const __m256d s = Add ? _mm256_add_pd(h1, h2) : _mm256_sub_pd(h1, h2);
  const __m256d z = _mm256_sub_pd(s, h1);
  const __m256d e1 = _mm256_sub_pd(h1, _mm256_sub_pd(s, z));
  const __m256d e = Add ? _mm256_add_pd(e1, _mm256_sub_pd(h2, z)) : _mm256_sub_pd(e1, _mm256_add_pd(h2, z));
  const __m256d t = Add ? _mm256_add_pd(l1, l2) : _mm256_sub_pd(l1, l2);
  const __m256d u = _mm256_add_pd(e, t);
  const __m256d sum = _mm256_add_pd(_mm256_and_pd(h1, absMask), _mm256_and_pd(h2, absMask));
  const __m256d margin = _mm256_fmadd_pd(_mm256_set1_pd(0x1p-61), sum, _mm256_set1_pd(0x1p-1020));
  const __m256d lo = _mm256_add_pd(s, _mm256_sub_pd(u, margin));
  const __m256d hi = _mm256_add_pd(s, _mm256_add_pd(u, margin));
  AOk = _mm256_cmp_pd(lo, hi, _CMP_EQ_OQ);
  AExact = s;
  return lo;
}

// Lanes whose two products are exact zeros of finite operands: p1 * q1 and
// p2 * q2 with a zero factor in each.
__attribute__((target("avx2,fma"))) inline __m256d ZeroProducts(__m256d p1, __m256d q1, __m256d p2, __m256d q2,
                                                                __m256d AFinite) noexcept {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d z1 = _mm256_or_pd(_mm256_cmp_pd(p1, zero, _CMP_EQ_OQ), _mm256_cmp_pd(q1, zero, _CMP_EQ_OQ));
  const __m256d z2 = _mm256_or_pd(_mm256_cmp_pd(p2, zero, _CMP_EQ_OQ), _mm256_cmp_pd(q2, zero, _CMP_EQ_OQ));
  return _mm256_and_pd(AFinite, _mm256_and_pd(z1, z2));
}

// The end of one step of the vector products: AItems holds the step's N
// vector results in item order, and the items whose lane (ALaneOf(k)) is
// clear in AOk take the extended loop instead. Their operands are still in
// place (pSrc may be pSrcDst), so they are done before anything is stored.
template <int N, class TLaneOf>
inline void StoreWithExtended(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, Ipp64fc* AItems, unsigned AOk,
                              TLaneOf ALaneOf) noexcept {
  for (int k = 0; k < N; ++k) {
    if ((AOk >> ALaneOf(k) & 1) == 0) {
      AItems[k] = pSrcDst[k];
      ProductExtended(pSrc[k], AItems[k]);
    }
  }
  for (int k = 0; k < N; ++k) pSrcDst[k] = AItems[k];
}

constexpr int kPrefetchDoubles = 512;

// The leading groups of four items; returns how many were done.
__attribute__((target("avx2,fma"))) int ProductAvx2(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) noexcept {
  const double* xs = &pSrc->re;
  double* ys = &pSrcDst->re;
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const double* xp = xs + 2 * i;
    double* yp = ys + 2 * i;
    // The next lines of both operands are asked for 4 KiB ahead: the
    // processor's own prefetching alone leaves this loop waiting for memory.
    // (A prefetch past the end of a block is harmless.)
    _mm_prefetch(reinterpret_cast<const char*>(xp + kPrefetchDoubles), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(yp + kPrefetchDoubles), _MM_HINT_T0);
    const __m256d x0 = _mm256_loadu_pd(xp), x1 = _mm256_loadu_pd(xp + 4);
    const __m256d y0 = _mm256_loadu_pd(yp), y1 = _mm256_loadu_pd(yp + 4);
    // Split into parts; the lanes hold the items 0, 2, 1, 3.
    const __m256d xr = _mm256_unpacklo_pd(x0, x1), xi = _mm256_unpackhi_pd(x0, x1);
    const __m256d yr = _mm256_unpacklo_pd(y0, y1), yi = _mm256_unpackhi_pd(y0, y1);
    const __m256d a = _mm256_mul_pd(yr, xr), al = _mm256_fmsub_pd(yr, xr, a);
    const __m256d b = _mm256_mul_pd(yi, xi), bl = _mm256_fmsub_pd(yi, xi, b);
    const __m256d c = _mm256_mul_pd(xr, yi), cl = _mm256_fmsub_pd(xr, yi, c);
    const __m256d d = _mm256_mul_pd(yr, xi), dl = _mm256_fmsub_pd(yr, xi, d);
    __m256d okRe, okIm, exactRe, exactIm;
    __m256d re = BracketedPart<false>(a, al, b, bl, okRe, exactRe);
    __m256d im = BracketedPart<true>(c, cl, d, dl, okIm, exactIm);
    int ok = _mm256_movemask_pd(_mm256_and_pd(okRe, okIm));
    if (ok != 0xF) {
      const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
      const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
      const __m256d big = _mm256_max_pd(_mm256_max_pd(_mm256_and_pd(xr, absMask), _mm256_and_pd(xi, absMask)),
                                        _mm256_max_pd(_mm256_and_pd(yr, absMask), _mm256_and_pd(yi, absMask)));
      // A NaN operand makes max return either operand; test each one.
      const __m256d ordered = _mm256_and_pd(_mm256_cmp_pd(xr, xi, _CMP_ORD_Q), _mm256_cmp_pd(yr, yi, _CMP_ORD_Q));
      const __m256d finite = _mm256_and_pd(ordered, _mm256_cmp_pd(big, inf, _CMP_LT_OQ));
      const __m256d zeroRe = ZeroProducts(yr, xr, yi, xi, finite);
      const __m256d zeroIm = ZeroProducts(xr, yi, yr, xi, finite);
      re = _mm256_blendv_pd(re, exactRe, zeroRe);
      im = _mm256_blendv_pd(im, exactIm, zeroIm);
      ok = _mm256_movemask_pd(_mm256_and_pd(_mm256_or_pd(okRe, zeroRe), _mm256_or_pd(okIm, zeroIm)));
    }
    const __m256d out0 = _mm256_unpacklo_pd(re, im), out1 = _mm256_unpackhi_pd(re, im);
    if (ok == 0xF) {
      _mm256_storeu_pd(yp, out0);
      _mm256_storeu_pd(yp + 4, out1);
      continue;
    }
    alignas(32) Ipp64fc items[4];
    _mm256_store_pd(&items[0].re, out0);
    _mm256_store_pd(&items[2].re, out1);
    StoreWithExtended<4>(pSrc + i, pSrcDst + i, items, unsigned(ok), [](int k) { return (k & 1) * 2 + (k >> 1); });
  }
  return i;
}

// ---- The same on AVX-512: eight items a step, masks instead of lane vectors.

template <bool Add>
__attribute__((target("avx512f"))) inline __m512d BracketedPart512(__m512d h1, __m512d l1, __m512d h2, __m512d l2,
                                                                   __mmask8& AOk, __m512d& AExact) noexcept {
  const __m512d s = Add ? _mm512_add_pd(h1, h2) : _mm512_sub_pd(h1, h2);
  const __m512d z = _mm512_sub_pd(s, h1);
  const __m512d e1 = _mm512_sub_pd(h1, _mm512_sub_pd(s, z));
  const __m512d e = Add ? _mm512_add_pd(e1, _mm512_sub_pd(h2, z)) : _mm512_sub_pd(e1, _mm512_add_pd(h2, z));
  const __m512d t = Add ? _mm512_add_pd(l1, l2) : _mm512_sub_pd(l1, l2);
  const __m512d u = _mm512_add_pd(e, t);
  const __m512d sum = _mm512_add_pd(_mm512_abs_pd(h1), _mm512_abs_pd(h2));
  const __m512d margin = _mm512_fmadd_pd(_mm512_set1_pd(0x1p-61), sum, _mm512_set1_pd(0x1p-1020));
  const __m512d lo = _mm512_add_pd(s, _mm512_sub_pd(u, margin));
  const __m512d hi = _mm512_add_pd(s, _mm512_add_pd(u, margin));
  AOk = _mm512_cmp_pd_mask(lo, hi, _CMP_EQ_OQ);
  AExact = s;
  return lo;
}

__attribute__((target("avx512f"))) inline __mmask8 Zero512(__m512d v) noexcept {
  return _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_EQ_OQ);
}
__attribute__((target("avx512f"))) inline __mmask8 Finite512(__m512d v) noexcept {
  return _mm512_cmp_pd_mask(_mm512_abs_pd(v), _mm512_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ);
}

// The plain unpack intrinsics of GCC 12 start from an undefined vector, which
// its -Wmaybe-uninitialized reports; the zero-masked form with every lane
// selected is the same instruction without that.
__attribute__((target("avx512f"))) inline __m512d Low512(__m512d a, __m512d b) noexcept {
  return _mm512_maskz_unpacklo_pd(0xFF, a, b);
}
__attribute__((target("avx512f"))) inline __m512d High512(__m512d a, __m512d b) noexcept {
  return _mm512_maskz_unpackhi_pd(0xFF, a, b);
}

__attribute__((target("avx512f"))) int ProductAvx512(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) noexcept {
  const double* xs = &pSrc->re;
  double* ys = &pSrcDst->re;
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const double* xp = xs + 2 * i;
    double* yp = ys + 2 * i;
    for (int line = 0; line < 16; line += 8) {
      _mm_prefetch(reinterpret_cast<const char*>(xp + kPrefetchDoubles + line), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(yp + kPrefetchDoubles + line), _MM_HINT_T0);
    }
    const __m512d x0 = _mm512_loadu_pd(xp), x1 = _mm512_loadu_pd(xp + 8);
    const __m512d y0 = _mm512_loadu_pd(yp), y1 = _mm512_loadu_pd(yp + 8);
    // The lanes hold the items 0, 4, 1, 5, 2, 6, 3, 7.
    const __m512d xr = Low512(x0, x1), xi = High512(x0, x1);
    const __m512d yr = Low512(y0, y1), yi = High512(y0, y1);
    const __m512d a = _mm512_mul_pd(yr, xr), al = _mm512_fmsub_pd(yr, xr, a);
    const __m512d b = _mm512_mul_pd(yi, xi), bl = _mm512_fmsub_pd(yi, xi, b);
    const __m512d c = _mm512_mul_pd(xr, yi), cl = _mm512_fmsub_pd(xr, yi, c);
    const __m512d d = _mm512_mul_pd(yr, xi), dl = _mm512_fmsub_pd(yr, xi, d);
    __mmask8 okRe, okIm;
    __m512d exactRe, exactIm;
    __m512d re = BracketedPart512<false>(a, al, b, bl, okRe, exactRe);
    __m512d im = BracketedPart512<true>(c, cl, d, dl, okIm, exactIm);
    unsigned ok = okRe & okIm;
    if (ok != 0xFF) {
      const __mmask8 finite = Finite512(xr) & Finite512(xi) & Finite512(yr) & Finite512(yi);
      const __mmask8 zeroRe = finite & (Zero512(yr) | Zero512(xr)) & (Zero512(yi) | Zero512(xi));
      const __mmask8 zeroIm = finite & (Zero512(xr) | Zero512(yi)) & (Zero512(yr) | Zero512(xi));
      re = _mm512_mask_blend_pd(zeroRe, re, exactRe);
      im = _mm512_mask_blend_pd(zeroIm, im, exactIm);
      ok = (okRe | zeroRe) & (okIm | zeroIm) & 0xFFu;
    }
    const __m512d out0 = Low512(re, im), out1 = High512(re, im);
    if (ok == 0xFF) {
      _mm512_storeu_pd(yp, out0);
      _mm512_storeu_pd(yp + 8, out1);
      continue;
    }
    alignas(64) Ipp64fc items[8];
    _mm512_store_pd(&items[0].re, out0);
    _mm512_store_pd(&items[4].re, out1);
    StoreWithExtended<8>(pSrc + i, pSrcDst + i, items, ok, [](int k) { return (k & 3) * 2 + (k >> 2); });
  }
  return i;
}

}  // namespace

// ---- vector with vector

IppStatus ippsAdd_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc1, pSrc2, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = pSrc1[i] + pSrc2[i];
  return ippStsNoErr;
}

IppStatus ippsMul_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc1, pSrc2, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = pSrc1[i] * pSrc2[i];
  return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc1, pSrc2, pDst);
  FR_IPP_REQUIRE_LEN(len);
  // A product of two singles is exact in double; one rounding to single.
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<float>(double(pSrc1[i]) * double(pSrc2[i]));
  return ippStsNoErr;
}

IppStatus ippsAdd_64fc(const Ipp64fc* pSrc1, const Ipp64fc* pSrc2, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc1, pSrc2, pDst);
  FR_IPP_REQUIRE_LEN(len);
  return ippsAdd_64f(&pSrc1->re, &pSrc2->re, &pDst->re, 2 * len);
}

IppStatus ippsAdd_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = pSrcDst[i] + pSrc[i];
  return ippStsNoErr;
}

IppStatus ippsMul_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = pSrc[i] * pSrcDst[i];
  return ippStsNoErr;
}

IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = static_cast<float>(double(pSrc[i]) * double(pSrcDst[i]));
  return ippStsNoErr;
}

IppStatus ippsAdd_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  return ippsAdd_64f_I(&pSrc->re, &pSrcDst->re, 2 * len);
}

IppStatus ippsSub_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = pSrcDst[i] - pSrc[i];
  return ippStsNoErr;
}

IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = pSrcDst[i] - pSrc[i];
  return ippStsNoErr;
}

IppStatus ippsSub_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  return ippsSub_64f_I(&pSrc->re, &pSrcDst->re, 2 * len);
}

IppStatus ippsMul_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  int done = 0;
  if (IppiCommon::UseAvx512()) {
    done = ProductAvx512(pSrc, pSrcDst, len);
  } else if (IppiCommon::UseAvx2Fma()) {
    done = ProductAvx2(pSrc, pSrcDst, len);
  }
  for (int i = done; i < len; ++i) ProductExtended(pSrc[i], pSrcDst[i]);
  return ippStsNoErr;
}

// A zero (or NaN) divisor gives +inf for a positive dividend, NaN for a zero
// one and -inf otherwise; the whole vector is processed.
IppStatus ippsDiv_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  int zeros = 0;
  for (int i = 0; i < len; ++i) {
    const double x = pSrc[i], y = pSrcDst[i];
    const bool zero = FpuEquals(x, 0.0);
    zeros += zero;
    const double q = y / x;  // for every element: a select, not a branch
    pSrcDst[i] = zero ? (y > 0 ? kInf : (y == 0 ? kNaN : -kInf)) : q;
  }
  return zeros != 0 ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsDiv_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrc, pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  IppStatus status = ippStsNoErr;
  for (int i = 0; i < len; ++i) {
    const Extended xr = pSrc[i].re, xi = pSrc[i].im, yr = pSrcDst[i].re, yi = pSrcDst[i].im;
    const Extended m = xi * xi + xr * xr;
    if (m != 0 && m == m) {
      const Extended r = 1.0L / m;
      pSrcDst[i].re = static_cast<double>((xr * yr + xi * yi) * r);
      pSrcDst[i].im = static_cast<double>((xr * yi - xi * yr) * r);
    } else {
      pSrcDst[i].re = kNaN;
      pSrcDst[i].im = kNaN;
      status = ippStsDivByZero;
    }
  }
  return status;
}

// ---- vector with constant, real

IppStatus ippsAddC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippsCopy_64f(pSrc, pDst, len);
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] + val;
  return ippStsNoErr;
}

IppStatus ippsSubC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippsCopy_64f(pSrc, pDst, len);
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] - val;
  return ippStsNoErr;
}

IppStatus ippsSubCRev_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = val - pSrc[i];
  return ippStsNoErr;
}

IppStatus ippsAddC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippStsNoErr;
  for (int i = 0; i < len; ++i) pSrcDst[i] += val;
  return ippStsNoErr;
}

IppStatus ippsSubC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippStsNoErr;
  for (int i = 0; i < len; ++i) pSrcDst[i] -= val;
  return ippStsNoErr;
}

IppStatus ippsSubCRev_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = val - pSrcDst[i];
  return ippStsNoErr;
}

IppStatus ippsSubCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = val - pSrcDst[i];
  return ippStsNoErr;
}

IppStatus ippsMulC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 1.0)) return ippsCopy_64f(pSrc, pDst, len);
  if (val == 0.0) return ippsZero_64f(pDst, len);  // +0.0 whatever the source holds
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] * val;
  return ippStsNoErr;
}

IppStatus ippsMulC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 1.0)) return ippStsNoErr;
  if (val == 0.0) return ippsZero_64f(pSrcDst, len);
  for (int i = 0; i < len; ++i) pSrcDst[i] *= val;
  return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 1.0)) return ippStsNoErr;
  if (val == 0.0f) return ippsZero_32f(pSrcDst, len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = static_cast<float>(double(pSrcDst[i]) * double(val));
  return ippStsNoErr;
}

namespace {
// 1/c formed in extended precision and rounded to double.
double Reciprocal(double c) noexcept { return static_cast<double>(1.0L / static_cast<Extended>(c)); }
}  // namespace

IppStatus ippsDivC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippStsDivByZeroErr;
  return ippsMulC_64f(pSrc, Reciprocal(val), pDst, len);
}

IppStatus ippsDivC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  if (FpuEquals(val, 0.0)) return ippStsDivByZeroErr;
  return ippsMulC_64f_I(Reciprocal(val), pSrcDst, len);
}

// ---- vector with constant, complex

IppStatus ippsAddC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = {pSrc[i].re + val.re, pSrc[i].im + val.im};
  return ippStsNoErr;
}

IppStatus ippsSubC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = {pSrc[i].re - val.re, pSrc[i].im - val.im};
  return ippStsNoErr;
}

IppStatus ippsSubCRev_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = {val.re - pSrc[i].re, val.im - pSrc[i].im};
  return ippStsNoErr;
}

IppStatus ippsAddC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = {pSrcDst[i].re + val.re, pSrcDst[i].im + val.im};
  return ippStsNoErr;
}

IppStatus ippsSubC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = {pSrcDst[i].re - val.re, pSrcDst[i].im - val.im};
  return ippStsNoErr;
}

namespace {
// z * c with re = c.re*z.re - c.im*z.im, im = c.im*z.re + c.re*z.im, carried
// in extended precision.
inline Ipp64fc MulExtended(Ipp64fc z, Extended cr, Extended ci) noexcept {
  const Extended zr = z.re, zi = z.im;
  return {static_cast<double>(cr * zr - ci * zi), static_cast<double>(ci * zr + cr * zi)};
}
}  // namespace

IppStatus ippsMulC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pDst[i] = MulExtended(pSrc[i], val.re, val.im);
  return ippStsNoErr;
}

IppStatus ippsMulC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  for (int i = 0; i < len; ++i) pSrcDst[i] = MulExtended(pSrcDst[i], val.re, val.im);
  return ippStsNoErr;
}

namespace {
// (c.re*r, -c.im*r) with r = 1/(c.re^2 + c.im^2) in extended precision, both
// rounded to double; false when the squared magnitude is 0.
bool ComplexReciprocal(Ipp64fc c, Ipp64fc& AResult) noexcept {
  const Extended cr = c.re, ci = c.im;
  const Extended m = cr * cr + ci * ci;
  if (!(m < 0) && !(m > 0)) return false;  // 0, or NaN (the unordered test counts as equal)
  const Extended r = 1.0L / m;
  AResult = {static_cast<double>(cr * r), static_cast<double>(-ci * r)};
  return true;
}
}  // namespace

IppStatus ippsDivC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  FR_IPP_REQUIRE(pSrc, pDst);
  FR_IPP_REQUIRE_LEN(len);
  Ipp64fc inv;
  if (!ComplexReciprocal(val, inv)) return ippStsDivByZeroErr;
  return ippsMulC_64fc(pSrc, inv, pDst, len);
}

IppStatus ippsDivC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) {
  FR_IPP_REQUIRE(pSrcDst);
  FR_IPP_REQUIRE_LEN(len);
  Ipp64fc inv;
  if (!ComplexReciprocal(val, inv)) return ippStsDivByZeroErr;
  return ippsMulC_64fc_I(inv, pSrcDst, len);
}

}  // namespace IppInternal
