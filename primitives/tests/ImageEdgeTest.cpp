// The image primitives' edge cases and argument checks as tables: each row
// names a call, the status it must return and, for successful calls, the
// pixels it must write. Errors and the warning leave the destination as it
// was, byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "primitives/tests/ImageTestSupport.h"

namespace {

using namespace ImageTest;
// Used as a resize factor and as a resize-centre coordinate. The rows that take it expect
// ippStsResizeFactorErr and ippStsSizeErr respectively.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TCase {
  std::string Name;
  int W, H, C;                                   // destination image
  std::function<IppStatus(TImage<Ipp8u>&)> Call;  // runs the primitive on the destination
  IppStatus Want;
  std::vector<Ipp8u> Pixels;  // the written region (W x H from the origin), or none
  // Rows for errors and the warning leave these at 0 and Pixels empty; they are only read in the
  // success branch of the test.
  int PixelsW = 0, PixelsH = 0;
};

// A source image with rows of the given values.
TImage<Ipp8u> Source(int W, int H, int C, const std::vector<int>& AValues) {
  // The fourth argument is the row padding, as in the test below. Three bytes per row make the
  // step differ from W * C, so a primitive that ignored the step would read the wrong pixels.
  TImage<Ipp8u> s(W, H, C, 3);
  // Values cycle over the whole image in row-major order. kRows10x20 (2 x 2, {10, 20}) gives the
  // index (y * 2 + i) % 2, so every row reads 10 20. kColumn1x8 (1 x 8, {0, 100}) alternates 0 and
  // 100 down the column.
  for (int y = 0; y < H; ++y)
    for (int i = 0; i < W * C; ++i) s.Px(0, y)[i] = Ipp8u(AValues[(y * W * C + i) % AValues.size()]);
  return s;
}

// Pixel (x, y) is 10 * (y * 4 + x). For example, (2, 2) is 100, the value the nearest-neighbour
// 0.2 rows expect.
const TImage<Ipp8u> k4x4 = Source(4, 4, 1, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
const TImage<Ipp8u> kRows10x20 = Source(2, 2, 1, {10, 20});
const TImage<Ipp8u> kRows0x255 = Source(2, 2, 1, {0, 255});
const TImage<Ipp8u> kColumn1x8 = Source(1, 8, 1, {0, 100});
const TImage<Ipp8u> kRow8x1 = Source(8, 1, 1, {0, 100});
// Eleven values do not divide the eight-pixel row, so neighbouring rows differ and a doubling that
// mixed up rows would show.
const TImage<Ipp8u> k8x6 = Source(8, 6, 1, {3, 14, 15, 92, 65, 35, 89, 79, 32, 38, 46});

// k8x6 by 2 with nearest neighbour: 16 x 12 pixels.
std::vector<Ipp8u> EightBySixDoubled() {
  // Each source pixel fills a 2 x 2 block. For example, destination (5, 3) reads source (2, 1).
  std::vector<Ipp8u> v;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) v.push_back(k8x6.Px(x / 2, y / 2)[0]);
  return v;
}

// Captures the source by reference; every source passed in is a namespace-scope constant, so it
// outlives the returned call. The source size is always the whole image, and the region picks the
// part to scale.
std::function<IppStatus(TImage<Ipp8u>&)> Resize(const TImage<Ipp8u>& s, IppiRect roi, IppiSize dst, double xf,
                                                double yf, int interpolation) {
  return [&s, roi, dst, xf, yf, interpolation](TImage<Ipp8u>& d) {
    return ippiResize_8u_C1R(s.Data(), {s.W, s.H}, s.Step, roi, d.Data(), d.Step, dst, xf, yf, interpolation);
  };
}

// Alpha composition of one pixel A over one pixel B.
std::function<IppStatus(TImage<Ipp8u>&)> AlphaOver(std::vector<Ipp8u> a, std::vector<Ipp8u> b) {
  // Each pixel is a four-byte vector used as a one-pixel image with step 4. With alpha 255 the
  // result is A, with alpha 0 it is B, as the rows below expect.
  return [a, b](TImage<Ipp8u>& d) {
    return ippiAlphaComp_8u_AC4R(a.data(), 4, b.data(), 4, d.Data(), d.Step, {1, 1}, ippAlphaOver);
  };
}

