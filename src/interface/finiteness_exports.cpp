// Exports of the finiteness tests.
#include "interface/export_stages.h"
#include "interface/finite.h"
#include "orvanta.h"

using namespace orvanta;

// The return value tells only whether both pointers were non-null; the verdict goes to
// outIsFinite, so a NaN component still returns 1 and stores 0.
ORVANTA_API int32_t ORVANTA_CALL IsFiniteQuaternion(const double* quaternion, int32_t* outIsFinite) {
  return RunExport(AllNonNull(quaternion, outIsFinite), [&] {
    const bool finite = IsFiniteQuaternionValues(quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
    *outIsFinite = finite ? 1 : 0;
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL IsFiniteVector3(const double* vector, int32_t* outIsFinite) {
  // With a null argument the lambda never runs, so outIsFinite keeps its old value.
  return RunExport(AllNonNull(vector, outIsFinite), [&] {
    const bool finite = IsFiniteVector3Values(vector[0], vector[1], vector[2]);
    *outIsFinite = finite ? 1 : 0;
    return true;
  });
}
