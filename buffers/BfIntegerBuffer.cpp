// The integer buffer: constructors, item access and its operations.
//
// Pointers as in the real buffer: in-place operations take Modify, result
// operations Write (through BfResultOperation), reading operations Read; the
// own pointer is taken before the other buffer's Read, so that an operation
// of a buffer with itself sees its own (possibly new) container.
#include "buffers/BfIntegerBuffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "buffers/BfResultGuard.h"
#include "primitives/Ipps.h"

namespace {

// Turns an item or byte count into the int the primitives take. Counts here come from GetSize or
// from a checked CopyTo range, and BfCheckedByteCount keeps a buffer at or below 2^30 bytes, so at
// most 2^28 items, well inside int.
int Count(uint32_t ASize) { return static_cast<int>(ASize); }

IBfIntegerBuffer& Other(const Ref<IBfIntegerBuffer>& ABuffer, const char* AOperation) {
  // The message names the operation, e.g. "TBfIntegerBuffer.Add: no buffer given"; a non-empty
  // reference is returned as the object itself.
  if (!ABuffer) throw Exception(std::string("TBfIntegerBuffer.") + AOperation + ": no buffer given");
  return *ABuffer;
}

[[noreturn]] void RaiseIndex(int32_t AIndex) {
  // The index is printed as its unsigned 32-bit pattern, so an index of -1 shows as 4294967295.
  throw ERangeError(Format("Index out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(AIndex))));
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

}  // namespace

// ---- quotient and remainder without traps

int32_t TBfIntegerBuffer::Quotient(int32_t AY, int32_t AX) noexcept {
  // A zero divisor gives no trap: Quotient(5, 0) = INT32_MAX, Quotient(-5, 0) = INT32_MIN,
  // Quotient(0, 0) = 0.
  if (AX == 0) return AY == 0 ? 0 : (AY > 0 ? kMax : kMin);
  // Dividing by -1 is a negation. The one value whose negation does not fit, INT32_MIN, is turned
  // into INT32_MAX instead of overflowing.
  if (AX == -1) return AY == kMin ? kMax : -AY;
  // C++ division truncates toward zero: -7 / 2 gives -3.
  return AY / AX;
}

int32_t TBfIntegerBuffer::Remainder(int32_t AY, int32_t AX) noexcept {
  // With a zero divisor y = 0 * q + r forces r = y, so the dividend comes back unchanged.
  if (AX == 0) return AY;
  // Every integer is a multiple of -1. Returning 0 here also avoids evaluating INT32_MIN % -1,
  // which overflows.
  if (AX == -1) return 0;
  // The result takes the sign of the dividend: -7 % 2 gives -1, 7 % -2 gives 1.
  return AY % AX;
}

// ---- construction

Ref<TBfIntegerBuffer> TBfIntegerBuffer::Create() { return CreateSize(0); }

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateSize(uint32_t ASize) {
  // The buffer records the byte count, and GetSize divides it by 4. For ASize 3: 12 bytes, a
  // 16-byte block, and GetSize 3.
  const uint32_t bytes = BfCheckedByteCount(ASize, IntegerSize);
  return Construct(new TBfIntegerBuffer(TBfSmartMemoryBuffer::Create(bytes, false), bytes));
}

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateData(const int32_t* AData, uint32_t ASize) {
  const uint32_t bytes = BfCheckedByteCount(ASize, IntegerSize);
  return Construct(new TBfIntegerBuffer(TBfSmartMemoryBuffer::CreateData(AData, bytes, false), bytes));
}

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateValue(int32_t AValue, uint32_t ASize) {
  // The new buffer is not shared yet, so SetValue fills it in place. An empty buffer is left as it
  // is, because SetValue returns early.
  Ref<TBfIntegerBuffer> r = CreateSize(ASize);
  r->SetValue(AValue);
  return r;
}

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateEx(TBfIntegerBuffer* AOther) {
  return CreateSharing(AOther, "TBfIntegerBuffer");
}

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateCopy(const Ref<IBfIntegerBuffer>& AOther) {
  // Any object whose instance is a memory buffer is accepted, whatever its item type. Anything
  // else, including an empty reference cast to nullptr, raises EIntfCastError.
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfIntegerBuffer(o));
}

Ref<TBfIntegerBuffer> TBfIntegerBuffer::CreateUniversal(const Ref<IBfData>& AOther) {
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfIntegerBuffer(o));
}

// Shares this buffer's container rather than duplicating the bytes.
Ref<IBfData> TBfIntegerBuffer::MakeCopy() { return CreateEx(this); }

void TBfIntegerBuffer::CopyTo(uint32_t ASrcOffset, const Ref<IBfDataBuffer>& ADest, uint32_t ADestOffset,
                              uint32_t ACount) {
  // An empty destination reference raises the same cast error as a wrong type.
  if (!ADest) throw EIntfCastError();
  auto* dest = dynamic_cast<TBfIntegerBuffer*>(ADest->GetInstance());
  // When the destination is not an integer buffer, the base copy runs and the offsets and count
  // are bytes.
  if (dest == nullptr) {
    TBfLinearMemoryBuffer::CopyTo(ASrcOffset, ADest, ADestOffset, ACount);
    return;
  }
  // Item ranges checked in 64 bits; the placeholder is the first item
  // outside, as for the real buffer.
  if (uint64_t(ASrcOffset) + ACount > GetSize()) RaiseIndex(int32_t(std::max(ASrcOffset, GetSize())));
  if (uint64_t(ADestOffset) + ACount > dest->GetSize())
    RaiseIndex(int32_t(std::max(ADestOffset, dest->GetSize())));
  // This comes after the range checks, so a zero count at a bad offset still raises.
  if (ACount == 0) return;
  // The destination pointer is taken first. When ADest is this buffer, Read then returns the block
  // that Modify may just have made private.
  uint8_t* dst = reinterpret_cast<uint8_t*>(dest->Modify() + ADestOffset);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(Read() + ASrcOffset);
  // The byte count ACount * 4 cannot overflow, because both ranges were checked against the buffer
  // sizes.
  ippsCopy_8u(src, dst, Count(ACount * IntegerSize));
}

bool TBfIntegerBuffer::IsEqual(const Ref<IBfDataBuffer>& AOther) const {
  // Checking the type first makes a buffer of another item type unequal even when its bytes match.
  if (!AOther || dynamic_cast<TBfIntegerBuffer*>(AOther->GetInstance()) == nullptr) return false;
  return TBfLinearMemoryBuffer::IsEqual(AOther);
}

TBfSmartMemoryBuffer* TBfIntegerBuffer::CreateDataContainer(uint32_t ASize) {
  return TBfSmartMemoryBuffer::Create(BfCheckedByteCount(ASize, IntegerSize), false);
}

int32_t* TBfIntegerBuffer::Write() {
  // Unique(false) does not keep the old contents, so callers of Write overwrite every item they
  // use, as SetValue and Zero do.
  Unique(false);
  return reinterpret_cast<int32_t*>(FDataPtr);
}

int32_t* TBfIntegerBuffer::Modify() {
  Unique(true);
  return reinterpret_cast<int32_t*>(FDataPtr);
}

int32_t TBfIntegerBuffer::GetItem(int32_t AIndex) const {
  // The cast sends negative indices to values of 2^31 and above, so one compare rejects both ends.
  if (static_cast<uint32_t>(AIndex) >= GetSize()) RaiseIndex(AIndex);
  return Read()[static_cast<uint32_t>(AIndex)];
}

void TBfIntegerBuffer::SetItem(int32_t AIndex, int32_t AValue) {
  Unique(true);
  if (static_cast<uint32_t>(AIndex) >= GetSize()) RaiseIndex(AIndex);
  reinterpret_cast<int32_t*>(FDataPtr)[static_cast<uint32_t>(AIndex)] = AValue;
}

void* TBfIntegerBuffer::FindInterface(const TGUID& AIID) noexcept {
  // The integer interface is offered first. Every other interface id is left to the base class.
  if (void* p = InterfaceOf<IBfIntegerBuffer>(this, AIID)) return p;
  return TBfLinearMemoryBuffer::FindInterface(AIID);
}

// ---- element-wise with another buffer

namespace {
template <class F>
void WithRight(TBfIntegerBuffer& ASelf, const Ref<IBfIntegerBuffer>& ARight, const char* AOperation, F AApply) {
  IBfIntegerBuffer& right = Other(ARight, AOperation);
  // Only the common prefix is combined. With 5 own items and 3 on the right, items 3 and 4 stay as
  // they are.
  const uint32_t n = std::min(ASelf.GetSize(), right.GetSize());
  // An empty prefix returns before Modify, so no private copy is made.
  if (n == 0) return;
  int32_t* dst = ASelf.Modify();
  AApply(right.Read(), dst, n);
}
}  // namespace

void TBfIntegerBuffer::Add(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "Add", [](const int32_t* s, int32_t* d, uint32_t n) { ippsAdd_32s_ISfs(s, d, Count(n), 0); });
}

