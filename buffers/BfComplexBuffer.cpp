// The complex buffer: constructors, item access and its operations, each a
// call of one complex primitive. TFlRealComplex and the primitives' Ipp64fc
// have the same layout (two doubles, real part first).
#include "buffers/BfComplexBuffer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "buffers/BfResultGuard.h"
#include "primitives/Ipps.h"

// The reinterpret_casts in C depend on both types being 16 bytes with the same layout.
static_assert(sizeof(TFlRealComplex) == sizeof(Ipp64fc) && sizeof(TFlRealComplex) == 16);

namespace {

// Gives the int length the complex primitives take.
int Count(uint32_t ASize) { return static_cast<int>(ASize); }

// Throws on a null buffer, e.g. "TBfComplexBuffer.Dot: no buffer given".
IBfComplexBuffer& Other(const Ref<IBfComplexBuffer>& ABuffer, const char* AOperation) {
  if (!ABuffer) throw Exception(std::string("TBfComplexBuffer.") + AOperation + ": no buffer given");
  return *ABuffer;
}

// The index is cast to uint32_t before formatting, so −1 is reported as 4294967295.
[[noreturn]] void RaiseIndex(int32_t AIndex) {
  throw ERangeError(Format("Index out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(AIndex))));
}

// These overloads reinterpret item pointers as the primitives' type, and the third builds a
// primitive value from two parts.
const Ipp64fc* C(const TFlRealComplex* p) { return reinterpret_cast<const Ipp64fc*>(p); }
Ipp64fc* C(TFlRealComplex* p) { return reinterpret_cast<Ipp64fc*>(p); }
Ipp64fc C(Real re, Real im) { return Ipp64fc{re, im}; }

// ttGreaterThan maps to ippCmpGreater; every other threshold type maps to ippCmpLess.
IppCmpOp Comparison(TBfThresholdType AType) { return AType == ttGreaterThan ? ippCmpGreater : ippCmpLess; }

// A new real buffer of ASize items filled by AApply(its Write pointer).
template <class F>
Ref<IBfRealBuffer> RealResult(uint32_t ASize, F AApply) {
  // For an empty buffer the result is returned without calling AApply, so no primitive runs with a
  // zero length.
  Ref<TBfRealBuffer> r = TBfRealBuffer::CreateSize(ASize);
  if (ASize > 0) AApply(r->Write());
  return r;
}

}  // namespace

Ref<TBfComplexBuffer> TBfComplexBuffer::Create() { return CreateSize(0); }

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateSize(uint32_t ASize) {
  // Items are converted to bytes at 16 each, e.g. 4 items gives 64 bytes. Container and size are
  // passed in bytes, and GetSize divides by 16 to return 4.
  const uint32_t bytes = BfCheckedByteCount(ASize, ComplexSize);
  return Construct(new TBfComplexBuffer(TBfSmartMemoryBuffer::Create(bytes, false), bytes));
}

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateData(const TFlRealComplex* AData, uint32_t ASize) {
  const uint32_t bytes = BfCheckedByteCount(ASize, ComplexSize);
  return Construct(new TBfComplexBuffer(TBfSmartMemoryBuffer::CreateData(AData, bytes, false), bytes));
}

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateValue(const TFlRealComplex& AValue, uint32_t ASize) {
  Ref<TBfComplexBuffer> r = CreateSize(ASize);
  // SetValue returns early on size 0, so CreateValue(v, 0) gives an empty buffer.
  r->SetValue(AValue);
  return r;
}

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateEx(TBfComplexBuffer* AOther) {
  return CreateSharing(AOther, "TBfComplexBuffer");
}

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateCopy(const Ref<IBfComplexBuffer>& AOther) {
  // Any object behind AOther that is not a TBfMemoryBuffer raises EIntfCastError.
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfComplexBuffer(o));
}

Ref<TBfComplexBuffer> TBfComplexBuffer::CreateUniversal(const Ref<IBfData>& AOther) {
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfComplexBuffer(o));
}