// The expected output of the inverting table, rounded by adding 0.5 before truncation. For
// example, i = 0 gives 255, i = 128 gives 255.5 - 127.5 = 128, and i = 255 gives 255.5 - 254.004,
// truncated to 1.
std::vector<Ipp8u> InvertedTable() {
  std::vector<Ipp8u> v;
  for (int i = 0; i < 256; ++i) v.push_back(Ipp8u(int(255.5L - 255.0L * i / 256)));
  return v;
}

std::function<IppStatus(TImage<Ipp8u>&)> InvertingLut() {
  return [](TImage<Ipp8u>& d) {
    // Built once and kept across calls. The 64 four-channel pixels hold the bytes 0 ... 255 in
    // order, so the destination row is compared with InvertedTable() entry by entry.
    static TImage<Ipp8u> s = [] {
      TImage<Ipp8u> img(64, 1, 4, 0);
      for (int i = 0; i < 256; ++i) img.Data()[i] = Ipp8u(i);
      return img;
    }();
    // A single linear segment per channel. The upper level 256 lies past the largest 8u value, so
    // every input 0 ... 255 falls inside it.
    static const Ipp32s levels[2] = {0, 256}, values[2] = {255, 0};
    const Ipp32s* pv[4] = {values, values, values, values};
    const Ipp32s* pl[4] = {levels, levels, levels, levels};
    int n[4] = {2, 2, 2, 2};
    return ippiLUT_Linear_8u_C4R(s.Data(), s.Step, d.Data(), d.Step, {64, 1}, pv, pl, n);
  };
}

