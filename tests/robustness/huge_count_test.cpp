// Every series, window and calibration export called with count = INT32_MAX on
// arrays of a few samples, in a child process whose address space is limited
// to a little more than it already uses. Each small array ends at a page
// boundary followed by an inaccessible page.
//
// What the design guarantees for such a call depends on the path it takes:
// - An export that copies all of its input first (the statistics, the
//   stillness test, the calibrations, and a series whose output overlaps an
//   input, here the same array) reserves its sequences, tens of gigabytes,
//   before it reads a single sample: the reservation fails, the export
//   returns 0 and every output (the input, in place) is untouched. Reading
//   before reserving would touch the guard page and kill the child.
// - A series whose output overlaps no input streams through blocks of a fixed
//   length: it needs no memory that grows with the count, so it does not fail
//   for lack of memory, and reads sample after sample until it reaches the
//   end of the caller's (too short) input, where it faults on the guard page
//   just past the input's last sample, having written nothing beyond the
//   results of the samples it read.
// - The calibrations read the caller's samples in place and hold one window
//   at a time: like a streaming series they need no memory that grows with
//   the count and fault just past the input, having written nothing.
// The child reports through its exit status.
//
// Linux only (fork, setrlimit, mmap, sigaction); not run under
// AddressSanitizer, which cannot work under an address-space limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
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
  // hint: where to map, if that address range is free.
  GuardedArray(std::size_t n, T fill, void* hint = nullptr) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (n * sizeof(T) + page - 1) / page;
    length_ = (dataPages + 1) * page;
    void* base = mmap(hint, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + dataPages * page, page, PROT_NONE) != 0) std::abort();
    data_ = reinterpret_cast<T*>(base_ + dataPages * page - n * sizeof(T));
    for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    size_ = n;
    fill_ = fill;
  }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;
  ~GuardedArray() { munmap(base_, length_); }

  T* data() const { return data_; }
  // The first byte of the inaccessible page, just past the last element.
  const char* end() const { return reinterpret_cast<const char*>(data_ + size_); }
  bool Untouched() const { return AllEqual(fill_); }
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
  T fill_{};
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

// A call with its output at `out`.
using HugeCall = std::function<std::int32_t(const SmallArrays&, double* out)>;

struct HugeCase {
  const char* name;
  HugeCall call;
  // A series: the input array its in-place form writes over. The window
  // exports (none) copy everything first on every call.
  GuardedArray<double> SmallArrays::*series = nullptr;
  // A calibration: the input it reads in place (it has no in-place form, its
  // record being written only at the end).
  GuardedArray<double> SmallArrays::*readInPlace = nullptr;
};

void PrintTo(const HugeCase& hugeCase, std::ostream* stream) { *stream << hugeCase.name; }

// The calibration thresholds: a 1-sample period, 2-sample windows.
#define ORVANTA_THRESHOLDS 1.0, 2.0, 1.0, 0.3, 0.01, 9.80665, 0.5, 2.0

