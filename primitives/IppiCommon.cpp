#include "primitives/IppiCommon.h"

#include <cstdlib>
#include <cstring>

namespace IppiCommon {

namespace {
// True when FR_PRIMITIVES_DISABLE_SIMD names the set. Also runs
// __builtin_cpu_init, which makes the processor's answers valid even when the
// first question comes from another static object's constructor.
bool Disabled(const char* AName) noexcept {
  __builtin_cpu_init();
  const char* list = std::getenv("FR_PRIMITIVES_DISABLE_SIMD");
  return list != nullptr && std::strstr(list, AName) != nullptr;
}
}  // namespace

bool UseAvx2() noexcept {
  static const bool use = !Disabled("avx2") && __builtin_cpu_supports("avx2");
  return use;
}
bool UseSsse3() noexcept {
  static const bool use = !Disabled("ssse3") && __builtin_cpu_supports("ssse3");
  return use;
}
bool UseAvx2Fma() noexcept {
  static const bool use = UseAvx2() && !Disabled("fma") && __builtin_cpu_supports("fma");
  return use;
}
bool UseAvx512() noexcept {
  static const bool use = UseAvx2Fma() && !Disabled("avx512") && __builtin_cpu_supports("avx512f");
  return use;
}
bool UseAvx512Bw() noexcept {
  static const bool use = UseAvx512() && __builtin_cpu_supports("avx512bw");
  return use;
}
bool UseSse2() noexcept {
  static const bool use = !Disabled("sse2") && __builtin_cpu_supports("sse2");
  return use;
}

}  // namespace IppiCommon