void TBfIntegerBuffer::Subtract(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "Subtract",
            [](const int32_t* s, int32_t* d, uint32_t n) { ippsSub_32s_ISfs(s, d, Count(n), 0); });
}

void TBfIntegerBuffer::Multiply(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "Multiply",
            [](const int32_t* s, int32_t* d, uint32_t n) { ippsMul_32s_ISfs(s, d, Count(n), 0); });
}

void TBfIntegerBuffer::Divide(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "Divide",
            [](const int32_t* s, int32_t* d, uint32_t n) { ippsDiv_32s_ISfs(s, d, Count(n), 0); });
}

void TBfIntegerBuffer::ModBuffer(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "ModBuffer", [](const int32_t* s, int32_t* d, uint32_t n) {
    // There is no primitive for this, so the loop uses Remainder, which needs no trap handling.
    for (uint32_t i = 0; i < n; ++i) d[i] = Remainder(d[i], s[i]);
  });
}

void TBfIntegerBuffer::AndBuffer(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "AndBuffer", [](const int32_t* s, int32_t* d, uint32_t n) {
    // The primitive works on the unsigned view of the same 32 bits, so the signed items get the
    // plain bitwise result.
    ippsAnd_32u_I(reinterpret_cast<const Ipp32u*>(s), reinterpret_cast<Ipp32u*>(d), Count(n));
  });
}