const std::vector<HugeCase>& HugeCases() {
  static const std::vector<HugeCase> cases = {
      {"GetQuaternionSeriesFromYawPitchRollSeries",
       [](const SmallArrays& a, double* out) {
         return GetQuaternionSeriesFromYawPitchRollSeries(a.triplet.data(), kHugeCount, out);
       },
       &SmallArrays::triplet},
      {"QuaternionSeriesRotateVector3",
       [](const SmallArrays& a, double* out) {
         return QuaternionSeriesRotateVector3(a.quaternion.data(), kHugeCount, a.vector.data(), out);
       },
       &SmallArrays::quaternion},
      {"GetYawPitchRollSeries",
       [](const SmallArrays& a, double* out) { return GetYawPitchRollSeries(a.quaternion.data(), kHugeCount, out); },
       &SmallArrays::quaternion},
      {"GetBodyQuaternionSeries",
       [](const SmallArrays& a, double* out) {
         return GetBodyQuaternionSeries(a.quaternion.data(), a.reference.data(), kHugeCount, out);
       },
       &SmallArrays::quaternion},
      {"GetBodyYawPitchRollSeries",
       [](const SmallArrays& a, double* out) {
         return GetBodyYawPitchRollSeries(a.quaternion.data(), a.reference.data(), kHugeCount, out);
       },
       &SmallArrays::quaternion},
      {"GetWorldQuaternionSeries",
       [](const SmallArrays& a, double* out) {
         return GetWorldQuaternionSeries(a.quaternion.data(), a.reference.data(), kHugeCount, out);
       },
       &SmallArrays::quaternion},
      {"GetWorldYawPitchRollSeries",
       [](const SmallArrays& a, double* out) {
         return GetWorldYawPitchRollSeries(a.quaternion.data(), a.reference.data(), kHugeCount, out);
       },
       &SmallArrays::quaternion},
      {"UpdateQuaternionSeriesByGyro",
       [](const SmallArrays& a, double* out) {
         return UpdateQuaternionSeriesByGyro(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01, out);
       },
       &SmallArrays::triplet},
      {"UpdateQuaternionSeriesByGyroRK4",
       [](const SmallArrays& a, double* out) {
         return UpdateQuaternionSeriesByGyroRK4(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                                out);
       },
       &SmallArrays::triplet},
      {"UpdateYawPitchRollSeriesByGyro",
       [](const SmallArrays& a, double* out) {
         return UpdateYawPitchRollSeriesByGyro(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                               out);
       },
       &SmallArrays::triplet},
      {"UpdateYawPitchRollSeriesByGyroRK4",
       [](const SmallArrays& a, double* out) {
         return UpdateYawPitchRollSeriesByGyroRK4(a.quaternion.data(), a.triplet.data(), kHugeCount, 0.01,
                                                  out);
       },
       &SmallArrays::triplet},
      {"UpdateQuaternionSeriesByMahony",
       [](const SmallArrays& a, double* out) {
         return UpdateQuaternionSeriesByMahony(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                               kHugeCount, 0.01, 2.0, 0.1, 9.80665, out);
       },
       &SmallArrays::triplet},
      {"UpdateYawPitchRollSeriesByMahony",
       [](const SmallArrays& a, double* out) {
         return UpdateYawPitchRollSeriesByMahony(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                 kHugeCount, 0.01, 2.0, 0.1, 9.80665, out);
       },
       &SmallArrays::triplet},
      {"UpdateQuaternionSeriesByMahonyAdaptive",
       [](const SmallArrays& a, double* out) {
         return UpdateQuaternionSeriesByMahonyAdaptive(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                       kHugeCount, 0.01, 2.0, 0.05, 10.3, 14.7, 9.3, 4.9, 0.1, 9.80665,
                                                       out);
       },
       &SmallArrays::triplet},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive",
       [](const SmallArrays& a, double* out) {
         return UpdateYawPitchRollSeriesByMahonyAdaptive(a.quaternion.data(), a.triplet.data(), a.secondTriplet.data(),
                                                         kHugeCount, 0.01, 2.0, 0.05, 10.3, 14.7, 9.3, 4.9, 0.1,
                                                         9.80665, out);
       },
       &SmallArrays::triplet},
      {"GetMeanVector3",
       [](const SmallArrays& a, double* out) { return GetMeanVector3(a.triplet.data(), kHugeCount, out); }},
      {"GetVarianceVector3",
       [](const SmallArrays& a, double* out) { return GetVarianceVector3(a.triplet.data(), kHugeCount, out); }},
      {"GetMeanNorm", [](const SmallArrays& a, double* out) { return GetMeanNorm(a.triplet.data(), kHugeCount, out); }},
      {"IsStableAccWindow",
       [](const SmallArrays& a, double*) {
         return IsStableAccWindow(a.triplet.data(), kHugeCount, 1.0, 0.1, 10.0, a.flag.data());
       }},
      {"GetInitialQuaternionFromAcc",
       [](const SmallArrays& a, double* out) {
         return GetInitialQuaternionFromAcc(a.triplet.data(), kHugeCount, 1.0, 0.1, 10.0, out);
       }},
      {"GetBiasCalibrationParameters",
       [](const SmallArrays& a, double* out) {
         return GetBiasCalibrationParameters(a.triplet.data(), a.secondTriplet.data(), kHugeCount, ORVANTA_THRESHOLDS,
                                             out);
       },
       nullptr, &SmallArrays::triplet},
      {"GetIMUCalibrationParameters",
       [](const SmallArrays& a, double* out) {
         return GetIMUCalibrationParameters(a.triplet.data(), a.secondTriplet.data(), kHugeCount, ORVANTA_THRESHOLDS,
                                            out);
       },
       nullptr, &SmallArrays::triplet},
      {"GetBiasCalibrationParameters6",
       [](const SmallArrays& a, double* out) {
         return GetBiasCalibrationParameters6(a.row.data(), kHugeCount, ORVANTA_THRESHOLDS, out);
       },
       nullptr, &SmallArrays::row},
      {"GetIMUCalibrationParameters6",
       [](const SmallArrays& a, double* out) {
         return GetIMUCalibrationParameters6(a.row.data(), kHugeCount, ORVANTA_THRESHOLDS, out);
       },
       nullptr, &SmallArrays::row},
      {"ApplyCalibration",
       [](const SmallArrays& a, double* out) {
         return ApplyCalibration(a.triplet.data(), kHugeCount, a.record.data(), out);
       },
       &SmallArrays::triplet},
      {"ApplyIMUCalibrationTriplets",
       [](const SmallArrays& a, double* out) {
         return ApplyIMUCalibration(a.triplet.data(), kHugeCount, 3, a.record.data(), 6, out);
       },
       &SmallArrays::triplet},
      {"ApplyIMUCalibrationRows",
       [](const SmallArrays& a, double* out) {
         return ApplyIMUCalibration(a.row.data(), kHugeCount, 6, a.record.data(), 12, out);
       },
       &SmallArrays::row},
  };
  return cases;
}

