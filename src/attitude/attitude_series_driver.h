// The attitude series over caller arrays: the drivers behind the eight series
// exports of the gyro integration and the Mahony filter.
//
// Each runs its recurrence (IntegrateGyroSpan, RunMahonySpan) block after
// block through RunSeries (interface/series_blocks.h), so that a long
// recording streams when the output overlaps no input, and writes entry i,
// the attitude after sample i, as a quaternion (w, x, y, z) or as yaw, pitch,
// roll (rad). The callers have checked the pointers, count >= 1 and dt.
#pragma once

#include <Eigen/Geometry>
#include <cstddef>

#include "attitude/gyro_series.h"
#include "attitude/mahony_step.h"

namespace orvanta {

// The output form of an attitude series.
enum class SeriesForm { kQuaternions, kAngles };

// Dead reckoning with `step` (IntegrateGyroEuler or IntegrateGyroRK4) from
// `start` (already normalised) over the n gyroscope samples at gyroSamples
// (rad/s), written to out in `form`.
template <GyroStepFunction step>
bool IntegrateGyroRecording(const Eigen::Quaterniond& start, const double* gyroSamples, std::size_t n, double dt,
                            double* out, SeriesForm form);

// The Mahony filter from the state `start` over the n pairs
// of gyroscope (rad/s) and accelerometer (m/s^2) samples, written to out in
// `form`; the gain law and the integral test are chosen once for the run.
bool FilterRecording(const MahonyState& start, const double* gyroSamples, const double* accSamples, std::size_t n,
                     double dt, const MahonyParameters& params, double* out, SeriesForm form);

}  // namespace orvanta
