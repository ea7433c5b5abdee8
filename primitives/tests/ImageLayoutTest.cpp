// The image primitives on the layouts a caller may give them: bottom-up
// images (negative steps), one row repeated (source step 0), rows that
// overlap (steps shorter than a row), and destinations larger than the
// scaled region. Each call runs on a block of random bytes and must leave it
// exactly as a plain loop over the stated formulas leaves a copy of it (rows
// in order, so that where destination rows overlap the later row wins): no
// byte outside the named pixels changes and none of them is refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "primitives/tests/ImageTestSupport.h"

namespace {

using namespace ImageTest;
using TBytes = std::vector<Ipp8u>;

// A region inside a block of bytes: its first pixel at byte AAt, rows AStep
// bytes apart (the step may be negative or shorter than a row).
struct TArea {
  int At, Step;
  Ipp8u* Px(TBytes& B, int x, int y, int APixel) const { return B.data() + At + y * Step + x * APixel; }
  const Ipp8u* Px(const TBytes& B, int x, int y, int APixel) const { return B.data() + At + y * Step + x * APixel; }
};

struct TLayoutCase {
  std::string Name;
  std::function<IppStatus(TBytes&)> Call;  // the primitive on the block
  std::function<void(TBytes&)> Want;       // the formulas on a copy of it
};

constexpr int kBlock = 1024;
// Sources at 64 ... 511, destinations at 512 ... 1023 of the block.

std::vector<TLayoutCase> LayoutCases() {
  static const Ipp8u value[4] = {11, 22, 33, 44};
  static const Ipp32s levels[2] = {0, 256}, values[2] = {255, 0};
  auto inverted = [](Ipp8u i) { return Ipp8u(int(255.5L - 255.0L * i / 256)); };
  auto lut = [](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize sz) {
    const Ipp32s* pv[4] = {values, values, values, values};
    const Ipp32s* pl[4] = {levels, levels, levels, levels};
    int n[4] = {2, 2, 2, 2};
    return ippiLUT_Linear_8u_C4R(s, ss, d, ds, sz, pv, pl, n);
  };
  // Copies pixel by pixel in row order: the formula dst(x, y) = f(x, y).
  auto each = [](TBytes& B, TArea D, int W, int H, int P, const std::function<void(int, int, Ipp8u*)>& f) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Ipp8u px[4];
        f(x, y, px);
        std::memcpy(D.Px(B, x, y, P), px, size_t(P));
      }
  };
  const TArea up{200, 40};          // ordinary source, rows 40 bytes apart
  const TArea flat{200, 0};         // one source row for every row
  const TArea down{400, -40};       // bottom-up source
  const TArea tight{200, 5};        // source rows overlapping
  const TArea dOverlap{600, 6};     // destination rows overlapping
  const TArea dDown{900, -48};      // bottom-up destination
  return {
      {"set, destination rows overlapping",
       [=](TBytes& B) { return ippiSet_8u_C4R(value, B.data() + dOverlap.At, dOverlap.Step, {3, 5}); },
       [=](TBytes& B) { each(B, dOverlap, 3, 5, 4, [](int, int, Ipp8u* p) { std::memcpy(p, value, 4); }); }},
      {"copy, one source row into a bottom-up destination",
       [=](TBytes& B) { return ippiCopy_8u_C4R(B.data() + flat.At, flat.Step, B.data() + dDown.At, dDown.Step, {5, 4}); },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dDown, 5, 4, 4, [&](int x, int y, Ipp8u* p) { std::memcpy(p, flat.Px(S, x, y, 4), 4); });
       }},
      {"copy 32s, destination rows overlapping, read bottom-up",
       [=](TBytes& B) {
         return ippiCopy_32s_C1R(reinterpret_cast<Ipp32s*>(B.data() + down.At), down.Step,
                                 reinterpret_cast<Ipp32s*>(B.data() + dOverlap.At), 8, {3, 6});
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, {dOverlap.At, 8}, 3, 6, 4, [&](int x, int y, Ipp8u* p) { std::memcpy(p, down.Px(S, x, y, 4), 4); });
       }},
      {"look-up table, rows overlapping on both sides",
       [=](TBytes& B) { return lut(B.data() + tight.At, tight.Step, B.data() + dOverlap.At, dOverlap.Step, {4, 5}); },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dOverlap, 4, 5, 4, [&](int x, int y, Ipp8u* p) {
           for (int c = 0; c < 4; ++c) p[c] = inverted(tight.Px(S, x, y, 4)[c]);
         });
       }},
      {"look-up table, destination step of one byte",
       [=](TBytes& B) { return lut(B.data() + up.At, up.Step, B.data() + 700, 1, {1, 3}); },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, {700, 1}, 1, 3, 4, [&](int x, int y, Ipp8u* p) {
           for (int c = 0; c < 4; ++c) p[c] = inverted(up.Px(S, x, y, 4)[c]);
         });
       }},
      {"mirror both axes, one source row into a bottom-up destination",
       [=](TBytes& B) {
         return ippiMirror_8u_C4R(B.data() + flat.At, flat.Step, B.data() + dDown.At, dDown.Step, {9, 4}, ippAxsBoth);
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dDown, 9, 4, 4, [&](int x, int y, Ipp8u* p) { std::memcpy(p, flat.Px(S, 8 - x, 3 - y, 4), 4); });
       }},
      {"mirror 3 channels vertical axis, source rows overlapping",
       [=](TBytes& B) {
         return ippiMirror_8u_C3R(B.data() + tight.At, tight.Step, B.data() + 600, 60, {19, 5}, ippAxsVertical);
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, {600, 60}, 19, 5, 3, [&](int x, int y, Ipp8u* p) { std::memcpy(p, tight.Px(S, 18 - x, y, 3), 3); });
       }},
      {"mirror in place, bottom-up image, both axes",
       [=](TBytes& B) { return ippiMirror_8u_C3IR(B.data() + dDown.At, dDown.Step, {15, 5}, ippAxsBoth); },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dDown, 15, 5, 3, [&](int x, int y, Ipp8u* p) { std::memcpy(p, dDown.Px(S, 14 - x, 4 - y, 3), 3); });
       }},
      {"alpha plus, one first-source row, bottom-up second source, overlapping destination",
       [=](TBytes& B) {
         return ippiAlphaComp_8u_AC4R(B.data() + flat.At, flat.Step, B.data() + down.At, down.Step,
                                      B.data() + dOverlap.At, dOverlap.Step, {3, 4}, ippAlphaPlusPremul);
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dOverlap, 3, 4, 4, [&](int x, int y, Ipp8u* p) {
           for (int c = 0; c < 4; ++c) {
             const int v = flat.Px(S, x, y, 4)[c] + down.Px(S, x, y, 4)[c];
             p[c] = Ipp8u(v > 255 ? 255 : v);
           }
         });
       }},
      {"resize nearest by 2, bottom-up source and destination",
       [=](TBytes& B) {
         return ippiResize_8u_C1R(B.data() + down.At, {5, 3}, down.Step, {0, 0, 5, 3}, B.data() + dDown.At, dDown.Step,
                                  {10, 6}, 2, 2, IPPI_INTER_NN);
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, dDown, 10, 6, 1, [&](int x, int y, Ipp8u* p) { *p = *down.Px(S, x / 2, y / 2, 1); });
       }},
      {"resize nearest by 2, one source row",
       [=](TBytes& B) {
         return ippiResize_8u_C4R(B.data() + flat.At, {4, 3}, flat.Step, {0, 0, 4, 3}, B.data() + 600, 32, {8, 6}, 2, 2,
                                  IPPI_INTER_NN);
       },
       [=](TBytes& B) {
         const TBytes S = B;
         each(B, {600, 32}, 8, 6, 4, [&](int x, int y, Ipp8u* p) { std::memcpy(p, flat.Px(S, x / 2, y / 2, 4), 4); });
       }},
  };
}

