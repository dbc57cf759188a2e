/*
 * Turns flat caller arrays into vectors of triplets, as one sequence or split by sensor.
 */
#include "interface/sequences.h"

namespace orvanta {

SampleSequence CopySamples(const double* samples, std::size_t count) {
  SampleSequence sequence;
  sequence.reserve(count);
  for (std::size_t i = 0; i < count; ++i) sequence.push_back(ReadVector3(samples + 3 * i));
  return sequence;
}

void CopyRows(const double* rows, std::size_t count, SampleSequence& accelerometer, SampleSequence& gyroscope) {
  // Without clearing, push_back would append after earlier contents.
  accelerometer.clear();
  gyroscope.clear();
  accelerometer.reserve(count);
  gyroscope.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    accelerometer.push_back(ReadVector3(rows + 6 * i));
    // Row i = 2 reads its gyroscope from rows[15] to rows[17].
    gyroscope.push_back(ReadVector3(rows + 6 * i + 3));
  }
}

}  // namespace orvanta
