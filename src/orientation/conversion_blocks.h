// The conversions between quaternions and yaw/pitch/roll over blocks of
// samples held as one array per component, vectorised: the branch-free path
// of every sample first (the elementary functions' kernels), then the rare
// samples (non-finite or near-zero quaternions, huge angles, atan2 of two
// zeros, ...) again through the per-sample functions. Every entry has the bits
// of QuaternionFromYawPitchRoll or YawPitchRollFromQuaternion for its sample.
#pragma once

#include <algorithm>
#include <cstddef>

namespace orvanta {

inline constexpr std::size_t kConversionBlockSamples = 256;

struct QuaternionBlock {
  double w[kConversionBlockSamples];
  double x[kConversionBlockSamples];
  double y[kConversionBlockSamples];
  double z[kConversionBlockSamples];
};

struct AnglesBlock {
  double yaw[kConversionBlockSamples];
  double pitch[kConversionBlockSamples];
  double roll[kConversionBlockSamples];
};

// Entries 0 .. n - 1 of out from those of in, n <= kConversionBlockSamples.
void YawPitchRollOfBlock(const QuaternionBlock& in, std::size_t n, AnglesBlock& out);
void QuaternionsOfAnglesBlock(const AnglesBlock& in, std::size_t n, QuaternionBlock& out);

// The angles of the quaternions quaternion(0) .. quaternion(n - 1) (each with
// w(), x(), y(), z()), handed to put(i, yaw, pitch, roll) by blocks: each
// block reads its quaternions in order before it puts any of its angles.
template <class Quaternion, class Put>
void ForEachYawPitchRoll(std::size_t n, Quaternion quaternion, Put put) {
  QuaternionBlock in;
  AnglesBlock out;
  for (std::size_t first = 0; first < n; first += kConversionBlockSamples) {
    const std::size_t length = std::min(kConversionBlockSamples, n - first);
    for (std::size_t i = 0; i < length; ++i) {
      const auto q = quaternion(first + i);
      in.w[i] = q.w();
      in.x[i] = q.x();
      in.y[i] = q.y();
      in.z[i] = q.z();
    }
    YawPitchRollOfBlock(in, length, out);
    for (std::size_t i = 0; i < length; ++i) put(first + i, out.yaw[i], out.pitch[i], out.roll[i]);
  }
}

// The quaternions of the angles angles(0) .. angles(n - 1) (each with x() the
// yaw, y() the pitch, z() the roll), handed to put(i, w, x, y, z) as above.
template <class Angles, class Put>
void ForEachQuaternionFromYawPitchRoll(std::size_t n, Angles angles, Put put) {
  AnglesBlock in;
  QuaternionBlock out;
  for (std::size_t first = 0; first < n; first += kConversionBlockSamples) {
    const std::size_t length = std::min(kConversionBlockSamples, n - first);
    for (std::size_t i = 0; i < length; ++i) {
      const auto a = angles(first + i);
      in.yaw[i] = a.x();
      in.pitch[i] = a.y();
      in.roll[i] = a.z();
    }
    QuaternionsOfAnglesBlock(in, length, out);
    for (std::size_t i = 0; i < length; ++i) put(first + i, out.w[i], out.x[i], out.y[i], out.z[i]);
  }
}

}  // namespace orvanta