#undef ORVANTA_THRESHOLDS

// Exit statuses of the child.
enum ChildStatus : int {
  kPassed = 0,
  kResultNotZero = 1,
  kOutputWritten = 2,
  kLimitNotSet = 3,
  kReturned = 4,
  kFaultedElsewhere = 5,
  kFaultedPastTheInput = 6,
  kLayoutNotBelow = 7,
};

// Bytes of address space the process maps now.
std::size_t MappedBytes() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void LimitAddressSpace() {
  const rlimit limit{MappedBytes() + kHeadroomBytes, MappedBytes() + kHeadroomBytes};
  if (MappedBytes() == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(kLimitNotSet);
}

// A call that must fail before it reads: result 0, and neither the output
// nor any input (an in-place output is an input) changed.
[[noreturn]] void RunCopyingFirstInChild(const HugeCase& c, bool inPlace) {
  const SmallArrays arrays;
  double* out = inPlace ? (arrays.*c.series).data() : arrays.output.data();
  LimitAddressSpace();
  const std::int32_t result = c.call(arrays, out);
  if (result != 0) _exit(kResultNotZero);
  const bool untouched = arrays.output.Untouched() && arrays.flag.Untouched() && arrays.triplet.Untouched() &&
                         arrays.secondTriplet.Untouched() && arrays.quaternion.Untouched() && arrays.row.Untouched();
  _exit(untouched ? kPassed : kOutputWritten);
}

// The guard pages just past the inputs of a streaming call, for the handler.
const char* inputEnds[2] = {nullptr, nullptr};

void OnFault(int, siginfo_t* info, void*) {
  const char* address = static_cast<const char*>(info->si_addr);
  for (const char* end : inputEnds) {
    // Within the sample just past the input (its components are loaded in
    // any order).
    if (end != nullptr && address >= end && address < end + 6 * sizeof(double)) _exit(kFaultedPastTheInput);
  }
  _exit(kFaultedElsewhere);
}

// A streaming call: it must run, with no memory beyond a block, until it
// reads the sample just past its (one-sample) input. The ranges that the
// count spans, tens of gigabytes upwards from each array, must not overlap,
// or the export would (rightly) copy first: the output is mapped far below
// every input, and the layout is checked.
[[noreturn]] void RunStreamingInChild(const HugeCase& c) {
  const SmallArrays arrays;
  std::uintptr_t lowest = std::numeric_limits<std::uintptr_t>::max();
  for (const char* end : {arrays.triplet.end(), arrays.secondTriplet.end(), arrays.quaternion.end(),
                          arrays.row.end(), arrays.reference.end(), arrays.vector.end(), arrays.record.end()}) {
    lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(end) - 4096);
  }
  const std::uintptr_t span = std::uintptr_t{6} * sizeof(double) * static_cast<std::uintptr_t>(kHugeCount);
  const std::uintptr_t hint = (lowest - 4 * span) & ~std::uintptr_t{0xffff};
  const GuardedArray<double> output(kOutputDoubles, kOutputSentinel, reinterpret_cast<void*>(hint));
  if (reinterpret_cast<std::uintptr_t>(output.data()) + span >= lowest) _exit(kLayoutNotBelow);
  inputEnds[0] = (arrays.*(c.series != nullptr ? c.series : c.readInPlace)).end();
  // The filter's accelerometer input, read in the same step as its gyroscope.
  inputEnds[1] = arrays.secondTriplet.end();
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, nullptr) != 0) _exit(kLimitNotSet);
  LimitAddressSpace();
  c.call(arrays, output.data());
  _exit(kReturned);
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
      return "an output or input was written";
    case kLimitNotSet:
      return "could not limit the address space or catch the fault";
    case kReturned:
      return "returned instead of reading past the input";
    case kFaultedElsewhere:
      return "faulted elsewhere than just past the input";
    case kFaultedPastTheInput:
      return "faulted just past the input";
    case kLayoutNotBelow:
      return "the output could not be mapped far below the inputs";
  }
  return "child exited with status " + std::to_string(WEXITSTATUS(status));
}

