// Several threads run the series, statistics and calibration exports at once
// on one shared, read-only recording, each into outputs of its own; every
// result must be bit-for-bit the single-threaded one. Built and run under
// ThreadSanitizer by scripts/test.d/35-tsan.sh, and as a plain test elsewhere.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvanta.h"
#include "recording_generator.h"

namespace {

// Also the barrier's count and the divisor that spreads the threads' first jobs, so all three uses
// change together.
constexpr int kThreads = 4;
constexpr int kRounds = 8;
constexpr double kSamplePeriod = 0.01;  // s
constexpr double kGravity = 9.80665;    // m/s^2

// The shared inputs: a noisy six-pose recording of a biased, scaled
// accelerometer and its attitude series, built once and then only read.
struct SharedInputs {
  std::vector<double> acc, gyro, rows;  // 3, 3 and 6 doubles per sample
  std::vector<double> attitudes;        // 4 per sample, from the gyroscope
  std::vector<double> yawPitchRolls;    // 3 per sample
  // The library takes quaternions scalar first, so this is the identity attitude.
  std::vector<double> start{1.0, 0.0, 0.0, 0.0};
  // Already of unit length: 0.81 + 0.01 + 0.09 + 0.09 = 1.
  std::vector<double> reference{0.9, 0.1, -0.3, 0.3};
  std::vector<double> vector{0.1, -0.2, 9.8};
  // Twelve entries, the length ApplyIMUCalibration is told below; ApplyCalibration receives only
  // the pointer, so the record must not be shortened.
  std::vector<double> record{0.05, -0.1, 0.15, 1.01, 0.99, 1.0, 0.001, -0.002, 0.003, 1.0, 1.0, 1.0};
  std::int32_t count = 0;
  std::int32_t stillStart = 0, stillCount = 0;  // the first still phase

