#include "calibration/pose_segmentation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "recording_generator.h"
#include "statics/window_statistics.h"

namespace orvanta {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kG = 9.80665;

struct SearchResult {
  // Pose p owns elements 3p to 3p + 2, its x, y and z variances. Neither array is initialised
  // here, so a result is meaningful only after a scan has filled it.
  std::array<double, 18> variance;
  std::array<std::int32_t, 6> start;
};

// The scan as documented, classifying the samples of every window afresh: the
// reference that ScanStaticPoses must match bit for bit.
template <class Classify>
SearchResult ReferenceScan(const SampleSequence& sequence, std::int32_t windowLength, std::int32_t step,
                           Classify classify) {
  SearchResult r;
  // Infinity lets the first window with finite variances win the strict comparison below, while a
  // window with a NaN variance can never win it.
  r.variance.fill(kInf);
  r.start.fill(-1);
  const auto n = static_cast<std::size_t>(windowLength);
  std::size_t i = 0;
  // Written as a sum because sequence.size() - n would wrap around for a sequence shorter than the
  // window.
  while (i + n <= sequence.size()) {
    const std::int32_t p = classify(i);
    if (p == kNoPose) {
      ++i;
      continue;
    }
    std::size_t j = 1;
    while (j < n && classify(i + j) == p) ++j;
    // Sample i + j broke the run, and every window starting between i and i + j would contain it
    // too, so those starts are skipped. The breaking sample becomes the next start, since it may
    // open a run of its own.
    if (j < n) {
      i += j;
      continue;
    }
    const auto first = static_cast<std::int32_t>(i);
    const Eigen::Vector3d mean = ComputeRangeMeanVector3(sequence, first, windowLength);
    const Eigen::Vector3d v = ComputeRangeVarianceVector3(sequence, first, windowLength, mean);
    const double* best = &r.variance[static_cast<std::size_t>(3 * p)];
    // Windows are ranked by the squared length of their variance vector. The strict comparison
    // keeps the earlier window on a tie.
    if (v.x() * v.x() + v.y() * v.y() + v.z() * v.z() < best[0] * best[0] + best[1] * best[1] + best[2] * best[2]) {
      r.variance[static_cast<std::size_t>(3 * p)] = v.x();
      r.variance[static_cast<std::size_t>(3 * p + 1)] = v.y();
      r.variance[static_cast<std::size_t>(3 * p + 2)] = v.z();
      r.start[static_cast<std::size_t>(p)] = first;
    }
    // The step is taken whether or not the window won. It overlaps windows when shorter than n and
    // leaves samples unread when longer.
    i += static_cast<std::size_t>(step);
  }
  return r;
}

// A sequence as the search reads the caller's interleaved arrays.
SampleArray ArrayOf(const SampleSequence& sequence) {
  static_assert(sizeof(Eigen::Vector3d) == 3 * sizeof(double));
  return {sequence.front().data(), sequence.size(), 3};
}

void ExpectSameResult(const SearchResult& actual, const SearchResult& expected) {
  for (std::size_t k = 0; k < 18; ++k) {
    // Comparing bits also tells 0.0 from -0.0, which a comparison of doubles would accept as
    // equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.variance[k]), std::bit_cast<std::uint64_t>(expected.variance[k]))
        << "variance value " << k;
  }
  EXPECT_EQ(actual.start, expected.start);
}

// Runs of random classes (kNoPose included) with random lengths, and samples
// from a small set of values so that many windows tie on variance.
struct ClassPattern {
  // Paired with samples by index. The class is drawn independently of the sample's value, which
  // works because the scan learns the class only from the callable.
  std::vector<std::int32_t> classes;
  SampleSequence samples;
};

ClassPattern RandomPattern(std::uint32_t seed, std::size_t size, std::size_t longestRun) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<std::int32_t> classOf(-1, 5);
  std::uniform_int_distribution<std::size_t> runLength(1, longestRun);
  std::uniform_int_distribution<int> value(0, 2);
  ClassPattern pattern;
  while (pattern.classes.size() < size) {
    const std::int32_t c = classOf(engine);
    // The last run is cut off at size. Neighbouring runs may draw the same class and merge, so a
    // run can exceed longestRun.
    for (std::size_t k = runLength(engine); k > 0 && pattern.classes.size() < size; --k) {
      pattern.classes.push_back(c);
      pattern.samples.emplace_back(value(engine), value(engine), value(engine));
    }
  }
  return pattern;
}

