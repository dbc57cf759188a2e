// Window length and scan step of the static-pose search, in samples, from
// durations in any one time unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

// quotient rounded to the nearest integer, halves away from zero, as an int32.
// A rounded value outside the int32 range, and NaN, give INT32_MIN, which
// fails every minimum below. No undefined conversion is ever made.
std::int32_t RoundToSampleCount(double quotient);

struct ScanCounts {
  std::int32_t windowLength;  // N, samples per still window
  std::int32_t step;          // S, samples the scan advances after a complete window
};

// N = round(windowDuration / samplePeriod), S = round(stepDuration / samplePeriod).
ScanCounts ComputeScanCounts(double samplePeriod, double windowDuration, double stepDuration);

// N >= 2, S >= 1 and at least N samples in a sequence of `sampleCount`.
bool ScanCountsFit(const ScanCounts& counts, std::size_t sampleCount);

}  // namespace orvanta