std::vector<TCase> EdgeCases() {
  // The whole 4 x 4 source as the region.
  const IppiRect all{0, 0, 4, 4};
  // Each resize row breaks one argument or traces one scaling. In the linear 2 x 2 by 2 row, each
  // row of 0 and 255 becomes 0 85 170 255, the ends kept and the middle split into thirds.
  return {
      {"resize xFactor 0", 4, 4, 1, Resize(k4x4, all, {4, 4}, 0, 1, 1), ippStsResizeFactorErr, {}},
      {"resize yFactor negative", 4, 4, 1, Resize(k4x4, all, {4, 4}, 1, -1, 1), ippStsResizeFactorErr, {}},
      {"resize interpolation 3", 4, 4, 1, Resize(k4x4, all, {4, 4}, 1, 1, 3), ippStsInterpolationErr, {}},
      {"resize supersampling enlarging", 4, 4, 1, Resize(k4x4, all, {4, 4}, 2, 1, 8), ippStsInterpolationErr, {}},
      {"resize region x at the width", 4, 4, 1, Resize(k4x4, {4, 0, 2, 2}, {4, 4}, 1, 1, 1), ippStsRoiOutsideSource,
       {}},
      {"resize region y at the height", 4, 4, 1, Resize(k4x4, {0, 4, 2, 2}, {4, 4}, 1, 1, 2), ippStsRoiOutsideSource,
       {}},
      {"resize region x negative", 4, 4, 1, Resize(k4x4, {-1, 0, 2, 2}, {4, 4}, 1, 1, 1), ippStsSizeErr, {}},
      {"resize destination empty", 4, 4, 1, Resize(k4x4, all, {0, 4}, 1, 1, 1), ippStsSizeErr, {}},
      {"resize 4x4 by 0.1", 4, 4, 1, Resize(k4x4, all, {4, 4}, 0.1, 0.1, 2), ippStsResizeTooSmallErr, {}},
      {"resize 4x4 by 0.2 linear", 4, 4, 1, Resize(k4x4, all, {4, 4}, 0.2, 0.2, 2), ippStsNoErr, {0}, 1, 1},
      {"resize 4x4 by 0.2 nearest", 4, 4, 1, Resize(k4x4, all, {4, 4}, 0.2, 0.2, 1), ippStsNoErr, {100}, 1, 1},
      // The destination size is cut to the scaled region first: a buffer
      // and step that hold only the cut region take the call.
      {"resize 4x4 by 0.2 into one pixel with step 1", 1, 1, 1, Resize(k4x4, all, {4, 4}, 0.2, 0.2, 1), ippStsNoErr,
       {100}, 1, 1},
      {"resize 8x6 by 2 asking 20x14 of a 16x12 buffer", 16, 12, 1, Resize(k8x6, {0, 0, 8, 6}, {20, 14}, 2, 2, 1),
       ippStsNoErr, EightBySixDoubled(), 16, 12},
      {"resize 8x6 by 2 asking INT_MAX x INT_MAX", 16, 12, 1,
       Resize(k8x6, {0, 0, 8, 6}, {INT_MAX, INT_MAX}, 2, 2, 1), ippStsNoErr, EightBySixDoubled(), 16, 12},
      // Below 2 source pixels every method is nearest neighbour,
      // supersampling too: 100 at every second source pixel, not 50.
      {"resize supersampling of a 1x8 column", 1, 4, 1, Resize(kColumn1x8, {0, 0, 1, 8}, {1, 4}, 1, 0.5, 8),
       ippStsNoErr, {100, 100, 100, 100}, 1, 4},
      {"resize supersampling of an 8x1 row", 4, 1, 1, Resize(kRow8x1, {0, 0, 8, 1}, {4, 1}, 0.5, 1, 8), ippStsNoErr,
       {100, 100, 100, 100}, 4, 1},
      {"resize linear of an 8x1 row", 4, 1, 1, Resize(kRow8x1, {0, 0, 8, 1}, {4, 1}, 0.5, 1, 2), ippStsNoErr,
       {100, 100, 100, 100}, 4, 1},
      {"resize nearest 2x2 by 2", 4, 4, 1, Resize(kRows10x20, {0, 0, 2, 2}, {4, 4}, 2, 2, 1), ippStsNoErr,
       {10, 10, 20, 20, 10, 10, 20, 20, 10, 10, 20, 20, 10, 10, 20, 20}, 4, 4},
      {"resize linear 2x2 by 2", 4, 4, 1, Resize(kRows0x255, {0, 0, 2, 2}, {4, 4}, 2, 2, 2), ippStsNoErr,
       {0, 85, 170, 255, 0, 85, 170, 255, 0, 85, 170, 255, 0, 85, 170, 255}, 4, 4},
      {"alpha over with alpha 255", 1, 1, 4, AlphaOver({255, 0, 0, 255}, {17, 99, 201, 140}), ippStsNoErr,
       {255, 0, 0, 255}, 1, 1},
      {"alpha over with alpha 0", 1, 1, 4, AlphaOver({90, 60, 30, 0}, {0, 0, 255, 255}), ippStsNoErr,
       {0, 0, 255, 255}, 1, 1},
      {"inverting look-up table", 64, 1, 4, InvertingLut(), ippStsNoErr, InvertedTable(), 64, 1},
      {"mirror axis 3", 4, 4, 4,
       [](TImage<Ipp8u>& d) {
         // The source contents do not matter here: the out-of-range axis must be refused before
         // any pixel is read or written.
         const TImage<Ipp8u> s(4, 4, 4);
         return ippiMirror_8u_C4R(s.Data(), s.Step, d.Data(), d.Step, {4, 4}, IppiAxis(3));
       },
       ippStsMirrorFlipErr, {}},
      {"mirror in place axis -1", 4, 4, 3,
       [](TImage<Ipp8u>& d) { return ippiMirror_8u_C3IR(d.Data(), d.Step, {4, 4}, IppiAxis(-1)); },
       ippStsMirrorFlipErr, {}},
      {"alpha type 12", 1, 1, 4,
       [](TImage<Ipp8u>& d) {
         // One pixel serves as both sources; only the alpha type is wrong.
         const Ipp8u a[4] = {1, 2, 3, 4};
         return ippiAlphaComp_8u_AC4R(a, 4, a, 4, d.Data(), d.Step, {1, 1}, IppiAlphaType(12));
       },
       ippStsAlphaTypeErr, {}},
      {"alpha type -1", 1, 1, 4,
       [](TImage<Ipp8u>& d) {
         // A negative value cast to the alpha type must be refused like one past the top.
         const Ipp8u a[4] = {1, 2, 3, 4};
         return ippiAlphaComp_8u_AC4R(a, 4, a, 4, d.Data(), d.Step, {1, 1}, IppiAlphaType(-1));
       },
       ippStsAlphaTypeErr, {}},
  };
}

