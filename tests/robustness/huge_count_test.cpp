// Every series, window and calibration export called with count = INT32_MAX on
// arrays of a few samples, in a child process whose address space is limited
// to a little more than it already uses.
//
// The export must reserve its internal sequences, tens of gigabytes for that
// count, before it reads a single sample: the reservation fails with
// std::bad_alloc, which the export turns into result 0 with its output
// untouched. Each small array ends at a page boundary followed by an
// inaccessible page, so an export that reads (or writes) before reserving,
// or that walks the caller's array without a sequence, faults at once and the
// child dies. The child reports through its exit status.
//
// Linux only (fork, setrlimit, mmap); not run under AddressSanitizer, which
// cannot work under an address-space limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "orvanta.h"

namespace {

constexpr std::int32_t kHugeCount = std::numeric_limits<std::int32_t>::max();

// Room the child gets beyond what it already maps, far below what any
// sequence of kHugeCount entries needs (at least 24 bytes per entry).
constexpr std::size_t kHeadroomBytes = std::size_t{1} << 30;

// Doubles in the output array, which must stay untouched.
constexpr std::size_t kOutputDoubles = 24;

constexpr double kOutputSentinel = -12345.678;
constexpr std::int32_t kFlagSentinel = 0x5a5a5a5a;

// An array of n elements that ends where an inaccessible page begins.
template <class T>
class GuardedArray {
 public:
  GuardedArray(std::size_t n, T fill) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (n * sizeof(T) + page - 1) / page;
    length_ = (dataPages + 1) * page;
    void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + dataPages * page, page, PROT_NONE) != 0) std::abort();
    data_ = reinterpret_cast<T*>(base_ + dataPages * page - n * sizeof(T));
    for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    size_ = n;
  }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;
  ~GuardedArray() { munmap(base_, length_); }

  T* data() const { return data_; }
  bool AllEqual(T value) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (std::memcmp(&data_[i], &value, sizeof(T)) != 0) return false;
    }
    return true;
  }

 private:
  char* base_ = nullptr;
  std::size_t length_ = 0;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// The arrays one call may use: every series input holds one sample, so that
// reading a second sample before the reservation faults. Inputs hold
// plausible readings: a quaternion, a still accelerometer sample, a
// calibration record.
struct SmallArrays {
  GuardedArray<double> triplet{3, 0.5};
  GuardedArray<double> secondTriplet{3, 0.25};
  GuardedArray<double> quaternion{4, 0.5};
  GuardedArray<double> row{6, 0.5};
  GuardedArray<double> reference{4, 0.5};
  GuardedArray<double> vector{3, 1.0};
  GuardedArray<double> record{12, 1.0};
  GuardedArray<double> output{kOutputDoubles, kOutputSentinel};
  GuardedArray<std::int32_t> flag{1, kFlagSentinel};
};

using HugeCall = std::function<std::int32_t(const SmallArrays&)>;

struct HugeCase {
  const char* name;
  HugeCall call;
};

void PrintTo(const HugeCase& hugeCase, std::ostream* stream) { *stream << hugeCase.name; }

// The calibration thresholds: a 1-sample period, 2-sample windows.
#define ORVANTA_THRESHOLDS 1.0, 2.0, 1.0, 0.3, 0.01, 9.80665, 0.5, 2.0

