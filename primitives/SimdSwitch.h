// The one switch for every vector path of the library: which instruction
// sets the primitives' kernels (and the classifiers' distance kernels) may
// use. Each answer is the processor's support (checked once, with the
// operating system's support for the registers) less the sets that the
// environment variable FR_PRIMITIVES_DISABLE_SIMD names ("avx512", "avx2",
// "fma", "ssse3", "sse2", separated by commas), so that the narrower paths
// and the plain loops can be run on a processor that has more; the results
// are the same either way. Turning off AVX2 or FMA turns off AVX-512 too;
// "sse2" turns off only the explicit SSE2 kernels: the plain loops still use
// what the compiler makes of them for the x86-64 baseline.
#pragma once

namespace IppiCommon {

bool UseAvx2() noexcept;
bool UseAvx2Fma() noexcept;  // AVX2 together with FMA
bool UseAvx512() noexcept;   // AVX-512F, with AVX2 and FMA usable
bool UseAvx512Bw() noexcept; // AVX-512BW besides what UseAvx512 needs
bool UseSsse3() noexcept;
bool UseSse2() noexcept;

}  // namespace IppiCommon
