// CreateEx of every buffer kind, through the one shared factory: a buffer
// attached to the other's container (nothing copied, no block taken), and a
// clear error naming the kind, with nothing made, when there is no buffer to
// share.
#include <gtest/gtest.h>

#include <string>

#include "buffers/BfBlockBuffer.h"
#include "buffers/BfComplexBuffer.h"
#include "buffers/BfIntegerBuffer.h"
#include "buffers/BfMatrixBuffer.h"
#include "buffers/BfSimpleDataBuffer.h"
#include "buffers/tests/BfBufferTestSupport.h"

namespace {

// One row per kind: its class, its name in the error, and a buffer of it
// with a few items.
template <class T>
struct Kind;

template <>
struct Kind<TBfGenericBuffer> {
  static constexpr const char* Name = "TBfGenericBuffer";
  static Ref<TBfGenericBuffer> Make() { return TBfGenericBuffer::Create(TBfSmartBuffer::Create(), 12); }
};
template <>
struct Kind<TBfMemoryBuffer> {
  static constexpr const char* Name = "TBfMemoryBuffer";
  static Ref<TBfMemoryBuffer> Make() { return TBfMemoryBuffer::CreateSize(12); }
};
template <>
struct Kind<TBfLinearMemoryBuffer> {
  static constexpr const char* Name = "TBfLinearMemoryBuffer";
  static Ref<TBfLinearMemoryBuffer> Make() { return TBfLinearMemoryBuffer::CreateSize(12); }
};
template <>
struct Kind<TBfRealBuffer> {
  static constexpr const char* Name = "TBfRealBuffer";
  static Ref<TBfRealBuffer> Make() { return TBfRealBuffer::CreateValue(1.5, 3); }
};
template <>
struct Kind<TBfIntegerBuffer> {
  static constexpr const char* Name = "TBfIntegerBuffer";
  static Ref<TBfIntegerBuffer> Make() { return TBfIntegerBuffer::CreateValue(-7, 3); }
};
template <>
struct Kind<TBfComplexBuffer> {
  static constexpr const char* Name = "TBfComplexBuffer";
  static Ref<TBfComplexBuffer> Make() { return TBfComplexBuffer::CreateValue({1, -1}, 3); }
};
template <>
struct Kind<TBfRealMatrixBuffer> {
  static constexpr const char* Name = "TBfRealMatrixBuffer";
  static Ref<TBfRealMatrixBuffer> Make() { return TBfRealMatrixBuffer::CreateValue(2.5, 2, 3); }
};
template <>
struct Kind<TBfBlockBuffer> {
  static constexpr const char* Name = "TBfBlockBuffer";
  static Ref<TBfBlockBuffer> Make() { return TBfBlockBuffer::CreateData("abcdefghijkl", 12); }
};

template <class T>
class CreateExTest : public BufferKindTest {};

using EveryKind = ::testing::Types<TBfGenericBuffer, TBfMemoryBuffer, TBfLinearMemoryBuffer, TBfRealBuffer,
                                   TBfIntegerBuffer, TBfComplexBuffer, TBfRealMatrixBuffer, TBfBlockBuffer>;

// Gives each typed instance of the suite the kind's Name as its label, so a failure names the
// buffer class; the index argument is not used.
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return Kind<T>::Name;
  }
};

TYPED_TEST_SUITE(CreateExTest, EveryKind, KindNames);

// If CreateEx left an object behind when it threw, the live-instance count at the end would be
// higher than the value recorded here.
TYPED_TEST(CreateExTest, NoBufferToShareIsAClearErrorAndMakesNothing) {
  const int64_t live = TInterfacedObject::LiveInstances();
  // Mark is taken after the live count, and Since below reads the store counts from here on. A
  // failed CreateEx must show no container made and no block taken.
  this->Mark();
  try {
    (void)TypeParam::CreateEx(nullptr);
    // Reached only if CreateEx returned instead of throwing. An exception of another type escapes
    // the catch and fails the test too.
    FAIL() << "CreateEx(nullptr) made a buffer";
  } catch (const EIntfCastError& e) {
    // The message starts with the kind's name, so for TBfRealBuffer it must read
    // "TBfRealBuffer.CreateEx: no buffer to share (nil)".
    EXPECT_EQ(e.Message(), std::string(Kind<TypeParam>::Name) + ".CreateEx: no buffer to share (nil)");
  }
  EXPECT_EQ(TInterfacedObject::LiveInstances(), live);
  const TBfStoreCounts d = this->Since();
  EXPECT_EQ(d.ContainersCreated, 0);
  EXPECT_EQ(d.BlocksTaken, 0);
}

TYPED_TEST(CreateExTest, SharesTheOthersContainerWithoutCopying) {
  // a is made before Mark, so its own container and block do not count in the deltas checked
  // below.
  Ref<TypeParam> a = Kind<TypeParam>::Make();
  this->Mark();
  Ref<TypeParam> b = TypeParam::CreateEx(a.Get());
  ASSERT_TRUE(b);
  EXPECT_NE(b.Get(), a.Get());
  EXPECT_EQ(b->GetDataContainer(), a->GetDataContainer());
  // Both a and b are now on the container, so each of these counts goes from 1 to 2.
  EXPECT_EQ(a->GetDataContainer()->GetCountTransports(), 2);
  EXPECT_EQ(a->GetDataContainer()->GetCountOwners(), 2);
  EXPECT_EQ(b->GetByteSize(), a->GetByteSize());
  EXPECT_EQ(b->GetSize(), a->GetSize());
  EXPECT_EQ(b->ByteRead(), a->ByteRead());
  // b owns its data even though it shares the container rather than holding a copy.
  EXPECT_TRUE(b->OwnsData());
  const TBfStoreCounts d = this->Since();
  EXPECT_EQ(d.ContainersCreated, 0);
  EXPECT_EQ(d.BlocksTaken, 0);
  EXPECT_EQ(d.BytesCopied, 0);
  // The copy of a copy is the same kind, on the same container again.
  Ref<TypeParam> c = TypeParam::CreateEx(b.Get());
  // c joins the same container, bringing the transport count to 3, one each for a, b and c.
  EXPECT_EQ(c->GetDataContainer(), a->GetDataContainer());
  EXPECT_EQ(a->GetDataContainer()->GetCountTransports(), 3);
}

}  // namespace
