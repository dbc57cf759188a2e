// Exports of the static analysis: window statistics, stillness test and
// initial attitude.
#include "interface/export_stages.h"
#include "interface/sequences.h"
#include "orvanta.h"
#include "statics/stillness.h"
#include "statics/window_statistics.h"

using namespace orvanta;

namespace {

// One window export: the samples and the output checked and count >= 1, the
// count triplets copied into a window, then result(window) writes the output
// and tells whether there was a result (after false nothing was written).
template <class Output, class Result>
int32_t WindowExport(const double* samples, int32_t count, Output* out, Result result) {
  return RunExport(AllNonNull(samples, out) && IsValidCount(count), [&] {
    const SampleSequence window = CopySamples(samples, SizeOfCount(count));
    return result(window);
  });
}

// A window of count triplets in, one Vector3 statistic out.
template <class Statistic>
int32_t WindowToVector3(const double* samples, int32_t count, double* out, Statistic statistic) {
  return WindowExport(samples, count, out, [&](const SampleSequence& window) {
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
  return WindowExport(samples, count, outMeanNorm, [&](const SampleSequence& window) {
    *outMeanNorm = ComputeMeanNorm(window);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL IsStableAccWindow(const double* acc, int32_t count, double maxVariance,
                                                   double minNorm, double maxNorm, int32_t* outIsStable) {
  return WindowExport(acc, count, outIsStable, [&](const SampleSequence& window) {
    *outIsStable = IsStableWindow(window, maxVariance, minNorm, maxNorm) ? 1 : 0;
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetInitialQuaternionFromAcc(const double* acc, int32_t count, double maxVariance,
                                                             double minNorm, double maxNorm,
                                                             double* outQuaternion) {
  return WindowExport(acc, count, outQuaternion, [&](const SampleSequence& window) {
    const std::optional<Eigen::Quaterniond> attitude =
        InitialQuaternionFromAcc(window, maxVariance, minNorm, maxNorm);
    if (!attitude) return false;
    WriteQuaternion(*attitude, outQuaternion);
    return true;
  });
}