const std::vector<HugeCase>& HugeCases() {
  static const std::vector<HugeCase> cases = {
      {"GetQuaternionSeriesFromYawPitchRollSeries",
       [](const SmallArrays& a) {
         return GetQuaternionSeriesFromYawPitchRollSeries(a.triplet.data(), kHugeCount, a.output.data());
       }},
      {"QuaternionSeriesRotateVector3",
       [](const SmallArrays& a) {
         return QuaternionSeriesRotateVector3(a.quaternion.data(), kHugeCount, a.vector.data(), a.output.data());
       }},
      {"GetYawPitchRollSeries",
       [](const SmallArrays& a) { return GetYawPitchRollSeries(a.quaternion.data(), kHugeCount, a.output.data()); }},
      {"GetBodyQuaternionSeries",
       [](const SmallArrays& a) {
         return GetBodyQuaternionSeries(a.quaternion.data(), a.reference.data(), kHugeCount, a.output.data());
       }},
      {"GetBodyYawPitchRollSeries",
       [](const SmallArrays& a) {
         return GetBodyYawPitchRollSeries(a.quaternion.data(), a.reference.data(), kHugeCount, a.output.data());
       }},
      {"GetWorldQuaternionSeries",
       [](const SmallArrays& a) {
         return GetWorldQuaternionSeries(a.quaternion.data(), a.reference.data(), kHugeCount, a.output.data());
       }},
      {"GetWorldYawPitchRollSeries",
       [](const SmallArrays& a) {
         return GetWorldYawPitchRollSeries(a.quaternion.data(), a.reference.data(), kHugeCount, a.output.data());
       }},
      {"UpdateQuaternionSeriesByGyro",
       [](const SmallArrays& a) {
         return UpdateQuaternionSeriesByGyro(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01, a.output.data());
       }},
      {"UpdateQuaternionSeriesByGyroRK4",
       [](const SmallArrays& a) {
         return UpdateQuaternionSeriesByGyroRK4(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                                a.output.data());
       }},
      {"UpdateYawPitchRollSeriesByGyro",
       [](const SmallArrays& a) {
         return UpdateYawPitchRollSeriesByGyro(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                               a.output.data());
       }},
      {"UpdateYawPitchRollSeriesByGyroRK4",
       [](const SmallArrays& a) {
         return UpdateYawPitchRollSeriesByGyroRK4(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                                  a.output.data());
       }},
      {"UpdateQuaternionSeriesByMahony",
       [](const SmallArrays& a) {
         return UpdateQuaternionSeriesByMahony(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                               kHugeCount, 0.01, 2.0, 0.1, 9.80665, a.output.data());
       }},
      {"UpdateYawPitchRollSeriesByMahony",
       [](const SmallArrays& a) {
         return UpdateYawPitchRollSeriesByMahony(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                 kHugeCount, 0.01, 2.0, 0.1, 9.80665, a.output.data());
       }},
      {"UpdateQuaternionSeriesByMahonyAdaptive",
       [](const SmallArrays& a) {
         return UpdateQuaternionSeriesByMahonyAdaptive(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                       kHugeCount, 0.01, 2.0, 0.05, 10.3, 14.7, 9.3, 4.9, 0.1, 9.80665,
                                                       a.output.data());
       }},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive",
       [](const SmallArrays& a) {
         return UpdateYawPitchRollSeriesByMahonyAdaptive(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                         kHugeCount, 0.01, 2.0, 0.05, 10.3, 14.7, 9.3, 4.9, 0.1,
                                                         9.80665, a.output.data());
       }},
      {"GetMeanVector3",
       [](const SmallArrays& a) { return GetMeanVector3(a.triplet.data(), kHugeCount, a.output.data()); }},
      {"GetVarianceVector3",
       [](const SmallArrays& a) { return GetVarianceVector3(a.triplet.data(), kHugeCount, a.output.data()); }},
      {"GetMeanNorm", [](const SmallArrays& a) { return GetMeanNorm(a.triplet.data(), kHugeCount, a.output.data()); }},
      {"IsStableAccWindow",
       [](const SmallArrays& a) {
         return IsStableAccWindow(a.triplet.data(), kHugeCount, 1.0, 0.1, 10.0, a.flag.data());
       }},
      {"GetInitialQuaternionFromAcc",
       [](const SmallArrays& a) {
         return GetInitialQuaternionFromAcc(a.triplet.data(), kHugeCount, 1.0, 0.1, 10.0, a.output.data());
       }},
      {"GetBiasCalibrationParameters",
       [](const SmallArrays& a) {
         return GetBiasCalibrationParameters(a.triplet.data(), a.secondTriplet.data(), kHugeCount, ORVANTA_THRESHOLDS,
                                             a.output.data());
       }},
      {"GetIMUCalibrationParameters",
       [](const SmallArrays& a) {
         return GetIMUCalibrationParameters(a.triplet.data(), a.secondTriplet.data(), kHugeCount, ORVANTA_THRESHOLDS,
                                            a.output.data());
       }},
      {"GetBiasCalibrationParameters6",
       [](const SmallArrays& a) {
         return GetBiasCalibrationParameters6(a.row.data(), kHugeCount, ORVANTA_THRESHOLDS, a.output.data());
       }},
      {"GetIMUCalibrationParameters6",
       [](const SmallArrays& a) {
         return GetIMUCalibrationParameters6(a.row.data(), kHugeCount, ORVANTA_THRESHOLDS, a.output.data());
       }},
      {"ApplyCalibration",
       [](const SmallArrays& a) {
         return ApplyCalibration(a.triplet.data(), kHugeCount, a.record.data(), a.output.data());
       }},
      {"ApplyIMUCalibrationTriplets",
       [](const SmallArrays& a) {
         return ApplyIMUCalibration(a.triplet.data(), kHugeCount, 3, a.record.data(), 6, a.output.data());
       }},
      {"ApplyIMUCalibrationRows",
       [](const SmallArrays& a) {
         return ApplyIMUCalibration(a.row.data(), kHugeCount, 6, a.record.data(), 12, a.output.data());
       }},
  };
  return cases;
}

#undef ORVANTA_THRESHOLDS

// Exit statuses of the child.
enum ChildStatus : int { kPassed = 0, kResultNotZero = 1, kOutputWritten = 2, kLimitNotSet = 3 };

// Bytes of address space the process maps now.
std::size_t MappedBytes() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void RunInChild(const HugeCall& call) {
  const SmallArrays arrays;
  const rlimit limit{MappedBytes() + kHeadroomBytes, MappedBytes() + kHeadroomBytes};
  if (MappedBytes() == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(kLimitNotSet);
  const std::int32_t result = call(arrays);
  if (result != 0) _exit(kResultNotZero);
  if (!arrays.output.AllEqual(kOutputSentinel) || !arrays.flag.AllEqual(kFlagSentinel)) _exit(kOutputWritten);
  _exit(kPassed);
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "child stopped abnormally";
  switch (WEXITSTATUS(status)) {
    case kPassed:
      return "passed";
    case kResultNotZero:
      return "result was not 0";
    case kOutputWritten:
      return "an output was written";
    case kLimitNotSet:
      return "could not limit the address space";
  }
  return "child exited with status " + std::to_string(WEXITSTATUS(status));
}

// The premise of the cases below: under the limit a sequence of kHugeCount
// samples cannot be reserved.
TEST(HugeCountLimit, RefusesTheReservationOfAHugeSequence) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    RunInChild([](const SmallArrays&) -> std::int32_t {
      try {
        std::vector<double> sequence;
        sequence.reserve(3 * static_cast<std::size_t>(kHugeCount));
        return 1;
      } catch (const std::bad_alloc&) {
        return 0;
      }
    });
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Describe(status), "passed");
}

class HugeCountTest : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeCountTest, FailsWithOutputsUntouchedAndTheProcessLives) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) RunInChild(GetParam().call);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Describe(status), "passed") << GetParam().name << " with count = INT32_MAX";
}

INSTANTIATE_TEST_SUITE_P(SeriesWindowAndCalibrationExports, HugeCountTest, testing::ValuesIn(HugeCases()),
                         [](const testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

}  // namespace
