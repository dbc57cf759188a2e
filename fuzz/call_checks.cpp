#include "call_checks.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace orvanta_fuzz {
namespace {

// Sentinels: NaNs with payloads that no computation produces.
constexpr std::uint64_t kSentinelA = 0x7ff4a5a5a5a5a5a5ULL;
constexpr std::uint64_t kSentinelB = 0xfff35a5a5a5a5a5aULL;
constexpr std::int32_t kFlagSentinelA = 0x5a5a5a5a;
constexpr std::int32_t kFlagSentinelB = -0x5a5a5a5b;

constexpr double kUnitNormTolerance = 1e-12;

// Heap memory of one parameter, or of an input and the output that shares it.
struct Block {
  std::unique_ptr<double[]> doubles;
  std::unique_ptr<std::int32_t[]> flags;
  std::size_t length = 0;
  std::vector<std::uint64_t> before;  // element bits before the call

  std::uint64_t Bits(std::size_t i) const {
    return flags ? static_cast<std::uint32_t>(flags[i]) : std::bit_cast<std::uint64_t>(doubles[i]);
  }
};

// Where a pointer parameter points: block index (-1: null or no pointer),
// first element and element count.
struct Placement {
  int block = -1;
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct Execution {
  std::vector<Block> blocks;
  std::vector<Placement> places;  // by parameter index
  std::int32_t result = -1;
  bool aliased = false;

  std::vector<std::uint64_t> Bits(std::size_t param) const {
    const Placement& place = places[param];
    std::vector<std::uint64_t> bits;
    if (place.block < 0) return bits;
    const Block& block = blocks[static_cast<std::size_t>(place.block)];
    for (std::size_t i = 0; i < place.length; ++i) bits.push_back(block.Bits(place.offset + i));
    return bits;
  }
  double Value(std::size_t param, std::size_t i) const {
    const Placement& place = places[param];
    return blocks[static_cast<std::size_t>(place.block)].doubles[place.offset + i];
  }
};

std::string Hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
  return text;
}

void PrintCall(const DecodedCall& call) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::fprintf(stderr, "  parameter %zu: ", i);
    if (params[i].kind == ParamKind::Count || params[i].kind == ParamKind::Selector) {
      std::fprintf(stderr, "int32 %" PRId32 "\n", call.integers[i]);
    } else if (params[i].kind == ParamKind::Scalar) {
      std::fprintf(stderr, "double %.17g (%a)\n", call.scalars[i], call.scalars[i]);
    } else if (IsNull(call, i)) {
      std::fprintf(stderr, "null\n");
    } else {
      std::fprintf(stderr, "%s of %zu elements", IsInput(params[i].kind) ? "input" : "output", ElementCount(call, i));
      const std::vector<double>& values = call.contents[i];
      for (std::size_t k = 0; k < values.size() && k < 24; ++k) std::fprintf(stderr, " %.17g", values[k]);
      std::fprintf(stderr, values.size() > 24 ? " ...\n" : "\n");
    }
  }
  if (AliasedInputParam(call)) {
    std::fprintf(stderr, "  output shares memory with parameter %zu, starting %d elements after it\n",
                 *AliasedInputParam(call), call.aliasOffset);
  }
}

[[noreturn]] void Fail(const DecodedCall& call, const std::string& what) {
  std::fprintf(stderr, "\norvanta fuzz: %s: %s\n", call.entry->name, what.c_str());
  PrintCall(call);
  std::abort();
}

void Expect(bool condition, const DecodedCall& call, const std::string& what) {
  if (!condition) Fail(call, what);
}

int AddBlock(Execution& execution, std::size_t length, bool flag, std::uint64_t sentinel, std::int32_t flagSentinel) {
  Block block;
  block.length = length;
  if (flag) {
    block.flags = std::make_unique<std::int32_t[]>(length);
    for (std::size_t i = 0; i < length; ++i) block.flags[i] = flagSentinel;
  } else {
    block.doubles = std::make_unique<double[]>(length);
    for (std::size_t i = 0; i < length; ++i) block.doubles[i] = std::bit_cast<double>(sentinel);
  }
  execution.blocks.push_back(std::move(block));
  return static_cast<int>(execution.blocks.size() - 1);
}