void TBfIntegerBuffer::OrBuffer(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "OrBuffer", [](const int32_t* s, int32_t* d, uint32_t n) {
    ippsOr_32u_I(reinterpret_cast<const Ipp32u*>(s), reinterpret_cast<Ipp32u*>(d), Count(n));
  });
}

void TBfIntegerBuffer::XorBuffer(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "XorBuffer", [](const int32_t* s, int32_t* d, uint32_t n) {
    ippsXor_32u_I(reinterpret_cast<const Ipp32u*>(s), reinterpret_cast<Ipp32u*>(d), Count(n));
  });
}

// The shifts work on the 32-bit patterns; only the five low bits of the
// count matter, so no shift is ever as wide as the type.
void TBfIntegerBuffer::LShift(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "LShift", [](const int32_t* s, int32_t* d, uint32_t n) {
    // The shift is done on the unsigned pattern, so negative items do not give undefined
    // behaviour. With item 1 and count 33, 33 & 31 = 1 gives 2.
    for (uint32_t i = 0; i < n; ++i)
      d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) << (static_cast<uint32_t>(s[i]) & 31u));
  });
}

void TBfIntegerBuffer::RShift(const Ref<IBfIntegerBuffer>& Right) {
  WithRight(*this, Right, "RShift", [](const int32_t* s, int32_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) >> (static_cast<uint32_t>(s[i]) & 31u));
  });
}

// ---- with a constant

void TBfIntegerBuffer::SetValue(int32_t AValue) {
  if (GetSize() == 0) return;
  // Write is enough here because every item is overwritten. The primitive's status is handed to
  // BfResultOperation.
  BfResultOperation(*this, [&] { return ippsSet_32s(AValue, Write(), Count(GetSize())); });
}

void TBfIntegerBuffer::AddValue(int32_t AValue) {
  if (AValue == 0 || GetSize() == 0) return;
  ippsAddC_32s_ISfs(AValue, Modify(), Count(GetSize()), 0);
}

void TBfIntegerBuffer::SubtractValue(int32_t AValue) {
  if (GetSize() == 0) return;
  ippsSubC_32s_ISfs(AValue, Modify(), Count(GetSize()), 0);
}

void TBfIntegerBuffer::MultiplyValue(int32_t AValue) {
  if (AValue == 1 || GetSize() == 0) return;
  ippsMulC_32s_ISfs(AValue, Modify(), Count(GetSize()), 0);
}