  // stillStart counts samples and acc holds three doubles for each, so a phase starting at sample
  // 10 begins at index 30. Only stillCount samples from here belong to the phase.
  const double* StillAcc() const { return acc.data() + 3 * stillStart; }
};

SharedInputs MakeInputs() {
  orvanta_sim::SixPoseOptions options;
  options.samplePeriod = kSamplePeriod;
  options.stillSampleCount = 150;
  options.turnSampleCount = 50;
  options.errors.accBias = {0.1, -0.2, 0.3};
  options.errors.accScale = {1.02, 0.98, 1.0};
  options.errors.gyroBias = {0.01, -0.02, 0.03};
  options.errors.accNoise = 0.01;
  options.errors.gyroNoise = 0.001;
  const orvanta_sim::Recording recording = orvanta_sim::GenerateSixPoseRecording(options);

  SharedInputs inputs;
  inputs.acc = recording.AccArray();
  inputs.gyro = recording.GyroArray();
  inputs.rows = recording.Rows();
  inputs.count = static_cast<std::int32_t>(recording.size());
  inputs.stillStart = static_cast<std::int32_t>(recording.stillPhases.at(0).start);
  inputs.stillCount = static_cast<std::int32_t>(recording.stillPhases.at(0).count);
  const std::size_t n = recording.size();
  // The exports write through raw pointers, so both vectors need their full size before data() is
  // passed on.
  inputs.attitudes.resize(4 * n);
  inputs.yawPitchRolls.resize(3 * n);
  // The angles are derived from the attitudes, so this call has to come first. Both calls are
  // repeated as jobs with the same arguments, and the test asserts there that they return 1.
  UpdateQuaternionSeriesByGyro(inputs.start.data(), inputs.gyro.data(), inputs.count, kSamplePeriod,
                               inputs.attitudes.data());
  GetYawPitchRollSeries(inputs.attitudes.data(), inputs.count, inputs.yawPitchRolls.data());
  return inputs;
}

// One export call: fills its private output and returns the result.
struct Job {
  std::string name;
  // The buffer is allocated with exactly this size, so it must cover everything the export writes
  // for the shared sample count.
  std::size_t outputSize;  // doubles
  // The lambdas stored here capture nothing and get the inputs as const, so several threads can
  // call the same Job at once.
  std::function<std::int32_t(const SharedInputs&, double*)> run;
};

// A macro because it expands to eight consecutive arguments; the four calibration exports thus run
// with identical settings, whichever input layout they read.
#define ORVANTA_THRESHOLDS kSamplePeriod, 0.5, 0.1, 0.2, 0.01, kGravity, 0.8, 1.2

// Output sizes are fixed from in.count now, while the lambdas read the count of the inputs they
// are later given. Jobs must therefore run on the same inputs they were built from.
std::vector<Job> MakeJobs(const SharedInputs& in) {
  const std::size_t n = static_cast<std::size_t>(in.count);
  return {
      {"GetQuaternionSeriesFromYawPitchRollSeries", 4 * n,
       [](const SharedInputs& s, double* out) {
         return GetQuaternionSeriesFromYawPitchRollSeries(s.yawPitchRolls.data(), s.count, out);
       }},
      {"QuaternionSeriesRotateVector3", 3 * n,
       [](const SharedInputs& s, double* out) {
         return QuaternionSeriesRotateVector3(s.attitudes.data(), s.count, s.vector.data(), out);
       }},
      {"GetYawPitchRollSeries", 3 * n,
       [](const SharedInputs& s, double* out) { return GetYawPitchRollSeries(s.attitudes.data(), s.count, out); }},
      {"GetBodyQuaternionSeries", 4 * n,
       [](const SharedInputs& s, double* out) {
         return GetBodyQuaternionSeries(s.attitudes.data(), s.reference.data(), s.count, out);
       }},
      {"GetBodyYawPitchRollSeries", 3 * n,
       [](const SharedInputs& s, double* out) {
         return GetBodyYawPitchRollSeries(s.attitudes.data(), s.reference.data(), s.count, out);
       }},
      {"GetWorldQuaternionSeries", 4 * n,
       [](const SharedInputs& s, double* out) {
         return GetWorldQuaternionSeries(s.attitudes.data(), s.reference.data(), s.count, out);
       }},
      {"GetWorldYawPitchRollSeries", 3 * n,
       [](const SharedInputs& s, double* out) {
         return GetWorldYawPitchRollSeries(s.attitudes.data(), s.reference.data(), s.count, out);
       }},
      {"UpdateQuaternionSeriesByGyro", 4 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateQuaternionSeriesByGyro(s.start.data(), s.gyro.data(), s.count, kSamplePeriod, out);
       }},
      {"UpdateQuaternionSeriesByGyroRK4", 4 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateQuaternionSeriesByGyroRK4(s.start.data(), s.gyro.data(), s.count, kSamplePeriod, out);
       }},
      {"UpdateYawPitchRollSeriesByGyro", 3 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateYawPitchRollSeriesByGyro(s.start.data(), s.gyro.data(), s.count, kSamplePeriod, out);
       }},
      {"UpdateYawPitchRollSeriesByGyroRK4", 3 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateYawPitchRollSeriesByGyroRK4(s.start.data(), s.gyro.data(), s.count, kSamplePeriod, out);
       }},
      {"UpdateQuaternionSeriesByMahony", 4 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateQuaternionSeriesByMahony(s.start.data(), s.gyro.data(), s.acc.data(), s.count, kSamplePeriod, 2.0,
                                               0.1, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahony", 3 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateYawPitchRollSeriesByMahony(s.start.data(), s.gyro.data(), s.acc.data(), s.count, kSamplePeriod,
                                                 2.0, 0.1, kGravity, out);
       }},
      {"UpdateQuaternionSeriesByMahonyAdaptive", 4 * n,
       [](const SharedInputs& s, double* out) {
         // The four multiples of kGravity come to about 10.30, 14.71, 9.32 and 4.90 m/s^2.
         return UpdateQuaternionSeriesByMahonyAdaptive(s.start.data(), s.gyro.data(), s.acc.data(), s.count,
                                                       kSamplePeriod, 2.0, 0.05, 1.05 * kGravity, 1.5 * kGravity,
                                                       0.95 * kGravity, 0.5 * kGravity, 0.1, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive", 3 * n,
       [](const SharedInputs& s, double* out) {
         return UpdateYawPitchRollSeriesByMahonyAdaptive(s.start.data(), s.gyro.data(), s.acc.data(), s.count,
                                                         kSamplePeriod, 2.0, 0.05, 1.05 * kGravity, 1.5 * kGravity,
                                                         0.95 * kGravity, 0.5 * kGravity, 0.1, kGravity, out);
       }},
      {"GetMeanVector3", 3,
       [](const SharedInputs& s, double* out) { return GetMeanVector3(s.acc.data(), s.count, out); }},
      {"GetVarianceVector3", 3,
       [](const SharedInputs& s, double* out) { return GetVarianceVector3(s.acc.data(), s.count, out); }},
      {"GetMeanNorm", 1, [](const SharedInputs& s, double* out) { return GetMeanNorm(s.acc.data(), s.count, out); }},
      {"IsStableAccWindow", 1,
       [](const SharedInputs& s, double* out) {
         // The export reports its answer through an int32 pointer, so a local takes it and is then
         // widened to the double output without loss. Starting from -1 keeps a flag that was never
         // written distinct from both 0 and 1.
         std::int32_t stable = -1;
         const std::int32_t result = IsStableAccWindow(s.StillAcc(), s.stillCount, 0.01, 9.0, 10.5, &stable);
         *out = stable;
         return result;
       }},
      {"GetInitialQuaternionFromAcc", 4,
       [](const SharedInputs& s, double* out) {
         return GetInitialQuaternionFromAcc(s.StillAcc(), s.stillCount, 0.01, 9.0, 10.5, out);
       }},
      {"GetBiasCalibrationParameters", 9,
       [](const SharedInputs& s, double* out) {
         return GetBiasCalibrationParameters(s.acc.data(), s.gyro.data(), s.count, ORVANTA_THRESHOLDS, out);
       }},
      {"GetIMUCalibrationParameters", 12,
       [](const SharedInputs& s, double* out) {
         return GetIMUCalibrationParameters(s.acc.data(), s.gyro.data(), s.count, ORVANTA_THRESHOLDS, out);
       }},
      {"GetBiasCalibrationParameters6", 9,
       [](const SharedInputs& s, double* out) {
         // Reads the interleaved rows, six doubles per sample, where the variant without the 6
         // takes two separate arrays.
         return GetBiasCalibrationParameters6(s.rows.data(), s.count, ORVANTA_THRESHOLDS, out);
       }},
      {"GetIMUCalibrationParameters6", 12,
       [](const SharedInputs& s, double* out) {
         return GetIMUCalibrationParameters6(s.rows.data(), s.count, ORVANTA_THRESHOLDS, out);
       }},
      {"ApplyCalibration", 3 * n,
       [](const SharedInputs& s, double* out) {
         return ApplyCalibration(s.acc.data(), s.count, s.record.data(), out);
       }},
      {"ApplyIMUCalibration", 6 * n,
       [](const SharedInputs& s, double* out) {
         // The 6 matches the doubles per sample in rows, and the 12 matches the entries in record.
         return ApplyIMUCalibration(s.rows.data(), s.count, 6, s.record.data(), 12, out);
       }},
  };
}

