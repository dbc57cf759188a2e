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

// A block of quaternions, one array per component. Set(i, q) takes entry i
// from q (w(), x(), y(), z()); Hand(i, sample, put) calls put(sample, w, x, y, z).
struct QuaternionBlock {
  double w[kConversionBlockSamples];
  double x[kConversionBlockSamples];
  double y[kConversionBlockSamples];
  double z[kConversionBlockSamples];

  template <class Quaternion>
  void Set(std::size_t i, const Quaternion& q) {
    w[i] = q.w();
    x[i] = q.x();
    y[i] = q.y();
    z[i] = q.z();
  }
  template <class Put>
  void Hand(std::size_t i, std::size_t sample, Put& put) const {
    put(sample, w[i], x[i], y[i], z[i]);
  }
};

// A block of angle triplets. Set(i, a) takes entry i from a (x() the yaw, y()
// the pitch, z() the roll); Hand(i, sample, put) calls put(sample, yaw,
// pitch, roll).
struct AnglesBlock {
  double yaw[kConversionBlockSamples];
  double pitch[kConversionBlockSamples];
  double roll[kConversionBlockSamples];

  template <class Angles>
  void Set(std::size_t i, const Angles& a) {
    yaw[i] = a.x();
    pitch[i] = a.y();
    roll[i] = a.z();
  }
  template <class Put>
  void Hand(std::size_t i, std::size_t sample, Put& put) const {
    put(sample, yaw[i], pitch[i], roll[i]);
  }
};

// Entries 0 .. n - 1 of out from those of in, n <= kConversionBlockSamples.
void YawPitchRollOfBlock(const QuaternionBlock& in, std::size_t n, AnglesBlock& out);
// Entries first .. end - 1 of out from those of in, end <= kConversionBlockSamples:
// a part of a block, so that a loop that fills the block can convert what it
// has filled while the rest is still to come.
void YawPitchRollOfEntries(const QuaternionBlock& in, std::size_t first, std::size_t end, AnglesBlock& out);
void QuaternionsOfAnglesBlock(const AnglesBlock& in, std::size_t n, QuaternionBlock& out);

// convert(in, length, out) over the samples source(0) .. source(n - 1) by
// blocks, each result handed to put: each block reads its samples in order
// before it puts any of its results.
template <class InBlock, class OutBlock, class Source, class Convert, class Put>
void ConvertByBlocks(std::size_t n, Source& source, Convert convert, Put& put) {
  InBlock in;
  OutBlock out;
  for (std::size_t first = 0; first < n; first += kConversionBlockSamples) {
    const std::size_t length = std::min(kConversionBlockSamples, n - first);
    for (std::size_t i = 0; i < length; ++i) in.Set(i, source(first + i));
    convert(in, length, out);
    for (std::size_t i = 0; i < length; ++i) out.Hand(i, first + i, put);
  }
}

// The angles of the quaternions quaternion(0) .. quaternion(n - 1), handed to
// put(i, yaw, pitch, roll).
template <class Quaternion, class Put>
void ForEachYawPitchRoll(std::size_t n, Quaternion quaternion, Put put) {
  ConvertByBlocks<QuaternionBlock, AnglesBlock>(n, quaternion, YawPitchRollOfBlock, put);
}

// The quaternions of the angles angles(0) .. angles(n - 1), handed to
// put(i, w, x, y, z).
template <class Angles, class Put>
void ForEachQuaternionFromYawPitchRoll(std::size_t n, Angles angles, Put put) {
  ConvertByBlocks<AnglesBlock, QuaternionBlock>(n, angles, QuaternionsOfAnglesBlock, put);
}

}  // namespace orvanta