void Fill(Execution& execution, const Placement& place, const std::vector<double>& values) {
  double* start = execution.blocks[static_cast<std::size_t>(place.block)].doubles.get() + place.offset;
  for (std::size_t i = 0; i < place.length; ++i) start[i] = values[i];
}

// Every pointer parameter not yet placed in a block of its own; outputs hold
// the sentinel.
void PlaceSeparately(const DecodedCall& call, Execution& execution, std::uint64_t sentinel, std::int32_t flagSentinel) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (execution.places[i].block >= 0 || !IsPointer(params[i].kind) || IsNull(call, i)) continue;
    const std::size_t length = ElementCount(call, i);
    const int block = AddBlock(execution, length, params[i].kind == ParamKind::OutFlag, sentinel, flagSentinel);
    execution.places[i] = {block, 0, length};
    if (IsInput(params[i].kind)) Fill(execution, execution.places[i], call.contents[i]);
  }
}

// The output and the aliased input in one block, the output starting
// aliasOffset elements after the input (before it when negative).
void PlaceAliased(const DecodedCall& call, Execution& execution, std::size_t input, std::size_t output,
                  std::uint64_t sentinel) {
  const std::size_t inputLength = ElementCount(call, input);
  const std::size_t outputLength = ElementCount(call, output);
  const std::size_t shift = static_cast<std::size_t>(std::abs(call.aliasOffset));
  const std::size_t inputOffset = call.aliasOffset < 0 ? shift : 0;
  const std::size_t outputOffset = call.aliasOffset < 0 ? 0 : shift;
  const std::size_t length = std::max(inputOffset + inputLength, outputOffset + outputLength);
  const int block = AddBlock(execution, length, false, sentinel, 0);
  execution.places[input] = {block, inputOffset, inputLength};
  execution.places[output] = {block, outputOffset, outputLength};
  Fill(execution, execution.places[input], call.contents[input]);
}

Arguments MakeArguments(const DecodedCall& call, Execution& execution) {
  const auto& params = call.entry->params;
  Arguments arguments(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    arguments[i].integer = call.integers[i];
    arguments[i].scalar = call.scalars[i];
    const Placement& place = execution.places[i];
    if (place.block < 0) continue;
    Block& block = execution.blocks[static_cast<std::size_t>(place.block)];
    if (params[i].kind == ParamKind::OutFlag) {
      arguments[i].flag = block.flags.get() + place.offset;
    } else if (IsInput(params[i].kind)) {
      arguments[i].input = block.doubles.get() + place.offset;
    } else {
      arguments[i].output = block.doubles.get() + place.offset;
    }
  }
  return arguments;
}

Execution Execute(const DecodedCall& call, bool secondSentinel, bool aliased) {
  Execution execution;
  execution.places.assign(call.entry->params.size(), {});
  const std::uint64_t sentinel = secondSentinel ? kSentinelB : kSentinelA;
  const std::int32_t flagSentinel = secondSentinel ? kFlagSentinelB : kFlagSentinelA;
  const std::size_t output = OutputParam(*call.entry);
  const std::optional<std::size_t> input = AliasedInputParam(call);
  execution.aliased = aliased && input && !IsNull(call, *input) && !IsNull(call, output);
  if (execution.aliased) PlaceAliased(call, execution, *input, output, sentinel);
  PlaceSeparately(call, execution, sentinel, flagSentinel);
  for (Block& block : execution.blocks) {
    for (std::size_t i = 0; i < block.length; ++i) block.before.push_back(block.Bits(i));
  }
  const Arguments arguments = MakeArguments(call, execution);
  execution.result = call.entry->invoke(arguments);
  return execution;
}

bool MustFail(const DecodedCall& call) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (IsNull(call, i)) return true;
    if (params[i].kind == ParamKind::Count && call.integers[i] < 1) return true;
  }
  return false;
}

// Elements outside the output are never written; after 0 neither are the
// output's.
void CheckUntouched(const DecodedCall& call, const Execution& execution, const char* run) {
  const std::size_t output = OutputParam(*call.entry);
  const Placement outputPlace = output < execution.places.size() ? execution.places[output] : Placement{};
  for (std::size_t b = 0; b < execution.blocks.size(); ++b) {
    const Block& block = execution.blocks[b];
    for (std::size_t i = 0; i < block.length; ++i) {
      const bool inOutput = static_cast<int>(b) == outputPlace.block && i >= outputPlace.offset &&
                            i < outputPlace.offset + outputPlace.length;
      if (inOutput && execution.result == 1) continue;
      if (block.Bits(i) != block.before[i]) {
        Fail(call, std::string(run) + ": result " + std::to_string(execution.result) + ", but element " +
                       std::to_string(i) + (inOutput ? " of the output" : " outside the output") + " changed from " +
                       Hex(block.before[i]) + " to " + Hex(block.Bits(i)));
      }
    }
  }
}

