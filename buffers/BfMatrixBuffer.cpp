// The row-major matrix of Reals and the list of real buffers.
#include "buffers/BfMatrixBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "buffers/BfResultGuard.h"
#include "primitives/Ipps.h"

namespace {

// Narrows a count to the int that the Ipps routines take. It does no range check of its own, so
// each caller passes a count already bounded by a buffer's or the matrix's size.
int Count(uint64_t ASize) { return static_cast<int>(ASize); }

// Clamps a negative size to 0, so NonNegative(-3) gives 0 and NonNegative(7) gives 7. Resize and
// CreateUniversal use it so that a negative count or size means an empty shape.
uint32_t NonNegative(int32_t A) { return A < 0 ? 0u : static_cast<uint32_t>(A); }

// The index is shown as its unsigned 32-bit value, so a row of -1 prints as 4294967295. Being
// [[noreturn]], these helpers can end a bare if, as in GetItemValue after a null entry.
[[noreturn]] void RaiseRow(int32_t ARow) {
  throw ERangeError(Format("Row out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(ARow))));
}
[[noreturn]] void RaiseColumn(int32_t ACol) {
  throw ERangeError(Format("Column out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(ACol))));
}
[[noreturn]] void RaiseIndex(int32_t AIndex) {
  throw ERangeError(Format("Index out of range = %u", static_cast<unsigned>(static_cast<uint32_t>(AIndex))));
}

// Turns a null array reference into an Exception that names the class and the operation, such as
// "TBfRealMatrixBuffer.Add: no buffer array given". Assign, CreateCopy and the row operations then
// work on a plain reference.
IBfRealBufferArray& OtherArray(const Ref<IBfRealBufferArray>& A, const char* AClass, const char* AOperation) {
  if (!A) throw Exception(std::string(AClass) + "." + AOperation + ": no buffer array given");
  return *A;
}

// The zero-divisor rule of the real buffer's Divide, on n positions.
void DivideRule(const Real* ADivisor, Real* AQuotient, int n) {
  // Runs only after ippsDiv_64f_I has reported a division by zero, so q is the value that Ipps
  // left in the slot. A slot with a nonzero divisor keeps its quotient. With a zero divisor, a
  // positive q becomes 1.0e15, a NaN q becomes 0, and any other q (negative or zero) becomes
  // -1.0e14.
  for (int i = 0; i < n; ++i) {
    const Real d = ADivisor[i], q = AQuotient[i];
    // The NaN divisor is tested first, so it gives 0 whatever q holds.
    if (std::isnan(d)) {
      AQuotient[i] = 0.0;
    } else if (d != 0) {
      // the quotient stays
    } else if (q > 0) {
      AQuotient[i] = 1.0e15;
    } else if (std::isnan(q)) {
      AQuotient[i] = 0.0;
    } else {
      AQuotient[i] = -1.0e14;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TBfRealMatrixBuffer

TBfRealMatrixBuffer::TBfRealMatrixBuffer(TBfSmartMemoryBuffer* ADataContainer, uint32_t ARows, uint32_t ACols)
    // The shape was checked against the store's limit before the container
    // was made, so the byte count fits.
    : TBfMemoryBuffer(ADataContainer, uint32_t(uint64_t(ARows) * ACols * sizeof(Real))),
      FCols(int32_t(ACols)),
      FRows(int32_t(ARows)) {}

// Takes AOther's container through the base and records the caller's shape as given.
TBfRealMatrixBuffer::TBfRealMatrixBuffer(TBfMemoryBuffer* AOther, int32_t ARows, int32_t ACols)
    : TBfMemoryBuffer(AOther), FCols(ACols), FRows(ARows) {}

// Delegates to the sharing constructor with AOther's own row and column counts.
TBfRealMatrixBuffer::TBfRealMatrixBuffer(TBfRealMatrixBuffer* AOther)
    : TBfRealMatrixBuffer(AOther, AOther->FRows, AOther->FCols) {}

namespace {
// Rows x cols x 8 bytes, with the store's limit (EOutOfMemory above 2^30
// bytes, computed without overflow).
uint32_t MatrixBytes(uint32_t ARows, uint32_t ACols) {
  // The product is taken in 64 bits, so 70000 x 70000 (4.9e9 items) does not wrap in 32 bits
  // before it is compared with BfMaxBlockSize.
  const uint64_t items = uint64_t(ARows) * ACols;
  if (items > BfMaxBlockSize) throw EOutOfMemory();
  return BfCheckedByteCount(uint32_t(items), sizeof(Real));
}
}  // namespace

// An empty 0 x 0 matrix, made through CreateSize with the same checks.
Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::Create() { return CreateSize(0, 0); }

Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateSize(uint32_t ARows, uint32_t ACols) {
  // FRows and FCols are int32_t, so a larger count is refused here, before MatrixBytes and before
  // any int32_t cast.
  if (ARows > uint32_t(INT32_MAX) || ACols > uint32_t(INT32_MAX)) throw EOutOfMemory();
  const uint32_t bytes = MatrixBytes(ARows, ACols);
  return Construct(new TBfRealMatrixBuffer(TBfSmartMemoryBuffer::Create(bytes, false), ARows, ACols));
}

// The same shape checks run before AData is handed to the container.
Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateData(const Real* AData, uint32_t ARows, uint32_t ACols) {
  if (ARows > uint32_t(INT32_MAX) || ACols > uint32_t(INT32_MAX)) throw EOutOfMemory();
  const uint32_t bytes = MatrixBytes(ARows, ACols);
  return Construct(new TBfRealMatrixBuffer(TBfSmartMemoryBuffer::CreateData(AData, bytes, false), ARows, ACols));
}

// SetValue returns at once on an empty matrix, so a value matrix with 0 rows or 0 columns is still
// valid.
Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateValue(Real AValue, uint32_t ARows, uint32_t ACols) {
  Ref<TBfRealMatrixBuffer> r = CreateSize(ARows, ACols);
  r->SetValue(AValue);
  return r;
}

// MakeCopy goes through here, so a matrix's copy is made by CreateSharing.
Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateEx(TBfRealMatrixBuffer* AOther) {
  return CreateSharing(AOther, "TBfRealMatrixBuffer");
}

// The interface must be backed by a TBfMemoryBuffer, or EIntfCastError is raised. The shape is
// read from AOther's GetRows and GetCols.
Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateCopy(const Ref<IBfRealMatrixBuffer>& AOther) {
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfRealMatrixBuffer(o, AOther->GetRows(), AOther->GetCols()));
}

Ref<TBfRealMatrixBuffer> TBfRealMatrixBuffer::CreateUniversal(const Ref<IBfData>& AOther) {
  // A matrix is also an IBfRealBufferArray, so it must be tested first to get sharing instead of a
  // row-by-row copy.
  if (Ref<IBfRealMatrixBuffer> m = Supports<IBfRealMatrixBuffer>(AOther)) return CreateCopy(m);
  if (Ref<IBfRealBufferArray> a = Supports<IBfRealBufferArray>(AOther)) {
    // Example: a list holding buffers of 3 and 5 items and a null entry gives 3 rows x 5 columns.
    // Row 0 gets 3 copied items and 2 zeros, row 1 gets 5 copied items, and row 2 (null) is all
    // zeros.
    Ref<TBfRealMatrixBuffer> r = CreateSize(NonNegative(a->GetCount()), NonNegative(a->GetMaxSize()));
    const int32_t rows = r->FRows, cols = r->FCols;
    // An empty shape has no items to fill, so Write and the row loop are skipped.
    if (rows == 0 || cols == 0) return r;
    // Write rather than Modify, because every item of every row is overwritten below, either by
    // the copy or by the zero fill.
    Real* dst = r->Write();
    for (int32_t row = 0; row < rows; ++row) {
      Ref<IBfRealBuffer> b = a->GetItem(row);
      Real* line = dst + int64_t(row) * cols;
      // A buffer longer than a row is cut at cols items.
      const uint32_t n = b ? std::min<uint32_t>(b->GetSize(), uint32_t(cols)) : 0;
      if (n > 0) ippsCopy_64f(b->Read(), line, Count(n));
      if (n < uint32_t(cols)) ippsZero_64f(line + n, Count(uint32_t(cols) - n));
    }
    return r;
  }
  // Any other data buffer becomes one row. Integer division drops trailing bytes, so 20 bytes give
  // 1 x 2.
  if (!Supports<IBfDataBuffer>(AOther)) throw EIntfCastError();
  auto* o = dynamic_cast<TBfMemoryBuffer*>(GenericInstance(AOther.Get()));
  if (o == nullptr) throw EIntfCastError();
  return Construct(new TBfRealMatrixBuffer(o, 1, int32_t(o->GetByteSize() / sizeof(Real))));
}

Ref<IBfData> TBfRealMatrixBuffer::MakeCopy() { return CreateEx(this); }

// A buffer that is not a matrix is never equal, even with the same bytes. For two matrices the
// byte comparison is the base's.
bool TBfRealMatrixBuffer::IsEqual(const Ref<IBfDataBuffer>& AOther) const {
  if (!AOther || dynamic_cast<TBfRealMatrixBuffer*>(AOther->GetInstance()) == nullptr) return false;
  return TBfMemoryBuffer::IsEqual(AOther);
}

// ASize counts Reals, not bytes. Resize passes its item count here.
TBfSmartMemoryBuffer* TBfRealMatrixBuffer::CreateDataContainer(uint32_t ASize) {
  return TBfSmartMemoryBuffer::Create(BfCheckedByteCount(ASize, sizeof(Real)), false);
}

// The base Assign runs first, so in the else branch GetSize already reflects the attached
// container. For example, a 24-byte buffer gives 1 row x 3 columns.
void TBfRealMatrixBuffer::Assign(const Ref<IBfDataBuffer>& AOtherBuffer) {
  TBfMemoryBuffer::Assign(AOtherBuffer);
  if (auto* m = dynamic_cast<TBfRealMatrixBuffer*>(AOtherBuffer->GetInstance())) {
    FRows = m->FRows;
    FCols = m->FCols;
  } else {
    FRows = 1;
    FCols = int32_t(GetSize());
  }
}

void TBfRealMatrixBuffer::Assign(const Ref<IBfRealBufferArray>& Other) {
  IBfRealBufferArray& other = OtherArray(Other, "TBfRealMatrixBuffer", "Assign");
  // Assigning the matrix to itself returns at once, before anything else happens.
  if (other.GetInstance() == static_cast<TObject*>(this)) return;
  // A snapshot first: Other may share this matrix's container.
  const int32_t count = other.GetCount();
  std::vector<Ref<IBfRealBuffer>> rows;
  for (int32_t r = 0; r < count; ++r) rows.push_back(other.GetItem(r));
  // Resize runs with PreserveData false, and each row is then filled from the snapshot through
  // SetRow.
  Resize(count, other.GetMaxSize(), false);
  for (int32_t r = 0; r < count && r < FRows; ++r) SetRow(r, rows[size_t(r)]);
}

// This matrix seen as an array of its rows.
Ref<IBfRealBufferArray> TBfRealMatrixBuffer::GetMatArrayIntf() { return Ref<IBfRealBufferArray>(this); }

// Used by callers that overwrite every item, such as SetValue, Zero and CreateUniversal. The
// in-place arithmetic uses Modify.
Real* TBfRealMatrixBuffer::Write() {
  Unique(false);
  return reinterpret_cast<Real*>(FDataPtr);
}

Real* TBfRealMatrixBuffer::Modify() {
  Unique(true);
  return reinterpret_cast<Real*>(FDataPtr);
}

// The cast makes a negative row fail the same single comparison: -1 becomes 4294967295, which is
// at least FRows.
void TBfRealMatrixBuffer::CheckRow(int32_t ARow) const {
  if (static_cast<uint32_t>(ARow) >= static_cast<uint32_t>(FRows)) RaiseRow(ARow);
}

// The column is tested before the row, so (-1, -1) raises the column error. The flat index is
// row*cols+col in 64 bits, so row 2, column 1 in 3 columns is item 7.
Real TBfRealMatrixBuffer::GetElement(int32_t ARow, int32_t ACol) const {
  if (static_cast<uint32_t>(ACol) >= static_cast<uint32_t>(FCols)) RaiseColumn(ACol);
  CheckRow(ARow);
  return Read()[int64_t(ARow) * FCols + ACol];
}

// Unique(true) runs before the range checks.
void TBfRealMatrixBuffer::SetElement(int32_t ARow, int32_t ACol, Real Value) {
  Unique(true);
  if (static_cast<uint32_t>(ACol) >= static_cast<uint32_t>(FCols)) RaiseColumn(ACol);
  CheckRow(ARow);
  reinterpret_cast<Real*>(FDataPtr)[int64_t(ARow) * FCols + ACol] = Value;
}

// GetItem comes here, so RowOperation and Assign see each row as a separate buffer that keeps its
// values while the matrix is written.
Ref<IBfRealBuffer> TBfRealMatrixBuffer::GetRow(int32_t Index) const {
  CheckRow(Index);
  return TBfRealBuffer::CreateData(Read() + int64_t(Index) * FCols, uint32_t(FCols));
}

// A null Value raises. When n is 0 (an empty Value or 0 columns), the method returns before
// Modify, so the container is not touched.
void TBfRealMatrixBuffer::SetRow(int32_t Index, const Ref<IBfRealBuffer>& Value) {
  if (!Value) throw Exception("TBfRealMatrixBuffer.SetRow: no buffer given");
  CheckRow(Index);
  const uint32_t n = std::min<uint32_t>(uint32_t(FCols), Value->GetSize());
  if (n == 0) return;
  Real* row = Modify() + int64_t(Index) * FCols;
  ippsCopy_64f(Value->Read(), row, Count(n));
}

template <class F>
void TBfRealMatrixBuffer::RowOperation(const Ref<IBfRealBufferArray>& Other, const char* AOperation, F AApply) {
  IBfRealBufferArray& other = OtherArray(Other, "TBfRealMatrixBuffer", AOperation);
  const int32_t rows = std::min(FRows, other.GetCount());
  // An empty Other, an empty matrix or a negative count does nothing, and Modify is never called.
  if (rows <= 0 || GetSize() == 0) return;
  // The other rows first: Other may be this very matrix, whose rows are
  // copies, so they keep their values while this one is written.
  std::vector<Ref<IBfRealBuffer>> buffers;
  for (int32_t r = 0; r < rows; ++r) buffers.push_back(other.GetItem(r));
  // Modify is taken only after every row of Other has been fetched.
  Real* base = Modify();
  const uint64_t total = GetSize();
  for (int32_t r = 0; r < rows; ++r) {
    const Ref<IBfRealBuffer>& b = buffers[size_t(r)];
    // A null entry leaves its row unchanged.
    if (!b) continue;
    const uint64_t start = uint64_t(r) * uint64_t(FCols);
    if (start >= total) break;
    // A buffer longer than a row reaches into the following rows, but never
    // past the end of the matrix.
    const uint64_t n = std::min<uint64_t>(total - start, b->GetSize());
    if (n > 0) AApply(b->Read(), base + start, Count(n));
  }
}

void TBfRealMatrixBuffer::Add(const Ref<IBfRealBufferArray>& Other) {
  RowOperation(Other, "Add", [](const Real* s, Real* d, int n) { ippsAdd_64f_I(s, d, n); });
}
void TBfRealMatrixBuffer::Subtract(const Ref<IBfRealBufferArray>& Other) {
  RowOperation(Other, "Subtract", [](const Real* s, Real* d, int n) { ippsSub_64f_I(s, d, n); });
}
void TBfRealMatrixBuffer::Multiply(const Ref<IBfRealBufferArray>& Other) {
  RowOperation(Other, "Multiply", [](const Real* s, Real* d, int n) { ippsMul_64f_I(s, d, n); });
}
void TBfRealMatrixBuffer::Divide(const Ref<IBfRealBufferArray>& Other) {
  // ippsDiv_64f_I divides the destination by the source in place. Only the divide-by-zero status
  // triggers DivideRule; any other status is not looked at.
  RowOperation(Other, "Divide", [](const Real* s, Real* d, int n) {
    if (ippsDiv_64f_I(s, d, n) == ippStsDivByZero) DivideRule(s, d, n);
  });
}

// Write is enough because every item is overwritten. The Ipps status is passed to
// BfResultOperation.
void TBfRealMatrixBuffer::SetValue(Real AValue) {
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] { return ippsSet_64f(AValue, Write(), Count(GetSize())); });
}
void TBfRealMatrixBuffer::AddValue(Real AValue) {
  // Adding 0 is skipped, so Modify is not called for a no-op.
  if (AValue != 0 && GetSize() > 0) ippsAddC_64f_I(AValue, Modify(), Count(GetSize()));
}
void TBfRealMatrixBuffer::SubtractValue(Real AValue) {
  if (AValue != 0 && GetSize() > 0) ippsSubC_64f_I(AValue, Modify(), Count(GetSize()));
}
void TBfRealMatrixBuffer::MultiplyValue(Real AValue) {
  // Multiplying by 1 is skipped, for the same reason.
  if (AValue != 1 && GetSize() > 0) ippsMulC_64f_I(AValue, Modify(), Count(GetSize()));
}
void TBfRealMatrixBuffer::DivideValue(Real AValue) {
  // A divisor of 0 or 1 leaves the matrix unchanged; DivideRule is used only by the array Divide.
  if (AValue != 0 && AValue != 1 && GetSize() > 0) ippsDivC_64f_I(AValue, Modify(), Count(GetSize()));
}
void TBfRealMatrixBuffer::Zero() {
  if (GetSize() == 0) return;
  BfResultOperation(*this, [&] { return ippsZero_64f(Write(), Count(GetSize())); });
}

// Example: 4 x 4 to 2 x 3 with PreserveData takes step 3 and keeps flat items 0..5, so the new row
// 1 is old items 3, 4 and 5. The same call without PreserveData skips steps 3 and 4 and gets a new
// container even though it shrinks.
void TBfRealMatrixBuffer::Resize(int32_t ARows, int32_t ACols, bool PreserveData) {
  const uint32_t rows = NonNegative(ARows), cols = NonNegative(ACols);
  // 1. An empty shape: the matrix stays on its container.
  if (rows == 0 || cols == 0) {
    // The counts are still stored, so Resize(5, 0) leaves GetCount at 5 with no items.
    FCharSize = 0;
    FCols = int32_t(cols);
    FRows = int32_t(rows);
    UpdateDataPtr();
    return;
  }
  // 2. The same shape: nothing.
  if (int32_t(cols) == FCols && int32_t(rows) == FRows) return;
  // The new size is checked before anything changes.
  const uint32_t bytes = MatrixBytes(rows, cols);
  const uint32_t count = GetSize();
  const uint32_t items = bytes / sizeof(Real);
  // 3. Shrinking with the data kept: only this matrix's view changes.
  if (PreserveData && count > items) {
    FCols = int32_t(cols);
    FRows = int32_t(rows);
    FCharSize = bytes;
    UpdateDataPtr();
    return;
  }
  // 4. Growing in place inside a single owner's block.
  if (PreserveData && MemoryBuffer()->SingleOwner() && MemoryBuffer()->AllocatedSize() >= bytes) {
    FCols = int32_t(cols);
    FRows = int32_t(rows);
    FCharSize = bytes;
    UpdateDataPtr();
    return;
  }
  // 5. A new container, the old block copied into it with PreserveData.
  TBfSmartMemoryBuffer* old = MemoryBuffer();
  // The new container is referenced before it is attached, and the old one is released only after
  // CopyFrom, so the old block stays held while it is copied.
  TBfSmartMemoryBuffer* created = CreateDataContainer(items);
  created->AddReff(FOwnsData);
  SetMemoryBuffer(created);
  if (PreserveData) created->CopyFrom(old);
  old->RemoveReff(FOwnsData);
  FCols = int32_t(cols);
  FRows = int32_t(rows);
  FCharSize = bytes;
  UpdateDataPtr();
  BfNoteResizeContainer();
}

void* TBfRealMatrixBuffer::FindInterface(const TGUID& AIID) noexcept {
  // The matrix answers for IBfRealMatrixBuffer and IBfRealBufferArray before deferring to the
  // base.
  if (void* p = InterfaceOf<IBfRealMatrixBuffer, IBfRealBufferArray>(this, AIID)) return p;
  return TBfMemoryBuffer::FindInterface(AIID);
}

// ---------------------------------------------------------------------------
// TBfRealBufferList

Ref<TBfRealBufferList> TBfRealBufferList::Create() {
  Ref<TBfRealBufferList> r(new TBfRealBufferList());
  // AfterConstruction runs once the object is held by a Ref, before it is returned.
  r->AfterConstruction();
  return r;
}

Ref<TBfRealBufferList> TBfRealBufferList::CreateCopy(const Ref<IBfRealBufferArray>& AOther) {
  IBfRealBufferArray& other = OtherArray(AOther, "TBfRealBufferList", "CreateCopy");
  Ref<TBfRealBufferList> r = Create();
  const int32_t count = other.GetCount();
  // Each entry of AOther is passed through TBfRealBuffer::CreateCopy, in order.
  for (int32_t i = 0; i < count; ++i) r->FList.push_back(TBfRealBuffer::CreateCopy(other.GetItem(i)));
  return r;
}

Ref<TBfRealBufferList> TBfRealBufferList::CreateData(std::initializer_list<Ref<IBfRealBuffer>> AData) {
  return CreateData(std::vector<Ref<IBfRealBuffer>>(AData));
}

Ref<TBfRealBufferList> TBfRealBufferList::CreateData(const std::vector<Ref<IBfRealBuffer>>& AData) {
  Ref<TBfRealBufferList> r = Create();
  for (const Ref<IBfRealBuffer>& b : AData) r->FList.push_back(TBfRealBuffer::CreateCopy(b));
  return r;
}

// The list copies itself through CreateCopy.
Ref<IBfData> TBfRealBufferList::MakeCopy() { return CreateCopy(Ref<IBfRealBufferArray>(this)); }

// The vector is copied under FLock, so the callers walk the snapshot with the lock released. The
// buffers' own methods therefore run unlocked, and entries appended during the walk are not
// visited.
std::vector<Ref<IBfRealBuffer>> TBfRealBufferList::Entries() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FList;
}

// Other's items are gathered before this list's lock is taken, so two list locks are never held at
// once. The swap then replaces all entries in one step.
void TBfRealBufferList::Assign(const Ref<IBfRealBufferArray>& Other) {
  IBfRealBufferArray& other = OtherArray(Other, "TBfRealBufferList", "Assign");
  if (other.GetInstance() == static_cast<TObject*>(this)) return;
  std::vector<Ref<IBfRealBuffer>> taken;
  const int32_t count = other.GetCount();
  for (int32_t i = 0; i < count; ++i) taken.push_back(other.GetItem(i));
  std::lock_guard<std::mutex> hold(FLock);
  FList.swap(taken);
}

// Null entries are skipped, so a list of only nulls gives 0.
int32_t TBfRealBufferList::GetMaxSize() const {
  uint32_t best = 0;
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) best = std::max(best, b->GetSize());
  return int32_t(best);
}

int32_t TBfRealBufferList::GetCount() const {
  std::lock_guard<std::mutex> hold(FLock);
  return int32_t(FList.size());
}

// A null entry gives 0, while an index outside the list still raises through GetItem.
int32_t TBfRealBufferList::GetBufferSize(int32_t Index) const {
  Ref<IBfRealBuffer> b = GetItem(Index);
  return b ? int32_t(b->GetSize()) : 0;
}

Ref<IBfRealBuffer> TBfRealBufferList::GetItem(int32_t Index) const {
  std::lock_guard<std::mutex> hold(FLock);
  if (static_cast<uint32_t>(Index) >= FList.size()) RaiseIndex(Index);
  return FList[static_cast<uint32_t>(Index)];
}

void TBfRealBufferList::SetItem(int32_t Index, const Ref<IBfRealBuffer>& Value) {
  std::lock_guard<std::mutex> hold(FLock);
  if (static_cast<uint32_t>(Index) >= FList.size()) RaiseIndex(Index);
  FList[static_cast<uint32_t>(Index)] = Value;
}

Real TBfRealBufferList::GetItemValue(int32_t Index, int32_t ItemIndex) const {
  Ref<IBfRealBuffer> b = GetItem(Index);
  // A null entry raises the index error with ItemIndex, so GetItemValue(2, 7) on a null entry 2
  // reports 7.
  if (!b) RaiseIndex(ItemIndex);
  return b->GetItem(ItemIndex);
}

void TBfRealBufferList::SetItemValue(int32_t Index, int32_t ItemIndex, Real Value) {
  Ref<IBfRealBuffer> b = GetItem(Index);
  if (!b) RaiseIndex(ItemIndex);
  b->SetItem(ItemIndex, Value);
}

template <class F>
void TBfRealBufferList::WithOther(const Ref<IBfRealBufferArray>& Other, const char* AOperation, F AApply) {
  // The snapshot fixes this list's side. A negative count from Other clamps to 0, and a pair with
  // a null on either side is skipped.
  IBfRealBufferArray& other = OtherArray(Other, "TBfRealBufferList", AOperation);
  const std::vector<Ref<IBfRealBuffer>> own = Entries();
  const size_t n = std::min(own.size(), size_t(std::max(other.GetCount(), 0)));
  for (size_t i = 0; i < n; ++i) {
    Ref<IBfRealBuffer> right = other.GetItem(int32_t(i));
    if (own[i] && right) AApply(*own[i], right);
  }
}

void TBfRealBufferList::Add(const Ref<IBfRealBufferArray>& Other) {
  WithOther(Other, "Add", [](IBfRealBuffer& b, const Ref<IBfRealBuffer>& r) { b.Add(r); });
}
void TBfRealBufferList::Subtract(const Ref<IBfRealBufferArray>& Other) {
  WithOther(Other, "Subtract", [](IBfRealBuffer& b, const Ref<IBfRealBuffer>& r) { b.Subtract(r); });
}
void TBfRealBufferList::Multiply(const Ref<IBfRealBufferArray>& Other) {
  WithOther(Other, "Multiply", [](IBfRealBuffer& b, const Ref<IBfRealBuffer>& r) { b.Multiply(r); });
}
void TBfRealBufferList::Divide(const Ref<IBfRealBufferArray>& Other) {
  WithOther(Other, "Divide", [](IBfRealBuffer& b, const Ref<IBfRealBuffer>& r) { b.Divide(r); });
}

void TBfRealBufferList::SetValue(Real AValue) {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->SetValue(AValue);
}
void TBfRealBufferList::AddValue(Real AValue) {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->AddValue(AValue);
}
void TBfRealBufferList::SubtractValue(Real AValue) {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->SubtractValue(AValue);
}
void TBfRealBufferList::MultiplyValue(Real AValue) {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->MultiplyValue(AValue);
}
void TBfRealBufferList::DivideValue(Real AValue) {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->DivideValue(AValue);
}
void TBfRealBufferList::Zero() {
  for (const Ref<IBfRealBuffer>& b : Entries())
    if (b) b->Zero();
}

// Example: 5 entries and Resize(3, 10, true) drops the last 2 and resizes the other 3 to 10.
// Resize(7, 10, true) resizes all 5 and appends 2 new buffers of 10 items. Null entries stay null.
// FLock is held only while the vector changes; buffer resizing and creation run unlocked.
void TBfRealBufferList::Resize(int32_t ACount, int32_t ASize, bool PreserveData) {
  const size_t count = NonNegative(ACount);
  const uint32_t size = NonNegative(ASize);
  std::vector<Ref<IBfRealBuffer>> kept;
  {
    std::lock_guard<std::mutex> hold(FLock);
    if (FList.size() > count) FList.resize(count);
    kept = FList;
  }
  for (const Ref<IBfRealBuffer>& b : kept)
    if (b) b->Resize(size, PreserveData);
  std::vector<Ref<IBfRealBuffer>> added;
  for (size_t i = kept.size(); i < count; ++i) added.push_back(TBfRealBuffer::CreateSize(size));
  std::lock_guard<std::mutex> hold(FLock);
  for (Ref<IBfRealBuffer>& b : added) FList.push_back(std::move(b));
}

void TBfRealBufferList::Append(const Ref<IBfRealBuffer>& AValue) {
  std::lock_guard<std::mutex> hold(FLock);
  FList.push_back(AValue);
}

void* TBfRealBufferList::FindInterface(const TGUID& AIID) noexcept {
  // The list answers for its three array interfaces before deferring to TInterfacedObject.
  if (void* p = InterfaceOf<IBfRealBufferDynamicArray, IBfRealBufferArray, IBfData>(this, AIID)) return p;
  return TInterfacedObject::FindInterface(AIID);
}