Ref<IBfData> TBfComplexBuffer::MakeCopy() { return CreateEx(this); }

bool TBfComplexBuffer::IsEqual(const Ref<IBfDataBuffer>& AOther) const {
  // Only another complex buffer can compare equal; the base class then compares contents.
  if (!AOther || dynamic_cast<TBfComplexBuffer*>(AOther->GetInstance()) == nullptr) return false;
  return TBfLinearMemoryBuffer::IsEqual(AOther);
}

// Here ASize is an item count and is converted to bytes, unlike the block buffer, where items are
// bytes.
TBfSmartMemoryBuffer* TBfComplexBuffer::CreateDataContainer(uint32_t ASize) {
  return TBfSmartMemoryBuffer::Create(BfCheckedByteCount(ASize, ComplexSize), false);
}

TFlRealComplex* TBfComplexBuffer::Write() {
  // Unique(false): callers of Write overwrite the items, so the current ones need not be kept.
  Unique(false);
  return reinterpret_cast<TFlRealComplex*>(FDataPtr);
}

TFlRealComplex* TBfComplexBuffer::Modify() {
  // Unique(true) keeps the items for in-place updates.
  Unique(true);
  return reinterpret_cast<TFlRealComplex*>(FDataPtr);
}

TFlRealComplex TBfComplexBuffer::GetItem(int32_t AIndex) const {
  if (static_cast<uint32_t>(AIndex) >= GetSize()) RaiseIndex(AIndex);
  return Read()[static_cast<uint32_t>(AIndex)];
}

// The private copy is taken before the index check.
void TBfComplexBuffer::SetItem(int32_t AIndex, const TFlRealComplex& AValue) {
  Unique(true);
  if (static_cast<uint32_t>(AIndex) >= GetSize()) RaiseIndex(AIndex);
  reinterpret_cast<TFlRealComplex*>(FDataPtr)[static_cast<uint32_t>(AIndex)] = AValue;
}

void* TBfComplexBuffer::FindInterface(const TGUID& AIID) noexcept {
  if (void* p = InterfaceOf<IBfComplexBuffer>(this, AIID)) return p;
  return TBfLinearMemoryBuffer::FindInterface(AIID);
}

// ---- results as real buffers

Ref<IBfRealBuffer> TBfComplexBuffer::GetReal() const {
  // Each result is a new real buffer of GetSize items and this buffer is only read, so no copy of
  // this buffer is taken.
  return RealResult(GetSize(), [&](Real* d) { ippsReal_64fc(C(Read()), d, Count(GetSize())); });
}

Ref<IBfRealBuffer> TBfComplexBuffer::GetImaginary() const {
  return RealResult(GetSize(), [&](Real* d) { ippsImag_64fc(C(Read()), d, Count(GetSize())); });
}

Ref<IBfRealBuffer> TBfComplexBuffer::Phase() const {
  return RealResult(GetSize(), [&](Real* d) { ippsPhase_64fc(C(Read()), d, Count(GetSize())); });
}

Ref<IBfRealBuffer> TBfComplexBuffer::Magnitude() const {
  return RealResult(GetSize(), [&](Real* d) { ippsMagnitude_64fc(C(Read()), d, Count(GetSize())); });
}

Ref<IBfRealBuffer> TBfComplexBuffer::PowerSpectrum() const {
  // Each result item is re² + im² of the matching complex item.
  return RealResult(GetSize(), [&](Real* d) { ippsPowerSpectr_64fc(C(Read()), d, Count(GetSize())); });
}

// ---- element-wise with another buffer

