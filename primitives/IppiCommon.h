// Helpers shared by the internal image primitives. Private to primitives/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "primitives/IppsCommon.h"

namespace IppiCommon {

// The address of row ARow of an image whose first row starts at ABase. The
// step [bytes] is the caller's: it may be negative (a bottom-up image), zero
// or shorter than a row (rows that overlap); the primitives check only what
// their own rules name and touch only the rows and pixels those name.
template <class T>
inline T* Row(T* ABase, int AStep, int ARow) noexcept {
  using B = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
  return reinterpret_cast<T*>(reinterpret_cast<B*>(ABase) + static_cast<std::ptrdiff_t>(AStep) * ARow);
}

}  // namespace IppiCommon

namespace IppiCommon {

// The instruction sets that the image kernels and the vector arithmetic
// kernels of the signal primitives take when the processor has them (checked
// once). The environment variable FR_PRIMITIVES_DISABLE_SIMD may name sets to
// leave unused ("avx512", "avx2", "fma", "ssse3", "sse2", separated by
// commas), so that the narrower paths and the plain loops can be tested on a
// processor that has more; the results are the same either way. Turning off
// AVX2 or FMA turns off AVX-512 too; "sse2" turns off only the explicit SSE2
// kernels: the plain loops still use what the compiler makes of them for the
// x86-64 baseline.
bool UseAvx2() noexcept;
bool UseAvx2Fma() noexcept;  // AVX2 together with FMA
bool UseAvx512() noexcept;   // AVX-512F, with AVX2 and FMA usable
bool UseSsse3() noexcept;
bool UseSse2() noexcept;

}  // namespace IppiCommon