template <class Run>
std::string InChild(Run run) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) run();
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "waitpid failed";
  return Describe(status);
}

// The premise of the cases below: under the limit a sequence of kHugeCount
// samples cannot be reserved.
TEST(HugeCountLimit, RefusesTheReservationOfAHugeSequence) {
  const HugeCase reserve{"reserve", [](const SmallArrays&, double*) -> std::int32_t {
                           try {
                             std::vector<double> sequence;
                             sequence.reserve(3 * static_cast<std::size_t>(kHugeCount));
                             return 1;
                           } catch (const std::bad_alloc&) {
                             return 0;
                           }
                         }};
  EXPECT_EQ(InChild([&] { RunCopyingFirstInChild(reserve, false); }), "passed");
}

class HugeCountTest : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeCountTest, CopyingFirstFailsBeforeReadingAndWritesNothing) {
  const HugeCase& c = GetParam();
  if (c.series == nullptr) {
    EXPECT_EQ(InChild([&] { RunCopyingFirstInChild(c, false); }), "passed") << c.name;
  } else {
    EXPECT_EQ(InChild([&] { RunCopyingFirstInChild(c, true); }), "passed") << c.name << ", output in place";
  }
}

std::string CaseName(const testing::TestParamInfo<HugeCase>& info) { return info.param.name; }

// The window exports, and the series with their output in place.
std::vector<HugeCase> CopyingCases() {
  std::vector<HugeCase> copying;
  for (const HugeCase& c : HugeCases()) {
    if (c.readInPlace == nullptr) copying.push_back(c);
  }
  return copying;
}

INSTANTIATE_TEST_SUITE_P(SeriesAndWindowExports, HugeCountTest, testing::ValuesIn(CopyingCases()), CaseName);

// The series exports stream when their output overlaps no input, the
// calibrations always read in place; the window exports copy their whole
// input on every call.
std::vector<HugeCase> StreamingCases() {
  std::vector<HugeCase> streaming;
  for (const HugeCase& c : HugeCases()) {
    if (c.series != nullptr || c.readInPlace != nullptr) streaming.push_back(c);
  }
  return streaming;
}

class HugeCountStreamingTest : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeCountStreamingTest, NeedsNoMemoryForTheCountAndReadsInOrder) {
  EXPECT_EQ(InChild([&] { RunStreamingInChild(GetParam()); }), "faulted just past the input") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(SeriesAndCalibrationExports, HugeCountStreamingTest, testing::ValuesIn(StreamingCases()), CaseName);

}  // namespace