namespace {
template <class F>
void WithRight(TBfComplexBuffer& ASelf, const Ref<IBfComplexBuffer>& ARight, const char* AOperation, F AApply) {
  // A null Right throws even when this buffer is empty.
  IBfComplexBuffer& right = Other(ARight, AOperation);
  const uint32_t n = std::min(ASelf.GetSize(), right.GetSize());
  // On n = 0 it returns before Modify, so no private copy is taken.
  if (n == 0) return;
  Ipp64fc* dst = C(ASelf.Modify());
  AApply(C(right.Read()), dst, Count(n));
}

// From operations: Write, or Modify when the source is this very buffer.
template <class F>
void FromOther(TBfComplexBuffer& ASelf, const Ref<IBfComplexBuffer>& ASrc, const char* AOperation, uint32_t ACount,
               F AApply) {
  // A null source throws here first, so the callers' n = 0 for a null Src never produces a silent
  // return.
  IBfComplexBuffer& src = Other(ASrc, AOperation);
  if (ACount == 0) return;
  // Compares the objects themselves: Modify keeps the items the primitive is about to read, while
  // Write may drop them.
  const bool same = src.GetInstance() == static_cast<TObject*>(&ASelf);
  BfResultOperation(ASelf, [&] {
    Ipp64fc* dst = C(same ? ASelf.Modify() : ASelf.Write());
    return AApply(C(src.Read()), dst, Count(ACount));
  });
}
}  // namespace

void TBfComplexBuffer::Add(const Ref<IBfComplexBuffer>& Right) {
  WithRight(*this, Right, "Add", [](const Ipp64fc* s, Ipp64fc* d, int n) { ippsAdd_64fc_I(s, d, n); });
}
void TBfComplexBuffer::Subtract(const Ref<IBfComplexBuffer>& Right) {
  WithRight(*this, Right, "Subtract", [](const Ipp64fc* s, Ipp64fc* d, int n) { ippsSub_64fc_I(s, d, n); });
}
void TBfComplexBuffer::Multiply(const Ref<IBfComplexBuffer>& Right) {
  WithRight(*this, Right, "Multiply", [](const Ipp64fc* s, Ipp64fc* d, int n) { ippsMul_64fc_I(s, d, n); });
}
void TBfComplexBuffer::Divide(const Ref<IBfComplexBuffer>& Right) {
  WithRight(*this, Right, "Divide", [](const Ipp64fc* s, Ipp64fc* d, int n) { ippsDiv_64fc_I(s, d, n); });
}

// ---- with a constant

void TBfComplexBuffer::AddValue(Real AReal, Real AImag) {
  // AddValue, SubtractValue and MultiplyValue each return early when the buffer is empty, so
  // Modify is called only on items that exist.
  if (GetSize() > 0) ippsAddC_64fc_I(C(AReal, AImag), C(Modify()), Count(GetSize()));
}
void TBfComplexBuffer::SubtractValue(Real AReal, Real AImag) {
  if (GetSize() > 0) ippsSubC_64fc_I(C(AReal, AImag), C(Modify()), Count(GetSize()));
}
void TBfComplexBuffer::MultiplyValue(Real AReal, Real AImag) {
  if (GetSize() > 0) ippsMulC_64fc_I(C(AReal, AImag), C(Modify()), Count(GetSize()));
}
// A zero divisor is refused by the primitive; Modify kept the items.
void TBfComplexBuffer::DivideValue(Real AReal, Real AImag) {
  if (GetSize() > 0) ippsDivC_64fc_I(C(AReal, AImag), C(Modify()), Count(GetSize()));
}

void TBfComplexBuffer::SetBuffer(const Ref<IBfRealBuffer>& AReal, const Ref<IBfRealBuffer>& AImag) {
  // Both parts are required. With 5 real items and 3 imaginary ones, the buffer becomes 3 items.
  if (!AReal || !AImag) throw Exception("TBfComplexBuffer.SetBuffer: no buffer given");
  const uint32_t n = std::min(AReal->GetSize(), AImag->GetSize());
  // Resized before Write, so the primitive writes exactly n items.
  Resize(n, false);
  if (n == 0) return;
  ippsRealToCplx_64f(AReal->Read(), AImag->Read(), C(Write()), Count(n));
}

