// Writes the seed corpus of the fuzz target into a directory: for every export
// in the table one plausible call, the same call with its output sharing the
// largest input's memory, and one call made of special values; for the
// series exports also a call of one sample more than a 256-sample block and
// calls of more than two blocks whose output overlaps the input from more
// than a block ahead and behind; for the calibration exports also six-pose
// recordings that calibrate successfully, two made by hand and eight from the
// structured generator of six_pose_calls.h.
//
//   orvanta_fuzz_seeds fuzz/corpus
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "export_table.h"
#include "input_encoding.h"
#include "six_pose_calls.h"

using namespace orvanta_fuzz;

namespace {

constexpr double kGravity = 9.80665;

// length identical samples.
struct Run {
  std::size_t length;
  std::vector<double> sample;
};

struct Seed {
  std::string file;
  const ExportEntry* entry = nullptr;
  std::int32_t count = 4;
  std::vector<std::int32_t> selectors;
  std::vector<double> scalars;           // in parameter order; missing ones are 0.01
  std::vector<std::vector<Run>> inputs;  // by input, in parameter order
  std::uint8_t mask = 0;
  std::uint8_t alias = 0;
  int shift = 0;  // written when the alias byte asks for a long shift
};

// Alias bytes: bit 7 set, the input in bits 0-1, the shift code in bits 2-6
// (12: the output starts where the input does; 24: a long shift follows).
std::uint8_t AliasByte(int input, int shiftCode) {
  return static_cast<std::uint8_t>(0x80 | shiftCode << 2 | input);
}
constexpr int kSameStart = 12;
constexpr int kLongShift = 24;

std::vector<std::uint8_t> Encode(const Seed& seed) {
  ByteWriter writer;
  writer.Byte(static_cast<std::uint8_t>(seed.entry->ordinal - 1));
  writer.Byte(seed.mask);
  writer.Byte(seed.alias);
  if ((seed.alias & 0x80) != 0 && (seed.alias >> 2 & 0x1f) >= kLongShift) writer.Shift(seed.shift);
  std::size_t selector = 0, scalar = 0;
  for (const ParamSpec& param : seed.entry->params) {
    if (param.kind == ParamKind::Count) writer.Count(seed.count);
    if (param.kind == ParamKind::Selector) writer.Selector(seed.selectors.at(selector++));
    if (param.kind == ParamKind::Scalar) writer.Double(scalar < seed.scalars.size() ? seed.scalars[scalar] : 0.01);
    if (param.kind == ParamKind::Scalar) ++scalar;
  }
  std::size_t input = 0;
  for (const ParamSpec& param : seed.entry->params) {
    if (!IsInput(param.kind)) continue;
    const std::vector<Run>& runs = seed.inputs.at(input++);
    if (param.kind == ParamKind::In) {
      for (double value : runs.at(0).sample) writer.Double(value);
    } else {
      for (const Run& run : runs) writer.Run(run.length, run.sample);
    }
  }
  return writer.Bytes();
}

bool WriteBytes(const std::string& directory, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = directory + "/" + name;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) std::fprintf(stderr, "orvanta_fuzz_seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

bool Write(const std::string& directory, const Seed& seed) { return WriteBytes(directory, seed.file, Encode(seed)); }

// Calls from the structured generator, each from its own fixed seed.
constexpr int kGeneratedCalibrationSeeds = 8;

// Plausible scalars of the exports whose scalars are more than a time step.
const std::map<std::string, std::vector<double>>& ScalarDefaults() {
  const std::vector<double> window = {2.0, 0.05, 1.05 * kGravity, 1.5 * kGravity, 0.95 * kGravity, 0.5 * kGravity};
  auto join = [](std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<double> step = {0.1, -0.2, 0.3, 0.0, 0.5, 9.8, 0.01};
  const std::vector<double> thresholds = {1.0, 4.0, 1.0, 0.3, 0.01, kGravity, 0.5, 2.0};
  static const std::map<std::string, std::vector<double>> defaults = {
      {"GetQuaternionFromAxisAngle", {0.0, 0.0, 2.0, std::numbers::pi / 2}},
      {"GetQuaternionFromYawPitchRoll", {0.3, 0.2, 0.1}},
      {"UpdateQuaternionByGyro", {0.0, 0.0, 1.0, 0.1}},
      {"UpdateQuaternionByGyroRK4", {0.0, 0.0, 1.0, 0.1}},
      {"UpdateQuaternionByMahony", join(step, {2.0, kGravity})},
      {"UpdateYawPitchRollByMahony", join(step, {2.0, kGravity})},
      {"UpdateQuaternionByMahonyAdaptive", join(join(step, window), {0.5, kGravity})},
      {"UpdateYawPitchRollByMahonyAdaptive", join(join(step, window), {0.5, kGravity})},
      {"ComputeAdaptiveKp", join(join({12.0}, window), {kGravity})},
      {"UpdateQuaternionSeriesByMahony", {0.01, 2.0, 0.5, kGravity}},
      {"UpdateYawPitchRollSeriesByMahony", {0.01, 2.0, 0.5, kGravity}},
      {"UpdateQuaternionSeriesByMahonyAdaptive", join(join({0.01}, window), {0.5, kGravity})},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive", join(join({0.01}, window), {0.5, kGravity})},
      {"IsStableAccWindow", {0.01, 9.0, 10.5}},
      {"GetInitialQuaternionFromAcc", {0.01, 9.0, 10.5}},
      {"GetBiasCalibrationParameters", thresholds},
      {"GetIMUCalibrationParameters", thresholds},
      {"GetBiasCalibrationParameters6", thresholds},
      {"GetIMUCalibrationParameters6", thresholds},
  };
  return defaults;
}

// count samples of width doubles that change from sample to sample.
std::vector<Run> VaryingSeries(std::size_t width, std::int32_t count, double phase) {
  std::vector<Run> runs;
  for (std::int32_t i = 0; i < count; ++i) {
    std::vector<double> sample(width);
    for (std::size_t k = 0; k < width; ++k) sample[k] = 0.25 * static_cast<double>((i + k) % 5) - 0.5 + phase;
    if (width == 3) sample[2] += 9.75;  // a reading near gravity
    runs.push_back({1, sample});
  }
  return runs;
}

// count samples of width doubles in runs of runLength identical samples,
// changing from run to run: long series in few bytes.
std::vector<Run> RunsOfSamples(std::size_t width, std::int32_t count, std::size_t runLength, double phase) {
  std::vector<Run> runs;
  const std::vector<Run> samples = VaryingSeries(width, (count + static_cast<std::int32_t>(runLength) - 1) /
                                                            static_cast<std::int32_t>(runLength), phase);
  std::size_t left = static_cast<std::size_t>(count);
  for (const Run& sample : samples) {
    runs.push_back({std::min(runLength, left), sample.sample});
    left -= runs.back().length;
  }
  return runs;
}

std::vector<double> FixedInput(std::size_t width) {
  if (width == 4) return {0.9, 0.1, -0.3, 0.3};
  if (width == 3) return {0.1, -0.2, 0.3};
  std::vector<double> record(width, 0.1);  // biases, then scales of 1
  for (std::size_t k = 3; k < width; k += 6) {
    for (std::size_t j = k; j < k + 3 && j < width; ++j) record[j] = 1.0;
  }
  return record;
}

Seed PlausibleSeed(const ExportEntry& entry) {
  Seed seed;
  seed.file = entry.name;
  seed.entry = &entry;
  const auto& defaults = ScalarDefaults();
  if (const auto found = defaults.find(entry.name); found != defaults.end()) seed.scalars = found->second;
  // The stillness exports get a still window, the others changing samples.
  const bool still = std::string(entry.name).find("Acc") != std::string::npos;
  double phase = 0.0;
  for (const ParamSpec& param : entry.params) {
    if (param.kind == ParamKind::Selector) seed.selectors.push_back(param.width);
    if (param.kind == ParamKind::In) {
      seed.inputs.push_back({{1, FixedInput(static_cast<std::size_t>(param.width))}});
    }
    if (param.kind == ParamKind::SeriesIn && still) seed.inputs.push_back({{4, {0.1, -0.2, 9.8}}});
    if (param.kind == ParamKind::SeriesIn && !still) {
      seed.inputs.push_back(VaryingSeries(static_cast<std::size_t>(param.width), seed.count, phase));
      phase += 0.125;
    }
  }
  return seed;
}

// The input with the most elements, as the alias byte numbers the inputs.
int LargestInput(const ExportEntry& entry) {
  int index = 0, best = 0, bestWidth = -1;
  for (const ParamSpec& param : entry.params) {
    if (!IsInput(param.kind)) continue;
    const int width = param.kind == ParamKind::SeriesIn ? 1000 + param.width : param.width;
    if (width > bestWidth) best = index, bestWidth = width;
    ++index;
  }
  return best;
}

bool HasInputAndDoubleOutput(const ExportEntry& entry) {
  bool input = false, output = false;
  for (const ParamSpec& param : entry.params) {
    input = input || IsInput(param.kind);
    output = output || param.kind == ParamKind::Out || param.kind == ParamKind::SeriesOut;
  }
  return input && output;
}

Seed SpecialSeed(const ExportEntry& entry) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  const std::vector<double> specials = {kNaN, -0.0, kInfinity, 5e-324, 1e300, -kInfinity, 1e-12, 0.0};
  Seed seed = PlausibleSeed(entry);
  seed.file += "-special";
  seed.count = 3;
  for (std::size_t i = 0; i < seed.scalars.size() || i < entry.params.size(); ++i) {
    if (i >= seed.scalars.size()) seed.scalars.push_back(0.0);
    seed.scalars[i] = specials[i % specials.size()];
  }
  std::size_t next = 0;
  for (std::vector<Run>& runs : seed.inputs) {
    for (Run& run : runs) {
      for (double& value : run.sample) value = specials[next++ % specials.size()];
    }
    if (runs.size() > 3) runs.resize(3);
  }
  return seed;
}

// A six-pose recording: eight still samples per pose in pose order, the
// accelerometer reading bias + gravity / scale on the pose's axis.
std::vector<Run> SixPoseAcc(const std::vector<double>& bias, const std::vector<double>& scale) {
  std::vector<Run> runs;
  for (int pose = 0; pose < 6; ++pose) {
    std::vector<double> sample = bias;
    const std::size_t axis = static_cast<std::size_t>(pose / 2);
    sample[axis] += (pose % 2 == 0 ? kGravity : -kGravity) / scale[axis];
    runs.push_back({8, sample});
  }
  return runs;
}

std::vector<Run> Rows(const std::vector<Run>& acc, const std::vector<double>& gyro) {
  std::vector<Run> rows;
  for (const Run& run : acc) {
    std::vector<double> row = run.sample;
    row.insert(row.end(), gyro.begin(), gyro.end());
    rows.push_back({run.length, row});
  }
  return rows;
}

std::vector<Seed> CalibrationSeeds(const ExportEntry& entry) {
  std::vector<Seed> seeds;
  const std::vector<double> gyro = {0.01, -0.02, 0.03};
  const struct {
    const char* suffix;
    std::vector<double> bias, scale;
  } models[] = {{"-ideal", {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}}, {"-biased", {0.1, -0.2, 0.3}, {1.02, 0.98, 1.0}}};
  for (const auto& model : models) {
    Seed seed = PlausibleSeed(entry);
    seed.file += model.suffix;
    seed.count = 48;
    const std::vector<Run> acc = SixPoseAcc(model.bias, model.scale);
    if (seed.inputs.size() == 2) seed.inputs = {acc, {{48, gyro}}};
    if (seed.inputs.size() == 1) seed.inputs = {Rows(acc, gyro)};
    seeds.push_back(seed);
  }
  return seeds;
}

std::vector<Seed> ApplyIMUCalibrationSeeds(const ExportEntry& entry) {
  std::vector<Seed> seeds;
  const struct {
    const char* suffix;
    std::int32_t columns, calibrationCount;
  } layouts[] = {{"-rows", 6, 12}, {"-triplets", 3, 6}, {"-mismatch", 6, 6}};
  for (const auto& layout : layouts) {
    Seed seed;
    seed.file = std::string(entry.name) + layout.suffix;
    seed.entry = &entry;
    seed.selectors = {layout.columns, layout.calibrationCount};
    seed.inputs = {VaryingSeries(static_cast<std::size_t>(layout.columns), seed.count, 0.0),
                   {{1, FixedInput(static_cast<std::size_t>(layout.calibrationCount))}}};
    seeds.push_back(seed);
  }
  return seeds;
}

bool HasSeriesOutput(const ExportEntry& entry) {
  for (const ParamSpec& param : entry.params) {
    if (param.kind == ParamKind::SeriesOut) return true;
  }
  return false;
}

// The plausible call with count samples, its series in runs of 16 samples.
Seed LongSeed(const Seed& plausible, const std::string& suffix, std::int32_t count) {
  Seed seed = plausible;
  seed.file += suffix;
  seed.count = count;
  double phase = 0.0;
  std::size_t input = 0;
  for (const ParamSpec& param : seed.entry->params) {
    if (!IsInput(param.kind)) continue;
    std::vector<Run>& runs = seed.inputs.at(input++);
    if (param.kind != ParamKind::SeriesIn) continue;
    runs = RunsOfSamples(runs.front().sample.size(), count, 16, phase);
    phase += 0.125;
  }
  return seed;
}

// Past one 256-sample block: one sample more, and several blocks with the
// output more than a block of doubles ahead of the input and behind it.
std::vector<Seed> BlockSeeds(const ExportEntry& entry) {
  const Seed plausible = entry.name == std::string("ApplyIMUCalibration") ? ApplyIMUCalibrationSeeds(entry)[0]
                                                                         : PlausibleSeed(entry);
  // 600 samples: past two blocks, and enough for the output to reach the
  // input from more than a block of quaternions (1024 doubles) away; longer
  // seeds would only slow every input derived from them.
  constexpr std::int32_t kSeveralBlocks = 600;
  // The aliased calls also run with separate arrays, so no separate seed of
  // several blocks is needed.
  std::vector<Seed> seeds = {LongSeed(plausible, "-blocks-257", 257)};
  const int input = LargestInput(entry);
  for (const auto& [suffix, shift] : {std::pair{"-blocks-ahead", 1024 + 5}, std::pair{"-blocks-behind", -(1024 + 3)}}) {
    Seed seed = LongSeed(plausible, suffix, kSeveralBlocks);
    seed.alias = AliasByte(input, kLongShift);
    seed.shift = shift;
    seeds.push_back(seed);
  }
  return seeds;
}

std::vector<Seed> SeedsOf(const ExportEntry& entry) {
  const std::string name = entry.name;
  if (name == "ApplyIMUCalibration") {
    std::vector<Seed> seeds = ApplyIMUCalibrationSeeds(entry);
    for (const Seed& seed : BlockSeeds(entry)) seeds.push_back(seed);
    return seeds;
  }
  std::vector<Seed> seeds = {PlausibleSeed(entry), SpecialSeed(entry)};
  if (HasInputAndDoubleOutput(entry)) {
    Seed aliased = PlausibleSeed(entry);
    aliased.file += "-aliased";
    aliased.alias = AliasByte(LargestInput(entry), kSameStart);
    seeds.push_back(aliased);
  }
  if (HasSeriesOutput(entry)) {
    for (const Seed& seed : BlockSeeds(entry)) seeds.push_back(seed);
  }
  if (name.find("CalibrationParameters") != std::string::npos) {
    for (const Seed& seed : CalibrationSeeds(entry)) seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const ExportEntry& entry : ExportTable()) {
    for (const Seed& seed : SeedsOf(entry)) {
      if (!Write(argv[1], seed)) return 1;
      ++written;
    }
  }
  for (int k = 0; k < kGeneratedCalibrationSeeds; ++k) {
    SplitMix64 random(static_cast<std::uint64_t>(k) + 1);
    const std::string name = "SixPoseCalibration-generated-" + std::to_string(k + 1);
    if (!WriteBytes(argv[1], name, SixPoseCalibrationCall(random, 4096))) return 1;
    ++written;
  }
  std::printf("%d seeds written to %s\n", written, argv[1]);
  return 0;
}