#undef ORVANTA_THRESHOLDS

struct Outcome {
  std::int32_t result = -1;
  std::vector<double> output;
};

// Each call allocates its own buffer, so concurrent runs share nothing but the inputs. The zero
// fill gives any element an export leaves untouched a defined value; otherwise the bitwise
// comparison could differ on leftover memory.
Outcome RunJob(const Job& job, const SharedInputs& inputs) {
  Outcome outcome;
  outcome.output.assign(job.outputSize, 0.0);
  outcome.result = job.run(inputs, outcome.output.data());
  return outcome;
}

// Compares bytes rather than values: 0.0 and -0.0 count as different, and a NaN equals another
// with the same bits, which == would get the other way round. The sizes are tested first, so
// memcmp never reads past the shorter buffer.
bool SameBits(const Outcome& a, const Outcome& b) {
  return a.result == b.result && a.output.size() == b.output.size() &&
         std::memcmp(a.output.data(), b.output.data(), a.output.size() * sizeof(double)) == 0;
}

TEST(ConcurrentExports, EveryThreadGetsTheSingleThreadedResults) {
  const SharedInputs inputs = MakeInputs();
  ASSERT_GT(inputs.count, 0) << "the recording generator gave no samples";
  const std::vector<Job> jobs = MakeJobs(inputs);

  // Filled completely before any thread starts and only read afterwards, so the threads can
  // compare against it without a lock.
  std::vector<Outcome> expected;
  for (const Job& job : jobs) {
    expected.push_back(RunJob(job, inputs));
    // Every call succeeds on this recording, so the threads run each
    // export's whole computation, the calibration fit included.
    ASSERT_EQ(expected.back().result, 1) << job.name;
  }
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    // A result of 1 was asserted for the call itself; the answer it gives is in the output and
    // needs a check of its own.
    if (jobs[j].name == "IsStableAccWindow") {
      ASSERT_EQ(expected[j].output[0], 1.0) << "the first phase is still";
    }
  }

  // Each thread runs every job kRounds times, starting at a job of its own
  // so that different exports overlap; mismatches are counted per job.
  std::vector<std::vector<int>> mismatches(kThreads, std::vector<int>(jobs.size(), 0));
  // Holds the threads until all have arrived, so that an early one does not finish much of its
  // work alone. The count must equal the number of threads that arrive, or the waiting ones would
  // block forever.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    // Everything else is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
          // Multiplying before dividing spreads the starts evenly: with 26 jobs the four threads
          // begin at 0, 6, 13 and 19. The modulo wraps round, so thread 3 reaches job 0 at k = 7
          // and every thread still covers each job once per round.
          const std::size_t j = (k + static_cast<std::size_t>(t) * jobs.size() / kThreads) % jobs.size();
          // A thread writes only to its own row, and the outer vector is never resized, so the
          // counters need no atomics. Failures are reported after the joins, from the main thread.
          if (!SameBits(RunJob(jobs[j], inputs), expected[j])) ++mismatches[static_cast<std::size_t>(t)][j];
        }
      }
    });
  }
  // Joining makes the counters visible to this thread and must come before they are read;
  // destroying a thread that is still joinable would also end the program.
  for (std::thread& thread : threads) thread.join();

  // A count ranges from 0 to kRounds, so a failure shows whether a job differed once or in every
  // round.
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      EXPECT_EQ(mismatches[static_cast<std::size_t>(t)][j], 0) << jobs[j].name << " on thread " << t;
    }
  }
}

}  // namespace