TEST(ScanStaticPoses, ClassifiesEachSampleAtMostOnceAndMatchesTheReferenceScan) {
  struct Counts {
    std::int32_t windowLength, step;
  };
  // Covers steps below, equal to and above the window length, since each reuses or skips samples
  // differently.
  const Counts counts[] = {{2, 1}, {5, 1}, {5, 2}, {5, 5}, {5, 7}, {20, 1}, {20, 3}, {20, 20}, {20, 50}};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    for (const Counts& c : counts) {
      // Runs of up to three windows give a mix of runs too short to qualify and runs holding
      // several candidates.
      const ClassPattern pattern = RandomPattern(seed, 3000, 3 * static_cast<std::size_t>(c.windowLength));
      std::vector<int> calls(pattern.classes.size(), 0);
      SearchResult actual;
      ScanStaticPoses(
          pattern.samples, c.windowLength, c.step,
          [&](std::size_t index) {
            ++calls[index];
            return pattern.classes[index];
          },
          actual.variance.data(), actual.start.data());
      const SearchResult expected = ReferenceScan(pattern.samples, c.windowLength, c.step,
                                                  [&](std::size_t index) { return pattern.classes[index]; });
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", N " << c.windowLength << ", S " << c.step);
      ExpectSameResult(actual, expected);
      // At most once, not exactly once: long steps and the tail of the sequence leave samples
      // unclassified. The assertion stops at the first excess rather than reporting thousands.
      for (std::size_t k = 0; k < calls.size(); ++k) ASSERT_LE(calls[k], 1) << "sample " << k;
    }
  }
}

TEST(FindStaticPoses, MatchesTheReferenceScanOnANoisyRecording) {
  orvanta_sim::SixPoseOptions options;
  options.poses = {4, 0, 3, 5, 1, 2, 4};
  options.errors.accNoise = 0.02;
  options.errors.accBias = Eigen::Vector3d(0.1, -0.2, 0.3);
  const orvanta_sim::Recording recording = orvanta_sim::GenerateSixPoseRecording(options);
  const SampleSequence acc(recording.acc.begin(), recording.acc.end());
  for (double stepDuration : {0.01, 0.25, 1.0, 1.5}) {
    SearchResult actual;
    const ScanCounts counts = ComputeScanCounts(0.01, 1.0, stepDuration);
    ASSERT_TRUE(ScanCountsFit(counts, acc.size()));
    EXPECT_TRUE(FindStaticPoses(ArrayOf(acc), counts, 0.1, 1.0, actual.variance.data(), actual.start.data()));
    const auto step = static_cast<std::int32_t>(stepDuration / 0.01 + 0.5);
    ExpectSameResult(actual, ReferenceScan(acc, 100, step, [&](std::size_t index) {
                       return ClassifyStaticPose(acc[index], 0.1);
                     }));
  }
}

// A sequence of still segments, each `count` samples of one pose's ideal
// reading.
SampleSequence Segments(std::initializer_list<std::pair<std::int32_t, int>> segments) {
  SampleSequence sequence;
  for (const auto& [pose, count] : segments) {
    for (int k = 0; k < count; ++k) sequence.push_back(orvanta_sim::PoseAxis(pose) * kG);
  }
  return sequence;
}

SearchResult Search(const SampleSequence& sequence, std::int32_t windowLength, std::int32_t step,
                    double maxVariance = 1.0, bool* allFound = nullptr) {
  SearchResult r;
  const bool found = FindStaticPoses(ArrayOf(sequence), {windowLength, step}, 0.1, maxVariance, r.variance.data(),
                                     r.start.data());
  if (allFound != nullptr) *allFound = found;
  return r;
}

TEST(FindStaticPoses, ResumesAtTheSampleThatBrokeARun) {
  // +Z breaks off at sample 2, where a +X run of exactly N = 4 begins.
  const SearchResult r = Search(Segments({{kPosePlusZ, 2}, {kPosePlusX, 4}, {kPosePlusZ, 3}}), 4, 4);
  EXPECT_EQ(r.start[kPosePlusX], 2);
  EXPECT_EQ(r.start[kPosePlusZ], -1);
  EXPECT_EQ(r.variance[3 * kPosePlusZ], kInf);
}

TEST(FindStaticPoses, KeepsTheEarlierOfEqualWindowsAndAStrictlyQuieterLaterOne) {
  SampleSequence ties;
  // The windows at 0, 1 and 2 each hold one 9.8 and one 9.9 and so tie. Appending another 9.9
  // creates a window at 3 with no spread at all.
  for (double z : {9.8, 9.9, 9.8, 9.9}) ties.emplace_back(0.0, 0.0, z);
  EXPECT_EQ(Search(ties, 2, 1).start[kPosePlusZ], 0);

  ties.emplace_back(0.0, 0.0, 9.9);
  const SearchResult quieter = Search(ties, 2, 1);
  EXPECT_EQ(quieter.start[kPosePlusZ], 3);
  EXPECT_EQ(quieter.variance[3 * kPosePlusZ + 2], 0.0);
}

