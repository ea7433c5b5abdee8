// The block buffer of bytes.
#include "buffers/BfBlockBuffer.h"

#include <algorithm>
#include <string>

#include "buffers/BfResultGuard.h"
#include "primitives/Ipps.h"

namespace {

// Gives the int length the primitives take.
int Count(uint32_t ASize) { return static_cast<int>(ASize); }

// Throws on a null buffer, naming the operation, e.g. "TBfBlockBuffer.Add: no buffer given".
IBfBlockBuffer& Other(const Ref<IBfBlockBuffer>& ABuffer, const char* AOperation) {
  if (!ABuffer) throw Exception(std::string("TBfBlockBuffer.") + AOperation + ": no buffer given");
  return *ABuffer;
}

// The index is cast to uint32_t before formatting, so −1 is reported as 4294967295.
[[noreturn]] void RaiseIndex(int32_t AIndex) {
  throw ERangeError(Format("Index out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(AIndex))));
}

}  // namespace

Ref<TBfBlockBuffer> TBfBlockBuffer::Create() { return CreateSize(0); }

// The item size is 1, so ASize serves as both the item count and the byte count.
Ref<TBfBlockBuffer> TBfBlockBuffer::CreateSize(uint32_t ASize) {
  return Construct(new TBfBlockBuffer(TBfSmartMemoryBuffer::Create(ASize, false), ASize));
}

Ref<TBfBlockBuffer> TBfBlockBuffer::CreateData(const void* AData, uint32_t ASize) {
  return Construct(new TBfBlockBuffer(TBfSmartMemoryBuffer::CreateData(AData, ASize, false), ASize));
}

Ref<TBfBlockBuffer> TBfBlockBuffer::CreateEx(TBfBlockBuffer* AOther) {
  return CreateSharing(AOther, "TBfBlockBuffer");
}

Ref<TBfBlockBuffer> TBfBlockBuffer::CreateCopy(const Ref<IBfBlockBuffer>& AOther) {
  // Any object behind AOther that is not a TBfMemoryBuffer raises EIntfCastError; otherwise the
  // new buffer is built from that memory buffer.
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfBlockBuffer(o));
}

Ref<TBfBlockBuffer> TBfBlockBuffer::CreateUniversal(const Ref<IBfData>& AOther) {
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfBlockBuffer(o));
}

// The copy is made with CreateEx, so it is built through CreateSharing from this buffer.
Ref<IBfData> TBfBlockBuffer::MakeCopy() { return CreateEx(this); }

bool TBfBlockBuffer::IsEqual(const Ref<IBfDataBuffer>& AOther) const {
  // Only another block buffer can compare equal; a buffer of any other kind is false even with the
  // same bytes.
  if (!AOther || dynamic_cast<TBfBlockBuffer*>(AOther->GetInstance()) == nullptr) return false;
  return TBfLinearMemoryBuffer::IsEqual(AOther);
}

TBfSmartMemoryBuffer* TBfBlockBuffer::CreateDataContainer(uint32_t ASize) {
  return TBfSmartMemoryBuffer::Create(ASize, false);
}

namespace {
// Works on n = min of the two sizes, so bytes past the shorter buffer are left alone. On n = 0 it
// returns before Modify, so no private copy is taken. Right is read only after Modify has
// returned.
template <class F>
void WithRight(TBfBlockBuffer& ASelf, const Ref<IBfBlockBuffer>& ARight, const char* AOperation, F AApply) {
  IBfBlockBuffer& right = Other(ARight, AOperation);
  const uint32_t n = std::min(ASelf.GetSize(), right.GetSize());
  if (n == 0) return;
  uint8_t* dst = ASelf.Modify();
  AApply(right.Read(), dst, n);
}
}  // namespace

void TBfBlockBuffer::Add(const Ref<IBfBlockBuffer>& Right) {
  // A scale factor of 0 means no scaling. Results saturate, e.g. 200 + 100 gives 255 and 10 − 20
  // gives 0.
  WithRight(*this, Right, "Add", [](const uint8_t* s, uint8_t* d, uint32_t n) { ippsAdd_8u_ISfs(s, d, Count(n), 0); });
}

void TBfBlockBuffer::Subtract(const Ref<IBfBlockBuffer>& Right) {
  WithRight(*this, Right, "Subtract",
            [](const uint8_t* s, uint8_t* d, uint32_t n) { ippsSub_8u_ISfs(s, d, Count(n), 0); });
}

void TBfBlockBuffer::Multiply(const Ref<IBfBlockBuffer>& Right) {
  WithRight(*this, Right, "Multiply",
            [](const uint8_t* s, uint8_t* d, uint32_t n) { ippsMul_8u_ISfs(s, d, Count(n), 0); });
}

void TBfBlockBuffer::Divide(const Ref<IBfBlockBuffer>& Right) {
  // A loop is used here rather than a primitive: s is the divisor (Right) and d the dividend
  // (this).
  WithRight(*this, Right, "Divide", [](const uint8_t* s, uint8_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const unsigned x = s[i], y = d[i];
      // For example, 200 / 3 gives 66, 7 / 0 gives 255 and 0 / 0 gives 0.
      d[i] = static_cast<uint8_t>(x == 0 ? (y == 0 ? 0u : 255u) : y / x);
    }
  });
}

void TBfBlockBuffer::SetValue(uint8_t AValue) {
  // An empty buffer returns before Write is called.
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] { return ippsSet_8u(AValue, Write(), Count(GetSize())); });
}

void TBfBlockBuffer::Zero() {
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] { return ippsZero_8u(Write(), Count(GetSize())); });
}

uint8_t TBfBlockBuffer::GetItem(int32_t Index) const {
  // A single unsigned test rejects both negative indices and indices at or past the size.
  if (static_cast<uint32_t>(Index) >= GetSize()) RaiseIndex(Index);
  return Read()[static_cast<uint32_t>(Index)];
}

void TBfBlockBuffer::SetItem(int32_t Index, uint8_t Value) {
  // Unique(true) keeps the current bytes, so writing one byte leaves all the others in place.
  Unique(true);
  if (static_cast<uint32_t>(Index) >= GetSize()) RaiseIndex(Index);
  FDataPtr[static_cast<uint32_t>(Index)] = Value;
}

void* TBfBlockBuffer::FindInterface(const TGUID& AIID) noexcept {
  // IBfBlockBuffer is answered here; every other interface ID goes to the base class.
  if (void* p = InterfaceOf<IBfBlockBuffer>(this, AIID)) return p;
  return TBfLinearMemoryBuffer::FindInterface(AIID);
}
