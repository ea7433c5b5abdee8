// Helpers shared by the internal image primitives. Private to primitives/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "primitives/IppsCommon.h"
#include "primitives/SimdSwitch.h"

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

// The instruction sets the kernels may use: primitives/SimdSwitch.h.