TEST(ImageEdgeCaseTest, Table) {
  for (const TCase& c : EdgeCases()) {
    // Rows with padding, except for a destination of one pixel, whose step
    // is the pixel itself.
    TImage<Ipp8u> dst(c.W, c.H, c.C, c.W * c.H == 1 && c.C == 1 ? 0 : 5);
    // A byte-for-byte snapshot, so the checks below can tell whether anything, padding included,
    // was written.
    const TImage<Ipp8u> before = dst;
    EXPECT_EQ(c.Call(dst), c.Want) << c.Name;
    // Negative statuses are errors; ippStsRoiOutsideSource is the warning that also leaves the
    // destination as it was.
    if (c.Want < 0 || c.Want == ippStsRoiOutsideSource) {
      EXPECT_TRUE(Untouched(c.Name, dst, before));
    } else {
      // Compares the PixelsW x PixelsH region from the origin with the expected pixels, using the
      // snapshot for the rest of the image.
      EXPECT_TRUE(SameRegion(c.Name, dst, before, c.Pixels, 0, 0, c.PixelsW, c.PixelsH));
    }
  }
}

// Every image entry with its arguments valid, then with one thing wrong:
// the checks come in the stated order and an error writes nothing.
struct TCheckCase {
  std::string Name;
  IppStatus Want;
  // Each row gets only the destination pointer and step, and chooses its own sources and sizes.
  std::function<IppStatus(Ipp8u* dst, int dstStep)> Call;
};

