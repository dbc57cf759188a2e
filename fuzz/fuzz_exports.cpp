// libFuzzer target: decodes its input into a sequence of calls of any export
// (see call_decoding.h and input_encoding.h for the layout) and checks the
// contract of each call (call_checks.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_checks.h"
#include "call_decoding.h"
#include "export_table.h"
#include "input_encoding.h"
#include "six_pose_calls.h"

namespace {

// Calls per input: enough to mix exports, few enough to keep inputs fast.
constexpr int kMaxCallsPerInput = 8;

// Kept from input to input, so that decoding allocates nothing.
orvanta_fuzz::DecodedCall decoded;

// ORVANTA_FUZZ_TRACE=1 prints every call's export and result, to see what a
// corpus reaches (orvanta_fuzz -runs=0 <corpus>).
bool trace = false;

// ORVANTA_FUZZ_STATS=1 prints, at exit, how many inputs ran and how many
// six-position calibrations among their calls succeeded: how often the
// fuzzer reaches the end of the fit.
struct FitStatistics {
  unsigned long long inputs = 0;
  unsigned long long inputsWithFit = 0;
  unsigned long long calibrationCalls = 0;
  unsigned long long fits = 0;
} statistics;

bool IsCalibration(const orvanta_fuzz::ExportEntry& entry) {
  return std::strstr(entry.name, "CalibrationParameters") != nullptr;
}

void PrintStatistics() {
  std::fprintf(stderr, "fit statistics: %llu inputs, %llu with a successful fit; %llu calibration calls, %llu fits\n",
               statistics.inputs, statistics.inputsWithFit, statistics.calibrationCalls, statistics.fits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto errors = orvanta_fuzz::CheckTable();
  for (const auto& error : errors) std::fprintf(stderr, "export table: %s\n", error.c_str());
  if (!errors.empty()) std::abort();
  const char* traceSetting = std::getenv("ORVANTA_FUZZ_TRACE");
  trace = traceSetting != nullptr && traceSetting[0] == '1';
  const char* statisticsSetting = std::getenv("ORVANTA_FUZZ_STATS");
  if (statisticsSetting != nullptr && statisticsSetting[0] == '1') std::atexit(PrintStatistics);
  orvanta_fuzz::ReserveForLargestCall(decoded);
  return 0;
}

// One mutation in kStructuredShare puts a generated six-position calibration
// call in front of the input (the rest of the input follows as far as it
// fits); the others are libFuzzer's own byte mutations.
constexpr unsigned kStructuredShare = 8;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  orvanta_fuzz::SplitMix64 random(seed);
  if (random.Below(kStructuredShare) == 0) {
    const std::vector<std::uint8_t> call = orvanta_fuzz::SixPoseCalibrationCall(random, maxSize);
    if (!call.empty()) {
      const std::size_t kept = std::min(size, maxSize - call.size());
      std::memmove(data + call.size(), data, kept);
      std::memcpy(data, call.data(), call.size());
      return call.size() + kept;
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvanta_fuzz::ByteReader reader(data, size);
  bool fitted = false;
  for (int call = 0; call < kMaxCallsPerInput && !reader.AtEnd(); ++call) {
    if (!orvanta_fuzz::DecodeCall(reader, decoded)) continue;
    const std::int32_t result = orvanta_fuzz::RunAndCheck(decoded);
    if (trace) std::fprintf(stderr, "%s -> %d\n", decoded.entry->name, result);
    if (IsCalibration(*decoded.entry)) {
      ++statistics.calibrationCalls;
      statistics.fits += result == 1 ? 1 : 0;
      fitted = fitted || result == 1;
    }
  }
  ++statistics.inputs;
  statistics.inputsWithFit += fitted ? 1 : 0;
  return 0;
}