TEST(FindStaticPoses, StepsShorterThanTheWindowOverlapCandidates) {
  SampleSequence phase;
  // The squared deviations sum to 0.48 for the window at 0, to zero at 1 and to 0.0075 at 2, so
  // each step length has a distinct winner.
  for (double z : {9.0, 9.8, 9.8, 9.8, 9.8, 9.7}) phase.emplace_back(0.0, 0.0, z);
  // Windows of N = 4 start at 0, S, 2S, ...: only S = 1 reaches the still
  // window at 1; S = 2 gets the window at 2, S = 4 only the one at 0.
  const std::pair<std::int32_t, std::int32_t> stepAndStart[] = {{1, 1}, {2, 2}, {4, 0}};
  for (const auto& [step, start] : stepAndStart) {
    EXPECT_EQ(Search(phase, 4, step).start[kPosePlusZ], start) << "S = " << step;
  }
}

TEST(FindStaticPoses, AppliesTheVarianceLimitOnlyToTheSixWinners) {
  SampleSequence sequence = Segments({{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}});
  // +Y wobbles by +-0.05 on x: a variance of about 0.0025 in every window.
  for (int k = 20; k < 30; ++k) sequence[static_cast<std::size_t>(k)].x() = k % 2 == 0 ? 0.05 : -0.05;

  // Starts true so that the false expected below must have been written by the call.
  bool allFound = true;
  const SearchResult strict = Search(sequence, 5, 5, 0.002, &allFound);
  EXPECT_FALSE(allFound);
  EXPECT_EQ(strict.start[kPosePlusY], 20);  // still chosen, and reported
  EXPECT_GT(strict.variance[3 * kPosePlusY], 0.002);
  // Each ten-sample segment holds two equally quiet windows, at 10k and 10k + 5, and the earlier
  // one is kept.
  for (std::int32_t k : {0, 1, 3, 4, 5}) EXPECT_EQ(strict.start[static_cast<std::size_t>(k)], 10 * k);

  Search(sequence, 5, 5, 0.003, &allFound);
  EXPECT_TRUE(allFound);
  // The five poses present pass even a limit of 0, so the missing sixth alone makes the flag
  // false.
  Search(Segments({{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}}), 5, 5, 0.0, &allFound);
  EXPECT_FALSE(allFound);  // no -Z
  Search(Segments({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}), 5, 5, 0.0, &allFound);
  EXPECT_TRUE(allFound);  // a limit of 0 admits perfectly still windows
}

// All six must be found and quiet: each pose in turn left out of the
// recording, or wobbling above the limit on one axis, leaves allFound false.
TEST(FindStaticPoses, EveryPoseIsRequiredAndHeldToTheLimit) {
  for (std::int32_t pose = 0; pose < 6; ++pose) {
    SCOPED_TRACE(pose);
    SampleSequence missing;
    SampleSequence noisy;
    for (std::int32_t k = 0; k < 6; ++k) {
      const SampleSequence segment = Segments({{k, 10}});
      if (k != pose) missing.insert(missing.end(), segment.begin(), segment.end());
      noisy.insert(noisy.end(), segment.begin(), segment.end());
    }
    // The wobble runs along an axis across the pose's own, on every axis in
    // turn over the poses, small enough to keep the samples in their class.
    const int axis = (pose / 2 + 1 + pose % 2) % 3;
    for (int k = 0; k < 10; ++k) noisy[static_cast<std::size_t>(10 * pose + k)][axis] = k % 2 == 0 ? 0.05 : -0.05;

    bool allFound = true;
    const SearchResult withoutPose = Search(missing, 5, 5, 0.0, &allFound);
    EXPECT_FALSE(allFound);
    EXPECT_EQ(withoutPose.start[static_cast<std::size_t>(pose)], -1);
    allFound = true;
    const SearchResult wobbling = Search(noisy, 5, 5, 0.002, &allFound);
    EXPECT_FALSE(allFound);
    EXPECT_EQ(wobbling.start[static_cast<std::size_t>(pose)], 10 * pose);
    Search(noisy, 5, 5, 0.003, &allFound);
    EXPECT_TRUE(allFound);
  }
}

}  // namespace
}  // namespace orvanta