std::vector<TCheckCase> CheckCases() {
  // Static, so the returned lambdas, which name these objects without capturing them, still find
  // them after CheckCases returns. Padding 8 and 0 give the two sources different steps.
  static TImage<Ipp8u> src(6, 5, 4, 8), src2(6, 5, 4, 0);
  static TImage<Ipp16u> src16(6, 5, 1, 4);
  // Three levels mapping 0, 100 and 256 to 0, 50 and 255 make a valid table; lv1 holds one level,
  // for the level-count error.
  static const Ipp32s lv[3] = {0, 100, 256}, vv[3] = {0, 50, 255}, lv1[1] = {0};
  const IppiSize sz{6, 5};
  const IppiRect roi{0, 0, 6, 5};
  // Starts with valid tables on all four channels, then replaces the values, levels and count of
  // ABadChannel with the row's arguments, so exactly one channel is broken per row.
  auto lut = [](const Ipp32s* v, const Ipp32s* l, int n, IppiSize size, int srcStep, Ipp8u* d, int ds,
                int ABadChannel) {
    const Ipp32s* pv[4] = {vv, vv, vv, vv};
    const Ipp32s* pl[4] = {lv, lv, lv, lv};
    int nl[4] = {3, 3, 3, 3};
    pv[ABadChannel] = v;
    pl[ABadChannel] = l;
    nl[ABadChannel] = n;
    return ippiLUT_Linear_8u_C4R(src.Data(), srcStep, d, ds, size, pv, pl, nl);
  };
  // A plain int, so the [=] lambdas capture the step by value.
  const int s4 = src.Step;
  // Where a row breaks two arguments, its name says which check must win. For example, "empty
  // region before the factor" has region height 0 and x factor 0 and expects ippStsSizeErr.
  return {
      {"resize null source", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) { return ippiResize_8u_C4R(nullptr, sz, s4, roi, d, ds, sz, 1, 1, 2); }},
      {"resize null destination", ippStsNullPtrErr,
       [=](Ipp8u*, int ds) { return ippiResize_8u_C4R(src.Data(), sz, s4, roi, nullptr, ds, sz, 1, 1, 2); }},
      {"resize empty source", ippStsSizeErr,
       [=](Ipp8u* d, int ds) { return ippiResize_8u_C4R(src.Data(), {0, 5}, s4, roi, d, ds, sz, 1, 1, 2); }},
      {"resize empty region before the factor", ippStsSizeErr,
       [=](Ipp8u* d, int ds) { return ippiResize_8u_C4R(src.Data(), sz, s4, {0, 0, 6, 0}, d, ds, sz, 0, 1, 2); }},
      {"resize warning before the destination size", ippStsRoiOutsideSource,
       [=](Ipp8u* d, int ds) {
         // The region starts at x = 6, the source width, so the warning comes out even though the
         // destination size is 0 x 0.
         return ippiResize_8u_C4R(src.Data(), sz, s4, {6, 0, 1, 1}, d, ds, {0, 0}, 1, 1, 2);
       }},
      {"resize factor before the interpolation", ippStsResizeFactorErr,
       [=](Ipp8u* d, int ds) { return ippiResize_8u_C4R(src.Data(), sz, s4, roi, d, ds, sz, 1, 0, 7); }},
      {"resize NaN factor", ippStsResizeFactorErr,
       [=](Ipp8u* d, int ds) { return ippiResize_8u_C4R(src.Data(), sz, s4, roi, d, ds, sz, kNaN, 1, 2); }},
      {"resize centre null", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) { return ippiResizeCenter_8u_C4R(nullptr, sz, s4, roi, d, ds, sz, 1, 1, 3, 2, 2); }},
      {"resize centre interpolation", ippStsInterpolationErr,
       [=](Ipp8u* d, int ds) { return ippiResizeCenter_8u_C4R(src.Data(), sz, s4, roi, d, ds, sz, 1, 1, 3, 2, 5); }},
      {"resize centre not a number", ippStsSizeErr,
       [=](Ipp8u* d, int ds) {
         // A NaN centre x with otherwise valid arguments.
         return ippiResizeCenter_8u_C4R(src.Data(), sz, s4, roi, d, ds, sz, 1, 1, kNaN, 2, 2);
       }},
      {"resize centre far away writes nothing", ippStsNoErr,
       [=](Ipp8u* d, int ds) { return ippiResizeCenter_8u_C4R(src.Data(), sz, s4, roi, d, ds, sz, 1, 1, 1e6, 2, 2); }},
      {"mirror null", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) { return ippiMirror_8u_C4R(nullptr, s4, d, ds, sz, ippAxsBoth); }},
      {"mirror size before the axis", ippStsSizeErr,
       [=](Ipp8u* d, int ds) { return ippiMirror_8u_C3R(src.Data(), s4, d, ds, {6, 0}, IppiAxis(7)); }},
      {"alpha null second source", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) {
         return ippiAlphaComp_8u_AC4R(src.Data(), s4, nullptr, s4, d, ds, sz, ippAlphaOver);
       }},
      {"alpha size before the type", ippStsSizeErr,
       [=](Ipp8u* d, int ds) {
         // A zero width and a type outside the named ones; the size error must be reported.
         return ippiAlphaComp_8u_AC4R(src.Data(), s4, src2.Data(), src2.Step, d, ds, {0, 1}, IppiAlphaType(40));
       }},
      {"look-up table null levels of channel 2", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) { return lut(vv, nullptr, 3, sz, s4, d, ds, 2); }},
      {"look-up table one level", ippStsLUTNofLevelsErr,
       [=](Ipp8u* d, int ds) { return lut(vv, lv1, 1, sz, s4, d, ds, 3); }},
      {"look-up table levels before the size", ippStsLUTNofLevelsErr,
       [=](Ipp8u* d, int ds) { return lut(vv, lv1, 1, {0, 0}, s4, d, ds, 1); }},
      {"look-up table size before the step", ippStsSizeErr,
       [=](Ipp8u* d, int ds) { return lut(vv, lv, 3, {0, 0}, 0, d, ds, 0); }},
      {"look-up table destination step zero", ippStsStepErr,
       [=](Ipp8u* d, int) { return lut(vv, lv, 3, sz, s4, d, 0, 0); }},
      {"set null value", ippStsNullPtrErr,
       [=](Ipp8u* d, int ds) { return ippiSet_8u_C4R(nullptr, d, ds, sz); }},
      {"copy empty", ippStsSizeErr,
       [=](Ipp8u* d, int ds) { return ippiCopy_8u_C4R(src.Data(), s4, d, ds, {6, -1}); }},
      {"look-up table source step negative", ippStsStepErr,
       [=](Ipp8u* d, int ds) { return lut(vv, lv, 3, sz, -s4, d, ds, 0); }},
      {"set step zero", ippStsStepErr,
       [=](Ipp8u* d, int) {
         // A valid value pixel, so only the zero step is wrong.
         const Ipp8u v[4] = {1, 2, 3, 4};
         return ippiSet_8u_C4R(v, d, 0, sz);
       }},
  };
}