TEST(ImageLayoutTest, EveryPrimitiveWritesExactlyThePixelsItsFormulasName) {
  for (const TLayoutCase& c : LayoutCases()) {
    TBytes got(kBlock);
    for (auto& b : got) b = Ipp8u(Rng()());
    TBytes want = got;
    EXPECT_EQ(c.Call(got), ippStsNoErr) << c.Name;
    c.Want(want);
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i]) {
        ADD_FAILURE() << c.Name << ": byte " << i << " is " << +got[i] << ", want " << +want[i];
        break;
      }
    }
  }
}

// A destination region larger than the scaled source is cut to the scaled
// size before anything else: the row step needs to hold only the pixels that
// are written. Every entry and method, with the requested size the cut one,
// a larger one and INT_MAX x INT_MAX, gives the same bytes, and nothing past
// the cut region is written (the buffer ends right after it).
TEST(ImageLayoutTest, ResizeStepNeedsToHoldOnlyTheWrittenRow) {
  struct TRun {
    double Factor;
    int Interpolation;
  };
  const TRun runs[] = {{2, IPPI_INTER_NN}, {2, IPPI_INTER_LINEAR}, {2, IPPI_INTER_CUBIC}, {2, IPPI_INTER_LANCZOS},
                       {0.5, IPPI_INTER_SUPER}, {0.5, IPPI_INTER_LINEAR}};
  const TImage<Ipp8u> src8(8, 8, 4);
  const TImage<Ipp16u> src16(8, 8, 1);
  for (const TRun& r : runs) {
    const int W = int(8 * r.Factor), H = int(6 * r.Factor);  // an 8 x 6 region
    for (IppiSize asked : {IppiSize{W, H}, IppiSize{W + 4, H + 2}, IppiSize{INT_MAX, INT_MAX}}) {
      for (int C : {1, 3, 4, 2 /* 16u */}) {
        const int P = C == 2 ? 2 : C;  // bytes per pixel
        std::vector<Ipp8u> cut(size_t(W) * H * P, 7), run = cut;
        auto call = [&](std::vector<Ipp8u>& d, IppiSize size) {
          const IppiRect roi{0, 0, 8, 6};
          const int step = W * P;
          switch (C) {
            case 1: return ippiResize_8u_C1R(src8.Data(), {8, 6}, src8.Step, roi, d.data(), step, size, r.Factor, r.Factor, r.Interpolation);
            case 3: return ippiResize_8u_C3R(src8.Data(), {8, 6}, src8.Step, roi, d.data(), step, size, r.Factor, r.Factor, r.Interpolation);
            case 4: return ippiResize_8u_C4R(src8.Data(), {8, 6}, src8.Step, roi, d.data(), step, size, r.Factor, r.Factor, r.Interpolation);
            default:
              return ippiResize_16u_C1R(src16.Data(), {8, 6}, src16.Step, roi, reinterpret_cast<Ipp16u*>(d.data()), step,
                                        size, r.Factor, r.Factor, r.Interpolation);
          }
        };
        const std::string what = "channels " + std::to_string(C) + " interpolation " +
                                 std::to_string(r.Interpolation) + " asked " + std::to_string(asked.width) + "x" +
                                 std::to_string(asked.height);
        ASSERT_EQ(call(cut, {W, H}), ippStsNoErr) << what;
        ASSERT_EQ(call(run, asked), ippStsNoErr) << what;
        EXPECT_EQ(run, cut) << what;
      }
    }
  }
}

}  // namespace
