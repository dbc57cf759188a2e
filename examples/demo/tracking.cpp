/*
 * Thin wrappers that turn demo recordings into calls of the library's C-style exports and turn
 * status results into bool or optional. Sizes pass through FitsExportCount before they are
 * narrowed to 32 bits, which also turns empty arrays away. A caller that wants calibrated data
 * applies the fitted record before looking for the still start, whose attitude and first sample
 * then seed Track. Track's quaternions feed YawPitchRollSeries. No state is kept between calls.
 */
#include "tracking.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "orvanta.h"

namespace demo {

namespace {

// A count already checked by FitsExportCount, as the library takes it.
int32_t ExportCount(std::size_t count) { return static_cast<int32_t>(count); }

// A duration in samples as the library rounds it, at least `minimum`; a
// duration beyond any 32-bit count comes out as one more than the largest.
std::size_t SamplesIn(double duration, double samplePeriod, std::size_t minimum) {
  const double samples = std::round(duration / samplePeriod);
  // This is 2^31, which a double holds exactly.
  const double beyond = static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
  // The negated comparison also catches NaN and infinity, whose conversion to an integer would be
  // undefined. The value returned is one that FitsExportCount refuses.
  if (!(samples < beyond)) return static_cast<std::size_t>(beyond);
  return samples < static_cast<double>(minimum) ? minimum : static_cast<std::size_t>(samples);
}

}  // namespace

bool FitsExportCount(std::size_t count) {
  return count >= 1 && count <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

std::optional<ImuCalibration> FitCalibration(const ImuSamples& samples, const StillnessSettings& stillness,
                                             double gravity) {
  // size() counts accelerometer triples, so gyro must hold at least as many values as acc.
  if (!FitsExportCount(samples.size())) return std::nullopt;
  ImuCalibration calibration{};
  const int32_t ok = GetIMUCalibrationParameters(
      samples.acc.data(), samples.gyro.data(), ExportCount(samples.size()), samples.samplePeriod,
      stillness.windowDuration, stillness.stepDuration, stillness.maxTiltAngle, stillness.maxVariance, gravity,
      stillness.minScale, stillness.maxScale, calibration.data());
  if (ok != 1) return std::nullopt;
  return calibration;
}

bool ApplyCalibration(const ImuCalibration& calibration, ImuSamples& samples) {
  const std::size_t count = samples.size();
  if (!FitsExportCount(count)) return false;
  // Rows hold acc x, y, z then gyro x, y, z: the gyro y of sample 2 moves from gyro[7] to
  // rows[16].
  std::vector<double> rows(6 * count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      rows[6 * i + k] = samples.acc[3 * i + k];
      rows[6 * i + 3 + k] = samples.gyro[3 * i + k];
    }
  }
  // The rows are converted in place, and samples is written back only after success, so a refusal
  // leaves the recording as it was.
  if (ApplyIMUCalibration(rows.data(), ExportCount(count), 6, calibration.data(), 12, rows.data()) != 1) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      samples.acc[3 * i + k] = rows[6 * i + k];
      samples.gyro[3 * i + k] = rows[6 * i + 3 + k];
    }
  }
  return true;
}

std::optional<StillStart> FindStillStart(const ImuSamples& samples, const StillnessSettings& stillness,
                                         double gravity) {
  const std::size_t window = SamplesIn(stillness.windowDuration, samples.samplePeriod, 2);
  // The minimum of 1 keeps the scan below moving forward.
  const std::size_t step = SamplesIn(stillness.stepDuration, samples.samplePeriod, 1);
  const double minNorm = gravity * (1.0 - stillness.normBand);
  const double maxNorm = gravity * (1.0 + stillness.normBand);
  if (!FitsExportCount(window)) return std::nullopt;
  // With 220 samples, a window of 100 and a step of 50, the windows start at 0, 50 and 100; the
  // last 20 samples are not looked at.
  for (std::size_t first = 0; first + window <= samples.size(); first += step) {
    const double* acc = samples.acc.data() + 3 * first;
    int32_t still = 0;
    if (IsStableAccWindow(acc, ExportCount(window), stillness.maxVariance, minNorm, maxNorm, &still) != 1 ||
        still != 1) {
      continue;
    }
    StillStart start{first, window, {}};
    // A still window whose attitude cannot be computed is passed over, and the scan goes on.
    if (GetInitialQuaternionFromAcc(acc, ExportCount(window), stillness.maxVariance, minNorm, maxNorm,
                                    start.attitude.data()) == 1) {
      return start;
    }
  }
  return std::nullopt;
}

bool Track(Method method, const std::array<double, 4>& start, const ImuSamples& samples, std::size_t first,
           const FilterGains& gains, double gravity, std::vector<double>& quaternions) {
  // The order matters: the unsigned subtraction would wrap if first were beyond the end.
  if (first >= samples.size() || !FitsExportCount(samples.size() - first)) return false;
  const int32_t count = ExportCount(samples.size() - first);
  const double* gyro = samples.gyro.data() + 3 * first;
  const double* acc = samples.acc.data() + 3 * first;
  const double dt = samples.samplePeriod;
  // Earlier contents are replaced here, so they are lost even when the library then refuses.
  quaternions.assign(4 * static_cast<std::size_t>(count), 0.0);
  double* out = quaternions.data();
  int32_t ok = 0;
  switch (method) {
    case Method::Gyro:
      ok = UpdateQuaternionSeriesByGyro(start.data(), gyro, count, dt, out);
      break;
    case Method::GyroRK4:
      ok = UpdateQuaternionSeriesByGyroRK4(start.data(), gyro, count, dt, out);
      break;
    case Method::Mahony:
      ok = UpdateQuaternionSeriesByMahony(start.data(), gyro, acc, count, dt, gains.kp, gains.ki, gravity, out);
      break;
    case Method::MahonyAdaptive:
      ok = UpdateQuaternionSeriesByMahonyAdaptive(start.data(), gyro, acc, count, dt, gains.kpMax, gains.kpMin,
                                                  gains.InnerHigh(gravity), gains.OuterHigh(gravity),
                                                  gains.InnerLow(gravity), gains.OuterLow(gravity), gains.ki,
                                                  gravity, out);
      break;
  }
  return ok == 1;
}

std::vector<double> YawPitchRollSeries(const std::vector<double>& quaternions) {
  const std::size_t count = quaternions.size() / 4;
  std::vector<double> angles(3 * count, 0.0);
  // An empty series skips the library and gives an empty result.
  if (FitsExportCount(count)) GetYawPitchRollSeries(quaternions.data(), ExportCount(count), angles.data());
  return angles;
}

}  // namespace demo
