// A radial-basis-function network of the installed facerec package: three
// labelled vectors learnt, a fourth recognised.
#include <cstdio>

#include "buffers/BfSimpleDataBuffer.h"
#include "classifiers/NrRadialBasisFunctionNetwork.h"
#include "primitives/IppDispatch.h"

Ref<IBfRealBuffer> Vector(Real A0, Real A1, Real A2) {
  const Ref<IBfRealBuffer> v = TBfRealBuffer::CreateSize(3);
  v->SetItem(0, A0);
  v->SetItem(1, A1);
  v->SetItem(2, A2);
  return v;
}

int main() {
  PrimitivesStartup();
  auto* network = CreateComponent<TNrRadialBasisFunctionNetwork>(nullptr);
  network->SetMaxInfluenceField(1);
  network->Train(Vector(0, 0, 0), 1);  // vector, category
  network->Train(Vector(1, 1, 0), 2);
  network->Train(Vector(0, 0, 1), 3);

  Real category = 0, distance = 0;  // stay 0 when no neuron covers the vector
  network->SetOnResult([&](TObject*, const Ref<IBfRealBuffer>&, TNrRadialBasisFunctionResult* AResult) {
    if (AResult->Count() > 0) {  // the covering neurons at the smallest distance
      category = AResult->Items(0)->GetNeuron()->GetCategory();
      distance = AResult->Items(0)->GetDistance();
    }
  });
  network->Predict(Vector(0.9, 1, 0.1));
  std::printf("category %g at distance %g\n", category, distance);

  delete network;
  PrimitivesShutdown();
  return category == 2 ? 0 : 1;
}
