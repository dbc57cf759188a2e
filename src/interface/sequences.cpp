#include "interface/sequences.h"

namespace orvanta {

SampleSequence CopySamples(const double* samples, std::size_t count) {
  SampleSequence sequence;
  sequence.reserve(count);
  for (std::size_t i = 0; i < count; ++i) sequence.push_back(ReadVector3(samples + 3 * i));
  return sequence;
}

QuaternionSequence CopyQuaternions(const double* quaternions, std::size_t count) {
  QuaternionSequence sequence;
  sequence.reserve(count);
  for (std::size_t i = 0; i < count; ++i) sequence.push_back(ReadQuaternion(quaternions + 4 * i));
  return sequence;
}

void CopyRows(const double* rows, std::size_t count, SampleSequence& accelerometer, SampleSequence& gyroscope) {
  accelerometer.clear();
  gyroscope.clear();
  accelerometer.reserve(count);
  gyroscope.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    accelerometer.push_back(ReadVector3(rows + 6 * i));
    gyroscope.push_back(ReadVector3(rows + 6 * i + 3));
  }
}

bool WriteSamples(const SampleSequence& samples, std::size_t count, double* out) {
  if (samples.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) WriteVector3(samples[i], out + 3 * i);
  return true;
}

bool WriteQuaternions(const QuaternionSequence& quaternions, std::size_t count, double* out) {
  if (quaternions.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) WriteQuaternion(quaternions[i], out + 4 * i);
  return true;
}

bool WriteRows(const SampleSequence& accelerometer, const SampleSequence& gyroscope, std::size_t count,
               double* out) {
  if (accelerometer.size() != count || gyroscope.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    WriteVector3(accelerometer[i], out + 6 * i);
    WriteVector3(gyroscope[i], out + 6 * i + 3);
  }
  return true;
}

}  // namespace orvanta
