// Exports of the static analysis: window statistics, stillness test and
// initial attitude.
#include "interface/export_stages.h"
#include "interface/sequences.h"
#include "orvanta.h"
#include "statics/stillness.h"
#include "statics/window_statistics.h"

using namespace orvanta;

namespace {

// A window of count triplets in, one Vector3 statistic out.
template <class Statistic>
int32_t WindowToVector3(const double* samples, int32_t count, double* out, Statistic statistic) {
  return RunExport(AllNonNull(samples, out) && IsValidCount(count), [&] {
    const SampleSequence window = CopySamples(samples, SizeOfCount(count));
    // The statistic is finished before WriteVector3 is entered, so no partial sums reach out.
    WriteVector3(statistic(window), out);
    return true;
  });
}

}  // namespace

ORVANTA_API int32_t ORVANTA_CALL GetMeanVector3(const double* samples, int32_t count, double* outMean) {
  return WindowToVector3(samples, count, outMean, ComputeMeanVector3);
}

ORVANTA_API int32_t ORVANTA_CALL GetVarianceVector3(const double* samples, int32_t count, double* outVariance) {
  // The variance needs a mean, so the window is read twice: x values 1 and 3 give mean 2, then (1
  // + 1) / 2 = 1. A single usable sample gives zero.
  return WindowToVector3(samples, count, outVariance, [](const SampleSequence& window) {
    return ComputeVarianceVector3(window, ComputeMeanVector3(window));
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetMeanNorm(const double* samples, int32_t count, double* outMeanNorm) {
  // Averages lengths, not vectors: (1, 0, 0) and (-1, 0, 0) give 1 here, while their mean vector
  // is zero. The result is one double, so WindowToVector3 does not fit.
  return RunExport(AllNonNull(samples, outMeanNorm) && IsValidCount(count), [&] {
    const SampleSequence window = CopySamples(samples, SizeOfCount(count));
    *outMeanNorm = ComputeMeanNorm(window);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL IsStableAccWindow(const double* acc, int32_t count, double maxVariance,
                                                   double minNorm, double maxNorm, int32_t* outIsStable) {
  // The body returns true for a window that is not still as well; the verdict travels only through
  // outIsStable. Thresholds that IsStableWindow rejects also end as 0, so the caller cannot tell
  // them from a moving window.
  return RunExport(AllNonNull(acc, outIsStable) && IsValidCount(count), [&] {
    const SampleSequence window = CopySamples(acc, SizeOfCount(count));
    *outIsStable = IsStableWindow(window, maxVariance, minNorm, maxNorm) ? 1 : 0;
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetInitialQuaternionFromAcc(const double* acc, int32_t count, double maxVariance,
                                                             double minNorm, double maxNorm,
                                                             double* outQuaternion) {
  return RunExport(AllNonNull(acc, outQuaternion) && IsValidCount(count), [&] {
    const SampleSequence window = CopySamples(acc, SizeOfCount(count));
    const std::optional<Eigen::Quaterniond> attitude =
        InitialQuaternionFromAcc(window, maxVariance, minNorm, maxNorm);
    // Here a window that is not still makes the body return false, unlike in IsStableAccWindow,
    // and the body leaves outQuaternion unwritten.
    if (!attitude) return false;
    WriteQuaternion(*attitude, outQuaternion);
    return true;
  });
}
