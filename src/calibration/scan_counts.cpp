/*
 * Turns durations into sample counts with one rounded division each. A failed conversion travels
 * on as INT32_MIN, so ScanCountsFit can reject it together with counts that are merely too small.
 */
#include "calibration/scan_counts.h"

#include <cmath>
#include <limits>

namespace orvanta {

std::int32_t RoundToSampleCount(double quotient) {
  constexpr double kLowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  // Rounding comes before the range test: 2147483647.4 becomes 2147483647 and is kept, while
  // 2147483647.5 rounds up and is refused.
  const double rounded = std::round(quotient);
  // Written so that NaN fails the test too.
  if (!(rounded >= kLowest && rounded <= kHighest)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

ScanCounts ComputeScanCounts(double samplePeriod, double windowDuration, double stepDuration) {
  return {RoundToSampleCount(windowDuration / samplePeriod), RoundToSampleCount(stepDuration / samplePeriod)};
}

bool ScanCountsFit(const ScanCounts& counts, std::size_t sampleCount) {
  return counts.windowLength >= 2 && counts.step >= 1 &&
         sampleCount >= static_cast<std::size_t>(counts.windowLength);
}

}  // namespace orvanta
