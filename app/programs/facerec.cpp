// facerec: the face recognition demo without a window (see --help).
#include <cstdio>

#include "app/FaceRecProgram.h"
#include "buffers/BfInternalStore.h"
#include "primitives/IppDispatch.h"

int main(int argc, char** argv) {
  // The primitives are bound before anything else runs and released last.
  PrimitivesStartup();
  // The buffers' block store trims itself on ticks of the application's
  // message loop. This program never runs that loop (the two passes run
  // straight through), so no trimming happens here: released blocks stay
  // cached for reuse until close-down, which releases them all.
  const int status = FaceRecMain(argc, argv, stdout, stderr);
  // Close-down in reverse: the store's timer and cached blocks, then the
  // primitives.
  BfStoreShutdown();
  PrimitivesShutdown();
  return status;
}