void TBfComplexBuffer::SetValue(Real AReal, Real AImag) { SetValue(TFlRealComplex{AReal, AImag}); }

void TBfComplexBuffer::SetValue(const TFlRealComplex& AValue) {
  if (GetSize() == 0) return;
  // Every item is set to (AValue.Real_, AValue.Imaginary).
  BfResultOperation(*this, [&] { return ippsSet_64fc(C(AValue.Real_, AValue.Imaginary), C(Write()), Count(GetSize())); });
}

void TBfComplexBuffer::Zero() {
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] { return ippsZero_64fc(C(Write()), Count(GetSize())); });
}

void TBfComplexBuffer::NormalizeFrom(const Ref<IBfComplexBuffer>& Src, const TFlRealComplex& Offset, Real Factor) {
  // Runs over n = min(GetSize, Src size). For example, 10 items here and 6 in Src gives 6 items
  // written.
  const uint32_t n = Src ? std::min(GetSize(), Src->GetSize()) : 0;
  FromOther(*this, Src, "NormalizeFrom", n, [&](const Ipp64fc* s, Ipp64fc* d, int k) {
    return ippsNormalize_64fc(s, d, k, C(Offset.Real_, Offset.Imaginary), Factor);
  });
}

void TBfComplexBuffer::Normalize(const TFlRealComplex& Offset, Real Factor) {
  // The temporary shares this container, so NormalizeFrom's Write moves this
  // buffer and the primitive reads the old items.
  Ref<IBfComplexBuffer> temporary = CreateCopy(Ref<IBfComplexBuffer>(this));
  // The temporary is a separate object, so FromOther's same test is false and Write is used, as
  // the comment above relies on.
  NormalizeFrom(temporary, Offset, Factor);
}

void TBfComplexBuffer::ThresholdFrom(const Ref<IBfComplexBuffer>& Src, Real AThreshold, TBfThresholdType AType) {
  // Over S items; a shorter source is read only as far as it goes.
  const uint32_t n = Src ? std::min(GetSize(), Src->GetSize()) : 0;
  FromOther(*this, Src, "ThresholdFrom", n, [&](const Ipp64fc* s, Ipp64fc* d, int k) {
    // Comparison turns AType into the primitive's comparison against AThreshold.
    return ippsThreshold_64fc(s, d, k, AThreshold, Comparison(AType));
  });
}

void TBfComplexBuffer::SqrFrom(const Ref<IBfComplexBuffer>& Src) {
  const uint32_t n = Src ? std::min(GetSize(), Src->GetSize()) : 0;
  FromOther(*this, Src, "SqrFrom", n, [](const Ipp64fc* s, Ipp64fc* d, int k) { return ippsSqr_64fc(s, d, k); });
}

void TBfComplexBuffer::SqrtFrom(const Ref<IBfComplexBuffer>& Src) {
  const uint32_t n = Src ? std::min(GetSize(), Src->GetSize()) : 0;
  FromOther(*this, Src, "SqrtFrom", n, [](const Ipp64fc* s, Ipp64fc* d, int k) { return ippsSqrt_64fc(s, d, k); });
}

void TBfComplexBuffer::Threshold(Real AThreshold, TBfThresholdType AType) {
  // Threshold, Sqr and Sqrt work in place through Modify and return early when the buffer is
  // empty.
  if (GetSize() > 0) ippsThreshold_64fc_I(C(Modify()), Count(GetSize()), AThreshold, Comparison(AType));
}

void TBfComplexBuffer::Sqr() {
  if (GetSize() > 0) ippsSqr_64fc_I(C(Modify()), Count(GetSize()));
}

void TBfComplexBuffer::Sqrt() {
  if (GetSize() > 0) ippsSqrt_64fc_I(C(Modify()), Count(GetSize()));
}