TEST(ImageCheckOrderTest, ErrorsWriteNothing) {
  for (const TCheckCase& c : CheckCases()) {
    // The same 6 x 5 four-channel size that sz names, with 4 bytes of padding per row.
    TImage<Ipp8u> dst(6, 5, 4, 4);
    const TImage<Ipp8u> before = dst;
    EXPECT_EQ(c.Call(dst.Data(), dst.Step), c.Want) << c.Name;
    // This holds for every row, including the ippStsNoErr row whose centre lies so far away that
    // no pixel lands in the destination.
    EXPECT_TRUE(Untouched(c.Name, dst, before));
  }
}

// The working arrays of a destination row of 2^29 pixels need more than the
// aligned allocator can give: the call fails with -9 and writes nothing.
TEST(ImageCheckOrderTest, ResizeAllocationFailureGivesMemAllocErr) {
  const Ipp8u src[4] = {1, 2, 3, 4};
  // An eight-byte destination filled with 7, so any write would show in the loop at the end.
  Ipp8u dst[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  // Used both as the destination step and as the requested width. The x factor 1e9 scales 2 pixels
  // to 2e9, more than 2^29, so cutting the destination to the scaled region leaves the width at
  // 2^29; the y factor 0.5 gives one row.
  const int wide = 1 << 29;
  // The nearest, linear, cubic and Lanczos interpolation codes.
  for (int interpolation : {1, 2, 4, 16}) {
    EXPECT_EQ(ippiResize_8u_C1R(src, {2, 2}, 2, {0, 0, 2, 2}, dst, wide, {wide, 1}, 1e9, 0.5, interpolation),
              ippStsMemAllocErr)
        << interpolation;
  }
  EXPECT_EQ(ippiResize_8u_C1R(src, {2, 2}, 2, {0, 0, 2, 2}, dst, wide, {wide, 1}, 1e9, 0.5, 2), ippStsMemAllocErr);
  // Four-channel rows of 2^27 pixels: offsets, weights and two cached rows
  // take 24 bytes per pixel.
  const Ipp8u src4[16] = {};
  // Four-channel source, 2 pixels of 4 bytes per row, hence step 8. A width of wide / 4 = 2^27
  // pixels is 2^29 bytes, so the step wide still holds one row.
  EXPECT_EQ(ippiResizeCenter_8u_C4R(src4, {2, 2}, 8, {0, 0, 2, 2}, dst, wide, {wide / 4, 1}, 1e9, 0.5, 1, 1, 2),
            ippStsMemAllocErr);
  // No call above may have written any byte of the destination.
  for (Ipp8u b : dst) EXPECT_EQ(b, 7);
}

}  // namespace
