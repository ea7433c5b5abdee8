// Trains the radial-basis-function network of the installed facerec package
// on three labelled vectors and predicts the category of a fourth, near the
// second. Prints the verdict; exits with 1 when the category is not the
// expected one (or anything fails).
#include <cstdio>
#include <exception>
#include <memory>

#include "buffers/BfSimpleDataBuffer.h"
#include "classifiers/NrRadialBasisFunctionNetwork.h"
#include "primitives/IppDispatch.h"

namespace {

Ref<IBfRealBuffer> Vector(Real A0, Real A1, Real A2, Real A3) {
  const Ref<IBfRealBuffer> v = TBfRealBuffer::CreateSize(4);
  Real* items = v->Write();
  items[0] = A0;
  items[1] = A1;
  items[2] = A2;
  items[3] = A3;
  return v;
}

int Run() {
  std::unique_ptr<TNrRadialBasisFunctionNetwork> network(CreateComponent<TNrRadialBasisFunctionNetwork>(nullptr));
  network->SetMaxInfluenceField(1);
  network->Train(Vector(0, 0, 0, 0), 1);
  network->Train(Vector(1, 1, 0, 0), 2);
  network->Train(Vector(0, 0, 1, 1), 3);

  int found = 0;
  Real category = 0, distance = 0;
  network->SetOnResult([&](TObject*, const Ref<IBfRealBuffer>&, TNrRadialBasisFunctionResult* AResult) {
    found = AResult->Count();
    if (found > 0) {
      category = AResult->Items(0)->GetNeuron()->GetCategory();
      distance = AResult->Items(0)->GetDistance();
    }
  });
  network->Predict(Vector(0.9, 1, 0.1, 0));

  std::printf("neurons: %d, covering: %d, category: %g, distance: %g\n", network->GetNeurons()->Count(), found,
              category, distance);
  if (network->GetNeurons()->Count() != 3 || found != 1 || category != 2) {
    std::fprintf(stderr, "facerec-consumer: expected category 2 from one of 3 neurons\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  PrimitivesStartup();
  int status = 1;
  try {
    status = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "facerec-consumer: %s\n", e.what());
  }
  PrimitivesShutdown();
  return status;
}