TFlRealComplex TBfComplexBuffer::Dot(const Ref<IBfComplexBuffer>& Src) const {
  IBfComplexBuffer& src = Other(Src, "Dot");
  const uint32_t n = std::min(GetSize(), src.GetSize());
  // Starts at (0, 0), which is what is returned when n = 0 and the primitive is not called.
  Ipp64fc result{0.0, 0.0};
  // Src is the first factor and this buffer the second, over the first n items of each.
  if (n > 0) ippsDotProd_64fc(C(src.Read()), C(Read()), Count(n), &result);
  return TFlRealComplex{result.re, result.im};
}

// ---- correlation

namespace {
// The items of a source of an operation that writes this buffer with Write:
// when the source is this buffer, a copy of its items, since Write may give
// it new storage or the result may overwrite items still to be read.
class TComplexSourceItems {
 public:
  // A copy is taken only when the source is this buffer; otherwise Get reads the source directly.
  TComplexSourceItems(TBfComplexBuffer& ASelf, IBfComplexBuffer& ASource) : FSource(ASource) {
    if (ASource.GetInstance() == static_cast<TObject*>(&ASelf)) {
      const TFlRealComplex* p = ASource.Read();
      FCopy.assign(p, p + ASource.GetSize());
      FCopied = true;
    }
  }
  // Valid after this buffer's Write.
  const Ipp64fc* Get() { return C(FCopied ? FCopy.data() : FSource.Read()); }

 private:
  // The source is held by reference, so it must outlive this object.
  IBfComplexBuffer& FSource;
  // Holds this buffer's items as they were before Write, used only when FCopied is true.
  std::vector<TFlRealComplex> FCopy;
  bool FCopied = false;
};
}  // namespace

// As the real buffer's: a source shorter than this buffer is read only as
// far as it goes, the correlation runs over its n items (the first factor
// conjugated).
void TBfComplexBuffer::AutoCorr(const Ref<IBfComplexBuffer>& Src, TBfAutoCorrType AType) {
  // With 8 items here and 5 in src, n = 5: the correlation reads 5 source items and writes 5
  // result items.
  IBfComplexBuffer& src = Other(Src, "AutoCorr");
  const int n = Count(std::min(GetSize(), src.GetSize()));
  // Built before BfResultOperation, so any copy of this buffer is taken before Write runs.
  TComplexSourceItems items(*this, src);
  BfResultOperation(*this, [&] {
    Ipp64fc* dst = C(Write());
    switch (AType) {
      // actBiased maps to the NormA primitive, actUnbiased to NormB, and any other type to the
      // plain primitive.
      case actBiased: return ippsAutoCorr_NormA_64fc(items.Get(), n, dst, n);
      case actUnbiased: return ippsAutoCorr_NormB_64fc(items.Get(), n, dst, n);
      default: return ippsAutoCorr_64fc(items.Get(), n, dst, n);
    }
  });
}

void TBfComplexBuffer::CrossCorr(const Ref<IBfComplexBuffer>& Src1, const Ref<IBfComplexBuffer>& Src2,
                                 int32_t LoLag) {
  // Both sources are read at their full lengths. The result fills GetSize items, starting at lag
  // LoLag.
  IBfComplexBuffer& src1 = Other(Src1, "CrossCorr");
  IBfComplexBuffer& src2 = Other(Src2, "CrossCorr");
  // Both item sets are taken before Write. When both sources are this buffer, two copies are made.
  TComplexSourceItems items1(*this, src1), items2(*this, src2);
  BfResultOperation(*this, [&] {
    Ipp64fc* dst = C(Write());
    // The destination length is this buffer's own size; it is not limited by the lengths of the
    // sources.
    return ippsCrossCorr_64fc(items1.Get(), Count(src1.GetSize()), items2.Get(), Count(src2.GetSize()), dst,
                              Count(GetSize()), LoLag);
  });
}