void CheckSameOutput(const DecodedCall& call, const std::vector<std::uint64_t>& expected,
                     const std::vector<std::uint64_t>& actual, const std::string& what) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      Fail(call,
           what + ": output element " + std::to_string(i) + " is " + Hex(actual[i]) + ", expected " + Hex(expected[i]));
    }
  }
}

void CheckUnitQuaternions(const DecodedCall& call, const Execution& execution, std::size_t output) {
  const std::size_t length = execution.places[output].length;
  for (std::size_t q = 0; q + 4 <= length; q += 4) {
    const double w = execution.Value(output, q), x = execution.Value(output, q + 1);
    const double y = execution.Value(output, q + 2), z = execution.Value(output, q + 3);
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    if (!(std::fabs(norm - 1.0) <= kUnitNormTolerance)) {
      char text[160];
      std::snprintf(text, sizeof text, "quaternion %zu (%.17g, %.17g, %.17g, %.17g) has norm %.17g", q / 4, w, x, y, z,
                    norm);
      Fail(call, text);
    }
  }
}

void CheckAngles(const DecodedCall& call, const Execution& execution, std::size_t output) {
  constexpr double kPi = std::numbers::pi;
  const std::size_t length = execution.places[output].length;
  for (std::size_t a = 0; a + 3 <= length; a += 3) {
    const double yaw = execution.Value(output, a), pitch = execution.Value(output, a + 1);
    const double roll = execution.Value(output, a + 2);
    if (!(std::fabs(yaw) <= kPi && std::fabs(pitch) <= kPi / 2 && std::fabs(roll) <= kPi)) {
      char text[160];
      std::snprintf(text, sizeof text, "angles %zu (%.17g, %.17g, %.17g) out of range", a / 3, yaw, pitch, roll);
      Fail(call, text);
    }
  }
}

void CheckOutputRule(const DecodedCall& call, const Execution& execution) {
  const std::size_t output = OutputParam(*call.entry);
  if (call.entry->params[output].kind == ParamKind::OutFlag) {
    const std::int32_t flag = static_cast<std::int32_t>(execution.Bits(output)[0]);
    Expect(flag == 0 || flag == 1, call, "flag " + std::to_string(flag) + " is neither 0 nor 1");
  }
  if (call.entry->rule == OutputRule::UnitQuaternions) CheckUnitQuaternions(call, execution, output);
  if (call.entry->rule == OutputRule::Angles) CheckAngles(call, execution, output);
}

}  // namespace

std::int32_t RunAndCheck(const DecodedCall& call) {
  const Execution first = Execute(call, false, false);
  const Execution second = Execute(call, true, false);
  Expect(first.result == 0 || first.result == 1, call, "result " + std::to_string(first.result));
  Expect(first.result == second.result, call, "the same call returned 0 once and 1 once");
  Expect(!MustFail(call) || first.result == 0, call, "a null pointer or a count below 1 did not fail");
  CheckUntouched(call, first, "first run");
  CheckUntouched(call, second, "second run");
  const std::size_t output = OutputParam(*call.entry);
  if (first.result == 1) {
    CheckSameOutput(call, first.Bits(output), second.Bits(output),
                    "second run (other sentinel): an element was not written, or differs between identical calls");
    CheckOutputRule(call, first);
  }
  if (!AliasedInputParam(call)) return first.result;
  const Execution aliased = Execute(call, false, true);
  if (!aliased.aliased) return first.result;
  Expect(aliased.result == first.result, call, "the output sharing an input's memory changed the result");
  CheckUntouched(call, aliased, "aliased run");
  if (first.result == 1) {
    CheckSameOutput(call, first.Bits(output), aliased.Bits(output),
                    "aliased run: the output differs from the output of separate arrays");
  }
  return first.result;
}

}  // namespace orvanta_fuzz
