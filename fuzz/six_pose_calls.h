// A structured generator of six-position calibration calls: from a random
// seed, one call of a calibration export in the input encoding, on a recording
// that holds the sensor still in each of the six poses, in a random order,
// with a random bias and scale, still phases made of a few runs of slightly
// different readings and short turns between them, and thresholds that
// mostly admit the recording. Random bytes rarely make such a recording, so
// the fuzzer would seldom get past the pose search into the fit; calls from
// here reach the end of the fit most of the time, and the rest fail in the
// later stages (a noisy pose, a scale near a bound, a short phase).
//
// The fuzz target's custom mutator puts such a call in front of a share of
// its inputs, and the seed writer adds a few to the corpus.
#pragma once

#include <cstdint>
#include <vector>

namespace orvanta_fuzz {

// SplitMix64: a small generator whose sequence is the same on every platform.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [low, high).
  double Between(double low, double high) { return low + (high - low) * Uniform(); }
  // Uniform in 0 .. n - 1.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// The bytes of one calibration call, at most maxBytes long (the call is made
// shorter to fit; maxBytes should be at least 1024).
std::vector<std::uint8_t> SixPoseCalibrationCall(SplitMix64& random, std::size_t maxBytes);

}  // namespace orvanta_fuzz
