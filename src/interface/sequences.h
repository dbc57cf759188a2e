// Per-call internal sequences filled from caller arrays, and their write-back.
//
// Entries are bit-for-bit copies of the caller's doubles: nothing is tested or
// changed on the way in. Every sequence is reserved to its final length before
// it is filled, so filling never reallocates. Sizes are size_t; the callers
// have checked that count >= 1. count x stride is exact in a 64-bit size_t for
// any int32 count; in a 32-bit one for any count whose arrays fit in memory,
// and a sequence too large for the address space fails to reserve.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstddef>
#include <vector>

#include "interface/finite.h"

namespace orvanta {

// Triplets in sample order: sensor samples (x, y, z) or per-sample results
// (rotated vectors, yaw/pitch/roll).
using SampleSequence = std::vector<Eigen::Vector3d>;

// Quaternions in sample order, held as Eigen::Quaterniond (stored x, y, z, w).
using QuaternionSequence = std::vector<Eigen::Quaterniond>;

// Caller quaternion w, x, y, z to the internal quaternion, and back.
inline Eigen::Quaterniond ReadQuaternion(const double* wxyz) {
  return Eigen::Quaterniond(wxyz[0], wxyz[1], wxyz[2], wxyz[3]);
}
inline void WriteQuaternion(const Eigen::Quaterniond& q, double* wxyz) {
  wxyz[0] = q.w();
  wxyz[1] = q.x();
  wxyz[2] = q.y();
  wxyz[3] = q.z();
}

// A usable sample: all three components finite (IsFiniteVector3Values).
inline bool IsFiniteSample(const Eigen::Vector3d& v) { return IsFiniteVector3Values(v.x(), v.y(), v.z()); }

inline Eigen::Vector3d ReadVector3(const double* xyz) { return Eigen::Vector3d(xyz[0], xyz[1], xyz[2]); }
inline void WriteVector3(const Eigen::Vector3d& v, double* xyz) {
  xyz[0] = v.x();
  xyz[1] = v.y();
  xyz[2] = v.z();
}

// count interleaved triplets (3 x count doubles).
SampleSequence CopySamples(const double* samples, std::size_t count);

// count six-column rows (6 x count doubles): columns 0-2 to accelerometer,
// columns 3-5 to gyroscope.
void CopyRows(const double* rows, std::size_t count, SampleSequence& accelerometer, SampleSequence& gyroscope);

// A result sequence reserved to the input's length, entry i = op(input[i]):
// the per-sample series of the orientation exports.
template <class Result, class Input, class Op>
std::vector<Result> MapEach(const std::vector<Input>& input, Op op) {
  std::vector<Result> results;
  results.reserve(input.size());
  for (const Input& entry : input) results.push_back(op(entry));
  return results;
}

}  // namespace orvanta
