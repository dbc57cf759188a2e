#include "six_pose_calls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "export_table.h"
#include "input_encoding.h"

namespace orvanta_fuzz {

std::uint64_t SplitMix64::Next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double SplitMix64::Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

namespace {

constexpr double kGravity = 9.80665;
constexpr int kFirstCalibrationOrdinal = 42;  // GetBiasCalibrationParameters .. GetIMUCalibrationParameters6
constexpr int kCalibrationExports = 4;

// length identical samples of both sensors.
struct SampleRun {
  std::size_t length;
  std::array<double, 3> acc;
  std::array<double, 3> gyro;
};

// How elaborate a recording is: at most runsPerPose runs in each still
// phase, turns between the phases or not.
struct Shape {
  int runsPerPose;
  bool turns;
};

struct Recording {
  std::vector<SampleRun> runs;
  std::size_t count = 0;
};

std::array<double, 3> Perturbed(std::array<double, 3> reading, double amplitude, SplitMix64& random) {
  for (double& value : reading) value += amplitude * random.Between(-1.0, 1.0);
  return reading;
}

// Still phases of the six poses in a random order, each held for about one to
// three windows (now and then shorter than one) in runs of even length (one
// run each in the encoding), the accelerometer reading
// bias + gravity / scale on the pose's axis, perturbed by up to `amplitude`
// per run; between them a few samples of a turn at 45 degrees, which belong
// to no pose.
Recording MakeRecording(SplitMix64& random, const Shape& shape, std::size_t window,
                        const std::array<double, 3>& bias, const std::array<double, 3>& scale, double amplitude,
                        const std::array<double, 3>& gyroBias, bool unusableGyro) {
  std::array<int, 6> poses = {0, 1, 2, 3, 4, 5};
  for (std::size_t i = poses.size() - 1; i > 0; --i) std::swap(poses[i], poses[random.Below(i + 1)]);
  Recording recording;
  const auto add = [&](SampleRun run) {
    recording.count += run.length;
    recording.runs.push_back(run);
  };
  for (std::size_t k = 0; k < poses.size(); ++k) {
    const std::size_t axis = static_cast<std::size_t>(poses[k] / 2);
    std::array<double, 3> still = bias;
    still[axis] += (poses[k] % 2 == 0 ? kGravity : -kGravity) / scale[axis];
    const bool shortPhase = window >= 4 && random.Below(16) == 0;
    const std::size_t phase = shortPhase ? window - 2 : window + random.Below(window + 1);
    const int runs = 1 + static_cast<int>(random.Below(static_cast<std::uint64_t>(shape.runsPerPose)));
    std::size_t left = phase + phase % 2;
    for (int r = 0; r < runs && left > 0; ++r) {
      std::size_t length = left;
      if (r + 1 < runs && left >= 4) length = 2 * (1 + random.Below(left / 2 - 1));
      std::array<double, 3> gyro = gyroBias;
      if (unusableGyro && r == 0) gyro[random.Below(3)] = std::numeric_limits<double>::quiet_NaN();
      add({length, Perturbed(still, amplitude, random), gyro});
      left -= length;
    }
    if (shape.turns && k + 1 < poses.size()) {
      std::array<double, 3> turn = bias;
      turn[axis] += kGravity / std::sqrt(2.0);
      turn[(axis + 1) % 3] += kGravity / std::sqrt(2.0);
      add({2 + 2 * random.Below(2), turn, {0.5, -0.5, 0.25}});
    }
  }
  return recording;
}

// The eight thresholds, in the exports' order: mostly ones that admit the
// recording, now and then a variance limit below its noise or scale bounds
// close around the true scales.
std::array<double, 8> Thresholds(SplitMix64& random, double samplePeriod, std::size_t window, double amplitude,
                                 const std::array<double, 3>& scale) {
  const double windowDuration = samplePeriod * static_cast<double>(window);
  const double stepDuration = samplePeriod * static_cast<double>(1 + random.Below(window));
  const double maxTiltAngle = random.Between(0.1, 0.4);
  // A window of runs perturbed by up to a has a variance below a^2 per axis.
  double maxVariance = random.Below(8) == 0 ? amplitude * amplitude / 16 : amplitude * amplitude + 1e-9;
  if (random.Below(4) == 0) maxVariance = 0.01;
  double minScale = 0.8;
  double maxScale = 1.2;
  if (random.Below(8) == 0) {
    // Bounds within a few Jacobian steps (1e-6) of the extreme scales.
    const auto [low, high] = std::minmax_element(scale.begin(), scale.end());
    minScale = *low - random.Between(0.0, 4e-6);
    maxScale = *high + random.Between(0.0, 4e-6);
  }
  return {samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance, kGravity, minScale, maxScale};
}

std::vector<std::uint8_t> Encode(const ExportEntry& entry, const Recording& recording,
                                 const std::array<double, 8>& thresholds, std::uint8_t alias) {
  ByteWriter writer;
  writer.Byte(static_cast<std::uint8_t>(entry.ordinal - 1));
  writer.Byte(0);  // no null pointers
  writer.Byte(alias);
  std::size_t scalar = 0;
  for (const ParamSpec& param : entry.params) {
    if (param.kind == ParamKind::Count) writer.Count(static_cast<std::int32_t>(recording.count));
    if (param.kind == ParamKind::Scalar) writer.Double(thresholds[scalar++]);
  }
  std::size_t input = 0;
  for (const ParamSpec& param : entry.params) {
    if (param.kind != ParamKind::SeriesIn) continue;
    for (const SampleRun& run : recording.runs) {
      std::vector<double> sample;
      if (param.width == 6 || input == 0) sample.assign(run.acc.begin(), run.acc.end());
      if (param.width == 6 || input == 1) sample.insert(sample.end(), run.gyro.begin(), run.gyro.end());
      writer.Run(run.length, sample);
    }
    ++input;
  }
  return writer.Bytes();
}

}  // namespace

std::vector<std::uint8_t> SixPoseCalibrationCall(SplitMix64& random, std::size_t maxBytes) {
  const ExportEntry* entry =
      FindExport(kFirstCalibrationOrdinal + static_cast<int>(random.Below(kCalibrationExports)));
  if (entry == nullptr) return {};
  const double samplePeriod = random.Below(2) == 0 ? 0.01 : random.Between(1e-3, 2.0);
  const std::size_t window = 2 + random.Below(11);
  std::array<double, 3> bias{}, scale{}, gyroBias{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    bias[axis] = random.Between(-0.4, 0.4);
    scale[axis] = random.Between(0.9, 1.1);
    gyroBias[axis] = random.Between(-0.05, 0.05);
  }
  const double amplitudes[] = {0.0, 1e-3, 0.02, 0.1};
  const double amplitude = amplitudes[random.Below(4)];
  const bool unusableGyro = random.Below(8) == 0;
  const std::array<double, 8> thresholds = Thresholds(random, samplePeriod, window, amplitude, scale);
  // The output shares the memory of an input now and then.
  const std::uint8_t alias = random.Below(4) == 0 ? static_cast<std::uint8_t>(0x80 | 12 << 2 | random.Below(2)) : 0;
  // Simpler recordings when the elaborate one does not fit.
  for (const Shape shape : {Shape{3, true}, Shape{2, false}, Shape{1, false}}) {
    const Recording recording =
        MakeRecording(random, shape, window, bias, scale, amplitude, gyroBias, unusableGyro);
    if (recording.count > static_cast<std::size_t>(kMaxCount)) continue;
    std::vector<std::uint8_t> bytes = Encode(*entry, recording, thresholds, alias);
    if (bytes.size() <= maxBytes) return bytes;
  }
  return {};
}

}  // namespace orvanta_fuzz
