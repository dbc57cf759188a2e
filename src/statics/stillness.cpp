#include "statics/stillness.h"

#include "elementary/elementary.h"
#include "interface/finite.h"
#include "orientation/yaw_pitch_roll.h"
#include "statics/vector_norm.h"
#include "statics/window_statistics.h"

namespace orvanta {

namespace {

// Below this length the mean reading has no usable direction.
constexpr double kMinimumMeanLength = 1e-12;

bool AreValidNormBand(double minNorm, double maxNorm) {
  if (!IsFinite(minNorm) || !IsFinite(maxNorm)) return false;
  // A strictly positive lower limit also turns away a window without usable samples, whose
  // variance and mean norm are both 0.
  if (!(minNorm > 0.0)) return false;
  return minNorm <= maxNorm;
}

bool IsValidVarianceLimit(double maxVariance) { return IsFinite(maxVariance) && maxVariance >= 0.0; }

// A NaN variance compares false and so counts as outside the limit.
bool IsVarianceWithin(const Eigen::Vector3d& variance, double maxVariance) {
  return variance.x() <= maxVariance && variance.y() <= maxVariance && variance.z() <= maxVariance;
}

}  // namespace

bool IsStableWindow(const SampleSequence& acc, double maxVariance, double minNorm, double maxNorm) {
  if (!AreValidNormBand(minNorm, maxNorm)) return false;
  if (acc.size() < 2) return false;
  if (!IsValidVarianceLimit(maxVariance)) return false;
  const Eigen::Vector3d mean = ComputeMeanVector3(acc);
  if (!IsVarianceWithin(ComputeVarianceVector3(acc, mean), maxVariance)) return false;
  // Low variance alone is not enough: a constant reading has zero variance at any length, so the
  // length is tested separately.
  const double meanNorm = ComputeMeanNorm(acc);
  return minNorm <= meanNorm && meanNorm <= maxNorm;
}

std::optional<Eigen::Quaterniond> InitialQuaternionFromAcc(const SampleSequence& acc, double maxVariance,
                                                           double minNorm, double maxNorm) {
  if (!IsStableWindow(acc, maxVariance, minNorm, maxNorm)) return std::nullopt;
  const Eigen::Vector3d m = ComputeMeanVector3(acc);
  if (!IsFiniteSample(m)) return std::nullopt;
  if (Vector3Length(m.x(), m.y(), m.z()) < kMinimumMeanLength) return std::nullopt;
  // Pitch lifts body x towards world +z and roll turns about body x: these
  // angles carry the mean reading onto world +z. The lengths are rescaled
  // where their squares would overflow or underflow, so a mean near the ends
  // of the range keeps its direction.
  const double pitch = Atan2(m.x(), Vector3Length(0.0, m.y(), m.z()));
  const double roll = Atan2(m.y(), m.z());
  return QuaternionFromYawPitchRoll(0.0, pitch, roll);
}

}  // namespace orvanta
