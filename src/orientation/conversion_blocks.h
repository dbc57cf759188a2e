// The conversions between quaternions and yaw/pitch/roll over blocks of
// samples held as one array per component, vectorised: the branch-free path
// of every sample first (the elementary functions' kernels), then the rare
// samples (non-finite or near-zero quaternions, huge angles, atan2 of two
// zeros, ...) again through the per-sample functions. Every entry has the bits
// of QuaternionFromYawPitchRoll or YawPitchRollFromQuaternion for its sample.
#pragma once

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

}  // namespace orvanta
