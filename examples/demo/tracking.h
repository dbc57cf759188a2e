// The library's job, as a user calls it through orvanta.h: six-position
// calibration, applying it, the initial attitude from a still window, and
// tracking a recording four ways.
//
// All arrays are in the library's layouts: samples interleaved x0, y0, z0,
// x1, ... (m/s^2, rad/s), quaternions w, x, y, z per sample (body to world),
// angles yaw, pitch, roll per sample in radians.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "demo_settings.h"

namespace demo {

// Paired accelerometer and gyroscope samples at one fixed rate.
struct ImuSamples {
  std::vector<double> acc;   // m/s^2, interleaved
  std::vector<double> gyro;  // rad/s, interleaved
  double samplePeriod = 0.0;  // s

  std::size_t size() const { return acc.size() / 3; }
};

// The 12 values of an IMU calibration record: accelerometer bias x, y, z
// (m/s^2) and scale x, y, z, gyroscope bias x, y, z (rad/s) and scale x, y, z.
using ImuCalibration = std::array<double, 12>;

// The largest recording the library's 32-bit sample counts can take.
bool FitsExportCount(std::size_t count);

// GetIMUCalibrationParameters with the stillness settings; nothing when the
// recording holds no six quiet poses or the fit fails.
std::optional<ImuCalibration> FitCalibration(const ImuSamples& samples, const StillnessSettings& stillness,
                                             double gravity);

// ApplyIMUCalibration on six-column rows; false when the library refuses.
bool ApplyCalibration(const ImuCalibration& calibration, ImuSamples& samples);

struct StillStart {
  std::size_t firstSample = 0;            // the still window is firstSample .. firstSample + windowSamples - 1
  std::size_t windowSamples = 0;
  std::array<double, 4> attitude{};       // w, x, y, z; yaw 0
};

// The first window of the recording that IsStableAccWindow finds still,
// windows tried from sample 0 in scan steps, and its attitude from
// GetInitialQuaternionFromAcc. Nothing when no window is still.
std::optional<StillStart> FindStillStart(const ImuSamples& samples, const StillnessSettings& stillness,
                                         double gravity);

// Tracks samples[first ..] from `start` with one method; writes 4 values per
// tracked sample to quaternions. False when the library refuses.
bool Track(Method method, const std::array<double, 4>& start, const ImuSamples& samples, std::size_t first,
           const FilterGains& gains, double gravity, std::vector<double>& quaternions);

// GetYawPitchRollSeries of a quaternion series.
std::vector<double> YawPitchRollSeries(const std::vector<double>& quaternions);

}  // namespace demo
