// The contract every export shares, checked for all 47 from one table: the
// fuzz target's export table (fuzz/export_table.h) describes each export's
// parameters, its seed corpus (fuzz/corpus) gives plausible, special, long
// and aliased calls of each, and its checks (fuzz/call_checks.h) run them:
// result 0 or 1, inputs only read, outputs untouched after 0 and wholly
// written after 1, the same bits when the output shares an input's memory.
// Here every seed call runs as it is and once more with each pointer null in
// turn, each count below 1, each time step that is not finite and positive,
// and its output over each of its inputs at several offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_checks.h"
#include "call_decoding.h"
#include "export_table.h"
#include "input_encoding.h"

namespace orvanta_fuzz {
namespace {

struct Violation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowViolation(const std::string& message) { throw Violation(message); }

// Calls per input, as the fuzz target decodes them.
constexpr int kMaxCallsPerInput = 8;

struct SeedCall {
  std::string seed;
  DecodedCall call;
};

// The calls of every seed of the corpus, in file name order.
const std::vector<SeedCall>& SeedCalls() {
  static const std::vector<SeedCall> calls = [] {
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(ORVANTA_FUZZ_CORPUS)) files.push_back(file.path());
    std::sort(files.begin(), files.end());
    std::vector<SeedCall> decoded;
    for (const std::filesystem::path& file : files) {
      std::ifstream stream(file, std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
      ByteReader reader(bytes.data(), bytes.size());
      for (int k = 0; k < kMaxCallsPerInput && !reader.AtEnd(); ++k) {
        SeedCall seedCall{file.filename().string(), {}};
        if (DecodeCall(reader, seedCall.call)) decoded.push_back(std::move(seedCall));
      }
    }
    return decoded;
  }();
  return calls;
}

// Runs the checks; a violation fails the test with its message and gives
// nothing.
std::optional<std::int32_t> Check(const DecodedCall& call) {
  SetViolationHandler(ThrowViolation);
  try {
    return RunAndCheck(call);
  } catch (const Violation& violation) {
    ADD_FAILURE() << violation.what();
    return std::nullopt;
  }
}

int PointerCount(const ExportEntry& entry) {
  return static_cast<int>(std::count_if(entry.params.begin(), entry.params.end(),
                                        [](const ParamSpec& param) { return IsPointer(param.kind); }));
}

TEST(ExportContract, TheCorpusHoldsASuccessfulCallOfEveryExport) {
  ASSERT_FALSE(SeedCalls().empty()) << "no seeds in " << ORVANTA_FUZZ_CORPUS;
  std::map<std::string, int> successes;
  for (const SeedCall& seed : SeedCalls()) {
    SCOPED_TRACE(seed.seed);
    if (Check(seed.call) == 1) ++successes[seed.call.entry->name];
  }
  // Without one the checks of written outputs would see no export's output.
  for (const ExportEntry& entry : ExportTable()) EXPECT_GT(successes[entry.name], 0) << entry.name;
  EXPECT_EQ(ExportTable().size(), static_cast<std::size_t>(kExportCount));
}

TEST(ExportContract, NullPointersFail) {
  for (const SeedCall& seed : SeedCalls()) {
    SCOPED_TRACE(seed.seed);
    for (int pointer = 0; pointer < PointerCount(*seed.call.entry); ++pointer) {
      DecodedCall call = seed.call;
      call.nullMask = static_cast<std::uint8_t>(1 << pointer);
      EXPECT_EQ(Check(call), 0) << "pointer " << pointer;
    }
  }
}

TEST(ExportContract, CountsBelowOneFail) {
  for (const SeedCall& seed : SeedCalls()) {
    SCOPED_TRACE(seed.seed);
    const auto& params = seed.call.entry->params;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i].kind != ParamKind::Count) continue;
      for (const std::int32_t count : {0, -5, std::numeric_limits<std::int32_t>::min()}) {
        DecodedCall call = seed.call;
        call.integers[i] = count;
        EXPECT_EQ(Check(call), 0) << "count " << count;
      }
    }
  }
}

TEST(ExportContract, TimeStepsThatAreNotFiniteAndPositiveFail) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const SeedCall& seed : SeedCalls()) {
    SCOPED_TRACE(seed.seed);
    const auto& params = seed.call.entry->params;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params[i].positive) continue;
      for (const double step : {0.0, -0.0, -0.01, std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
        DecodedCall call = seed.call;
        call.scalars[i] = step;
        EXPECT_EQ(Check(call), 0) << "parameter " << i << " = " << step;
      }
    }
  }
}

// The count of a series call (0 for an export without one).
std::size_t SampleCount(const DecodedCall& call) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == ParamKind::Count) return static_cast<std::size_t>(std::max(call.integers[i], 0));
  }
  return 0;
}

// The output over each input: at its start, and starting a few doubles
// before and after it (less than a sample apart and more, for the widths in
// use); over the inputs of series that run past one 256-sample block also
// half the input ahead and behind, so that the output overlaps the input
// from another block.
TEST(ExportContract, OutputsOverAnInputGiveTheResultsOfSeparateArrays) {
  constexpr std::size_t kBlockSamples = 256;
  for (const SeedCall& seed : SeedCalls()) {
    SCOPED_TRACE(seed.seed);
    const auto& params = seed.call.entry->params;
    int input = 0;
    for (std::size_t param = 0; param < params.size(); ++param) {
      if (!IsInput(params[param].kind)) continue;
      std::vector<int> offsets = {0, 1, -1, 3, -4, 7, -11};
      const std::size_t elements = ElementCount(seed.call, param);
      if (IsSeries(params[param].kind) && SampleCount(seed.call) > kBlockSamples) {
        const int half = static_cast<int>(elements / 2);
        offsets.insert(offsets.end(), {half, -half});
      }
      for (const int offset : offsets) {
        DecodedCall call = seed.call;
        call.alias = true;
        call.aliasInput = input;
        call.aliasOffset = offset;
        Check(call);
      }
      ++input;
    }
  }
}

}  // namespace
}  // namespace orvanta_fuzz