void TBfIntegerBuffer::DivideValue(int32_t AValue) {
  // Unlike Quotient's rule for a zero divisor, an AValue of 0 leaves every item unchanged.
  if (AValue == 1 || AValue == 0) return;
  const uint32_t size = GetSize();
  if (size == 0) return;
  // With at most one owner, the block is divided in place without Unique. For example, -7 becomes
  // -3 for AValue 2.
  if (MemoryBuffer()->SingleOwner()) {
    // In place through the block: no private copy is needed.
    auto* p = reinterpret_cast<int32_t*>(FDataPtr);
    for (uint32_t i = 0; i < size; ++i) p[i] = Quotient(p[i], AValue);
    return;
  }
  // Shared: the temporary keeps the old items while Write moves this buffer.
  Ref<TBfIntegerBuffer> temporary = CreateCopy(Ref<IBfIntegerBuffer>(this));
  int32_t* dst = Write();
  const int32_t* src = temporary->Read();
  for (uint32_t i = 0; i < size; ++i) dst[i] = Quotient(src[i], AValue);
}

void TBfIntegerBuffer::ModValue(int32_t AValue) {
  const uint32_t size = GetSize();
  if (size == 0) return;
  // A zero AValue still takes the private copy, but Remainder then returns each item unchanged.
  int32_t* p = Modify();
  for (uint32_t i = 0; i < size; ++i) p[i] = Remainder(p[i], AValue);
}

void TBfIntegerBuffer::AndValue(int32_t AValue) {
  // -1 has every bit set, so ANDing with it changes nothing.
  if (AValue == -1 || GetSize() == 0) return;
  ippsAndC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), Count(GetSize()));
}

void TBfIntegerBuffer::OrValue(int32_t AValue) {
  if (AValue == 0 || GetSize() == 0) return;
  ippsOrC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), Count(GetSize()));
}

void TBfIntegerBuffer::XorValue(int32_t AValue) {
  if (AValue == 0 || GetSize() == 0) return;
  ippsXorC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), Count(GetSize()));
}

// A negative count is refused by the primitive; the buffer then keeps its
// items (Modify keeps them in a new container too).
void TBfIntegerBuffer::LShiftValue(int32_t AValue) {
  if (AValue == 0 || GetSize() == 0) return;
  // The count goes to the primitive as it is; it is not reduced mod 32 as in LShift.
  ippsLShiftC_32s_I(AValue, Modify(), Count(GetSize()));
}

void TBfIntegerBuffer::RShiftValue(int32_t AValue) {
  if (AValue == 0 || GetSize() == 0) return;
  ippsRShiftC_32s_I(AValue, Modify(), Count(GetSize()));
}

void TBfIntegerBuffer::Zero() {
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] {
    // The 16-bit zero fill with twice the count covers the same bytes. For 3 items that is 6
    // halves, or 12 bytes.
    return ippsZero_16s(reinterpret_cast<Ipp16s*>(Write()), Count(2 * GetSize()));
  });
}

// ---- reading

int32_t TBfIntegerBuffer::Dot(const Ref<IBfIntegerBuffer>& Right) const {
  IBfIntegerBuffer& right = Other(Right, "Dot");
  const uint32_t n = std::min(GetSize(), right.GetSize());
  int32_t result = 0;
  // The right buffer is read before this one, with a scale factor of 0. result keeps 0 when no
  // item is shared.
  if (n > 0) ippsDotProd_32s_Sfs(right.Read(), Read(), Count(n), &result, 0);
  return result;
}

int32_t TBfIntegerBuffer::GetMinValue() const {
  const uint32_t size = GetSize();
  // The scan starts at item 0; because the compare is strict, a later equal value never replaces
  // it.
  if (size == 0) return 0;
  const int32_t* p = Read();
  int32_t v = p[0];
  for (uint32_t i = 1; i < size; ++i)
    if (p[i] < v) v = p[i];
  return v;
}

int32_t TBfIntegerBuffer::GetMaxValue() const {
  const uint32_t size = GetSize();
  if (size == 0) return 0;
  const int32_t* p = Read();
  int32_t v = p[0];
  for (uint32_t i = 1; i < size; ++i)
    if (p[i] > v) v = p[i];
  return v;
}
