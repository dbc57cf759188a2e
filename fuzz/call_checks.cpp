/*
 * Runs one decoded call two or three times in instrumented memory and compares what the runs left
 * behind. Execute lays out the buffers, snapshots their bytes, builds the argument slots and
 * invokes the export; RunAndCheck then passes the finished runs to the Check functions, which end
 * in Fail on the first violation. The runs live in one static Runs object whose buffers carry over
 * between calls, so each Execute starts by resetting the bookkeeping. The order of checks matters:
 * the result is validated first, and the output is read only once it is known to be 1, which also
 * rules out a null output pointer.
 */
#include "call_checks.h"

// Without AddressSanitizer (the contract tests of the ordinary builds) the
// poisoning macros are no-ops.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <numbers>
#include <string>

namespace orvanta_fuzz {
namespace {

// Sentinels: NaNs with payloads that no computation produces.
constexpr std::uint64_t kSentinelA = 0x7ff4a5a5a5a5a5a5ULL;
// Differs from kSentinelA in each of its eight bytes, so an element that was left unwritten, even
// in part, cannot have the same bits in both runs.
constexpr std::uint64_t kSentinelB = 0xfff35a5a5a5a5a5aULL;
constexpr std::int32_t kFlagSentinelA = 0x5a5a5a5a;
// Equals the bitwise complement of kFlagSentinelA, 0xa5a5a5a5. Neither flag pattern is 0 or 1, so
// a flag left unwritten cannot pass for a valid one.
constexpr std::int32_t kFlagSentinelB = -0x5a5a5a5b;

// Bounds the deviation of the norm itself, not of the squared norm, which deviates about twice as
// much.
constexpr double kUnitNormTolerance = 1e-12;

// Heap memory kept from call to call. Only its first `size` bytes may be
// touched: AddressSanitizer reports any access to the poisoned rest, so a
// buffer catches overruns as a heap block of exactly its elements would,
// without an allocation per call.
class ReusedBuffer {
 public:
  ReusedBuffer() = default;
  // Copying is deleted, which also suppresses the implicit moves: the poison marks belong to one
  // address range and must be lifted by the object that set them.
  ReusedBuffer(const ReusedBuffer&) = delete;
  ReusedBuffer& operator=(const ReusedBuffer&) = delete;
  // The body runs before memory_ is destroyed, so the block goes back to the allocator without
  // manual poison marks.
  ~ReusedBuffer() { ASAN_UNPOISON_MEMORY_REGION(memory_.get(), capacity_); }

  // Makes exactly `size` bytes accessible and returns their start. Earlier contents are not
  // preserved when the buffer grows, and pointers from an earlier call are then invalid. Size 0
  // never allocates, so a buffer that has not grown yet returns null for it.
  std::byte* Resize(std::size_t size) {
    if (size > capacity_) {
      ASAN_UNPOISON_MEMORY_REGION(memory_.get(), capacity_);
      // Doubling keeps repeated growth rare, and the first allocation jumps straight to
      // kFirstCapacity.
      capacity_ = std::max({size, 2 * capacity_, kFirstCapacity});
      memory_ = std::make_unique<std::byte[]>(capacity_);
    }
    // Both steps are needed on each call, because the last size may have been smaller or larger.
    // Going from 32 to 96 bytes must reopen bytes 32 to 95; going back to 32 must close them
    // again.
    ASAN_UNPOISON_MEMORY_REGION(memory_.get(), size);
    ASAN_POISON_MEMORY_REGION(memory_.get() + size, capacity_ - size);
    return memory_.get();
  }

 private:
  // Room for the largest buffer of any call from the start: a buffer that
  // grows looks like a leak to the fuzzer, which then runs the input again.
  static constexpr std::size_t kFirstCapacity = kMaxBufferElements * sizeof(double);
  std::unique_ptr<std::byte[]> memory_;
  std::size_t capacity_ = 0;
};

// The memory of one parameter, or of an input and the output that shares it:
// doubles, or int32 flags. `before` holds its bytes before the call.
struct Block {
  ReusedBuffer memory;
  std::byte* start = nullptr;
  std::size_t length = 0;  // elements
  bool flags = false;
  // Kept as raw bytes so that one snapshot type serves doubles and flags, and so that comparing
  // with it never goes through floating-point equality.
  std::vector<std::byte> before;

  std::size_t ElementSize() const { return flags ? sizeof(std::int32_t) : sizeof(double); }
  std::size_t Bytes() const { return length * ElementSize(); }
  // The storage comes from an array new of std::byte, which is aligned for any object that fits in
  // it, so it can hold doubles as well as int32 values.
  double* Doubles() const { return reinterpret_cast<double*>(start); }
  std::int32_t* Flags() const { return reinterpret_cast<std::int32_t*>(start); }
  // Reads element i as an integer, so a NaN equals itself and 0.0 differs from -0.0. `base` is
  // either the live memory or the snapshot, both in this block's element layout.
  std::uint64_t Bits(const std::byte* base, std::size_t i) const {
    if (flags) {
      std::int32_t flag;
      std::memcpy(&flag, base + i * sizeof flag, sizeof flag);
      // Converting to uint32 first avoids sign extension: the flag 0xa5a5a5a5 comes out as
      // 0x00000000a5a5a5a5 and not with ffffffff in its upper half.
      return static_cast<std::uint32_t>(flag);
    }
    std::uint64_t bits;
    std::memcpy(&bits, base + i * sizeof bits, sizeof bits);
    return bits;
  }
  std::uint64_t Bits(std::size_t i) const { return Bits(start, i); }
  std::uint64_t BitsBefore(std::size_t i) const { return Bits(before.data(), i); }
};

// Where a pointer parameter points: block index (-1: null or no pointer),
// first element and element count.
struct Placement {
  int block = -1;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// One run of a call. Its blocks and buffers are kept for the next call.
struct Execution {
  // A deque also fits because Block can be neither copied nor moved, which a growing vector would
  // require.
  std::deque<Block> blocks;  // stable addresses; the first `used` belong to this run
  std::size_t used = 0;
  std::vector<Placement> places;  // by parameter index
  Arguments arguments;
  std::int32_t result = -1;
  bool aliased = false;

  // Needs a placed parameter: for a null one the block index is -1, and the cast would turn it
  // into a huge index. Callers reach this for the output only after a result of 1.
  const Block& BlockOf(std::size_t param) const { return blocks[static_cast<std::size_t>(places[param].block)]; }
  const std::byte* Start(std::size_t param) const {
    const Block& block = BlockOf(param);
    return block.start + places[param].offset * block.ElementSize();
  }
  std::size_t Bytes(std::size_t param) const { return places[param].length * BlockOf(param).ElementSize(); }
  // Valid for double parameters only; i counts from the parameter's own first element, not from
  // the start of its block.
  double Value(std::size_t param, std::size_t i) const {
    double value;
    std::memcpy(&value, Start(param) + i * sizeof value, sizeof value);
    return value;
  }
};

// The text takes 19 bytes: the prefix, 16 digits and the terminator.
std::string Hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
  return text;
}

// Writes the call in a form that can be rebuilt by hand: 17 significant digits identify a double
// exactly, and scalars also appear in hexadecimal notation. Contents stop after 24 values to keep
// long series readable.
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

ViolationHandler violationHandler = nullptr;

// Does not return to the check that called it: either the handler throws or abort ends the
// process, even if the handler returns normally. An exception may leave the static runs half
// checked, which is harmless to the next call because Execute resets `used` and `places`.
[[noreturn]] void Fail(const DecodedCall& call, const std::string& what) {
  std::fprintf(stderr, "\norvanta fuzz: %s: %s\n", call.entry->name, what.c_str());
  PrintCall(call);
  if (violationHandler != nullptr) violationHandler(std::string(call.entry->name) + ": " + what);
  std::abort();
}

// Takes the next block of this run, reusing its memory when it exists from an earlier call, and
// fills all of it with the sentinel. Inputs are overwritten by Fill afterwards; outputs and any
// gap in a shared block keep the pattern. Returns the block's index for a Placement.
int AddBlock(Execution& execution, std::size_t length, bool flags, std::uint64_t sentinel,
             std::int32_t flagSentinel) {
  if (execution.used == execution.blocks.size()) execution.blocks.emplace_back();
  Block& block = execution.blocks[execution.used];
  block.length = length;
  block.flags = flags;
  block.start = block.memory.Resize(block.Bytes());
  if (flags) {
    std::fill_n(block.Flags(), length, flagSentinel);
  } else {
    std::fill_n(block.Doubles(), length, std::bit_cast<double>(sentinel));
  }
  return static_cast<int>(execution.used++);
}

void Fill(Execution& execution, const Placement& place, const std::vector<double>& values) {
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (place.length == 0) return;
  Block& block = execution.blocks[static_cast<std::size_t>(place.block)];
  std::memcpy(block.Doubles() + place.offset, values.data(), place.length * sizeof(double));
}

// Every pointer parameter not yet placed in a block of its own; outputs hold
// the sentinel.
void PlaceSeparately(const DecodedCall& call, Execution& execution, std::uint64_t sentinel, std::int32_t flagSentinel) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Parameters that PlaceAliased has already placed are skipped, so it has to run first. Null
    // pointers keep block -1 and get no memory.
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
  // With 4 elements each and an offset of -3, the input starts at 3, the output at 0, and the
  // block has max(3 + 4, 0 + 4) = 7 elements. With an offset of 5 the output starts at 5, the
  // block has 9 elements, and element 4 between them keeps the sentinel.
  const std::size_t shift = static_cast<std::size_t>(std::abs(call.aliasOffset));
  const std::size_t inputOffset = call.aliasOffset < 0 ? shift : 0;
  const std::size_t outputOffset = call.aliasOffset < 0 ? 0 : shift;
  const std::size_t length = std::max(inputOffset + inputLength, outputOffset + outputLength);
  // The flag sentinel is unused here, as a flag output is never aliased.
  const int block = AddBlock(execution, length, false, sentinel, 0);
  execution.places[input] = {block, inputOffset, inputLength};
  execution.places[output] = {block, outputOffset, outputLength};
  Fill(execution, execution.places[input], call.contents[input]);
}

// Turns placements into the slots the invoker reads. The slots are rebuilt on each run, so no
// pointer from the previous call survives; a parameter without a block keeps its initial pointers.
void MakeArguments(const DecodedCall& call, Execution& execution) {
  const auto& params = call.entry->params;
  execution.arguments.assign(params.size(), {});
  for (std::size_t i = 0; i < params.size(); ++i) {
    Argument& argument = execution.arguments[i];
    argument.integer = call.integers[i];
    argument.scalar = call.scalars[i];
    const Placement& place = execution.places[i];
    if (place.block < 0) continue;
    const Block& block = execution.blocks[static_cast<std::size_t>(place.block)];
    if (params[i].kind == ParamKind::OutFlag) {
      argument.flag = block.Flags() + place.offset;
    } else if (IsInput(params[i].kind)) {
      argument.input = block.Doubles() + place.offset;
    } else {
      argument.output = block.Doubles() + place.offset;
    }
  }
}

void Execute(const DecodedCall& call, bool secondSentinel, bool aliased, Execution& execution) {
  execution.used = 0;
  execution.places.assign(call.entry->params.size(), {});
  const std::uint64_t sentinel = secondSentinel ? kSentinelB : kSentinelA;
  const std::int32_t flagSentinel = secondSentinel ? kFlagSentinelB : kFlagSentinelA;
  const std::size_t output = OutputParam(*call.entry);
  const std::optional<std::size_t> input = AliasedInputParam(call);
  // Sharing needs both pointers. If either is null, the run falls back to separate blocks, and
  // RunAndCheck sees that from this flag.
  execution.aliased = aliased && input && !IsNull(call, *input) && !IsNull(call, output);
  if (execution.aliased) PlaceAliased(call, execution, *input, output, sentinel);
  PlaceSeparately(call, execution, sentinel, flagSentinel);
  // The snapshot is taken after all inputs and sentinels are in place and before the export runs.
  // Only the first `used` blocks count, since later ones still hold data of earlier calls.
  for (std::size_t b = 0; b < execution.used; ++b) {
    Block& block = execution.blocks[b];
    block.before.reserve(kMaxBufferElements * sizeof(double));
    block.before.resize(block.Bytes());
    if (block.Bytes() > 0) std::memcpy(block.before.data(), block.start, block.Bytes());
  }
  MakeArguments(call, execution);
  execution.result = call.entry->invoke(execution.arguments);
}

// Tells when 0 is mandatory. False does not mean the call must succeed: an export may still reject
// its values and return 0.
bool MustFail(const DecodedCall& call) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (IsNull(call, i)) return true;
    if (params[i].kind == ParamKind::Count && call.integers[i] < 1) return true;
    // The negated form also catches NaN, for which a comparison with zero would be false either
    // way.
    if (params[i].positive && !(std::isfinite(call.scalars[i]) && call.scalars[i] > 0.0)) return true;
  }
  return false;
}

// Elements [first, last) of a block against their bits before the call.
void CheckUnchanged(const DecodedCall& call, const Execution& execution, const Block& block, std::size_t first,
                    std::size_t last, bool inOutput, const char* run) {
  if (first >= last) return;
  const std::size_t size = block.ElementSize();
  // The whole range is compared at once, as nearly all calls pass; the loop below only finds the
  // first changed element for the message. Its index counts from the start of the block.
  if (std::memcmp(block.start + first * size, block.before.data() + first * size, (last - first) * size) == 0) return;
  for (std::size_t i = first; i < last; ++i) {
    if (block.Bits(i) == block.BitsBefore(i)) continue;
    Fail(call, std::string(run) + ": result " + std::to_string(execution.result) + ", but element " +
                   std::to_string(i) + (inOutput ? " of the output" : " outside the output") + " changed from " +
                   Hex(block.BitsBefore(i)) + " to " + Hex(block.Bits(i)));
  }
}

// Elements outside the output are never written; after 0 neither are the
// output's.
void CheckUntouched(const DecodedCall& call, const Execution& execution, const char* run) {
  const std::size_t output = OutputParam(*call.entry);
  // A null output leaves block -1, which matches no index below, so each block is then checked in
  // full.
  const Placement outputPlace = output < execution.places.size() ? execution.places[output] : Placement{};
  for (std::size_t b = 0; b < execution.used; ++b) {
    const Block& block = execution.blocks[b];
    if (static_cast<int>(b) != outputPlace.block) {
      CheckUnchanged(call, execution, block, 0, block.length, false, run);
      continue;
    }
    // An output of 3 elements placed 2 after an input of 4 makes a block of 5: elements 0 and 1
    // must be unchanged, 2 to 4 belong to the output, and the part behind it is empty.
    const std::size_t first = outputPlace.offset, last = outputPlace.offset + outputPlace.length;
    CheckUnchanged(call, execution, block, 0, first, false, run);
    if (execution.result != 1) CheckUnchanged(call, execution, block, first, last, true, run);
    CheckUnchanged(call, execution, block, last, block.length, false, run);
  }
}

// The output of `actual` against the output of `expected`, bit for bit.
void CheckSameOutput(const DecodedCall& call, const Execution& expected, const Execution& actual, std::size_t output,
                     const char* what) {
  // Compares from each run's own output start, so the output may sit at a different offset in its
  // block in the aliased run.
  const std::size_t bytes = expected.Bytes(output);
  if (bytes == actual.Bytes(output) && (bytes == 0 || std::memcmp(expected.Start(output), actual.Start(output), bytes) == 0)) return;
  const Block& expectedBlock = expected.BlockOf(output);
  const Block& actualBlock = actual.BlockOf(output);
  for (std::size_t i = 0; i < expected.places[output].length; ++i) {
    const std::uint64_t want = expectedBlock.Bits(expected.places[output].offset + i);
    const std::uint64_t got = actualBlock.Bits(actual.places[output].offset + i);
    if (want != got) {
      Fail(call, std::string(what) + ": output element " + std::to_string(i) + " is " + Hex(got) + ", expected " + Hex(want));
    }
  }
}

// Steps through whole groups of four doubles in w, x, y, z order.
void CheckUnitQuaternions(const DecodedCall& call, const Execution& execution, std::size_t output) {
  const std::size_t length = execution.places[output].length;
  for (std::size_t q = 0; q + 4 <= length; q += 4) {
    const double w = execution.Value(output, q), x = execution.Value(output, q + 1);
    const double y = execution.Value(output, q + 2), z = execution.Value(output, q + 3);
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    // Written as a negated "within" test so that a NaN norm fails; an infinite component fails
    // too, since its norm is not finite.
    if (!(std::fabs(norm - 1.0) <= kUnitNormTolerance)) {
      char text[256];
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
    // The limits are inclusive, so a pitch of exactly pi / 2 passes, and NaN fails because its
    // comparisons are false.
    if (!(std::fabs(yaw) <= kPi && std::fabs(pitch) <= kPi / 2 && std::fabs(roll) <= kPi)) {
      char text[256];
      std::snprintf(text, sizeof text, "angles %zu (%.17g, %.17g, %.17g) out of range", a / 3, yaw, pitch, roll);
      Fail(call, text);
    }
  }
}

void CheckOutputRule(const DecodedCall& call, const Execution& execution) {
  const std::size_t output = OutputParam(*call.entry);
  if (call.entry->params[output].kind == ParamKind::OutFlag) {
    // The flag is at the start of its block, because only PlaceSeparately places flags and it uses
    // offset 0.
    const std::int32_t flag = *execution.BlockOf(output).Flags();
    if (flag != 0 && flag != 1) Fail(call, "flag " + std::to_string(flag) + " is neither 0 nor 1");
  }
  if (call.entry->rule == OutputRule::UnitQuaternions) CheckUnitQuaternions(call, execution, output);
  if (call.entry->rule == OutputRule::Angles) CheckAngles(call, execution, output);
}

// The three runs of a call, kept between calls so that their buffers are
// reused; each has a block for every pointer parameter of the largest call.
struct Runs {
  // Separate objects, because the first run's output is still needed as the reference when the
  // second and the aliased run are compared.
  Execution first, second, aliased;

  Runs() {
    for (Execution* execution : {&first, &second, &aliased}) {
      const std::size_t params = MaxParams();
      for (std::size_t i = 0; i < params; ++i) execution->blocks.emplace_back();
      execution->places.reserve(params);
      execution->arguments.reserve(params);
    }
  }
};

}  // namespace

void SetViolationHandler(ViolationHandler handler) { violationHandler = handler; }

std::int32_t RunAndCheck(const DecodedCall& call) {
  // Built on the first call and shared by later ones, so this function must not run on two threads
  // at once or be re-entered.
  static Runs runs;
  const Execution& first = runs.first;
  const Execution& second = runs.second;
  Execute(call, false, false, runs.first);
  Execute(call, true, false, runs.second);
  if (first.result != 0 && first.result != 1) Fail(call, "result " + std::to_string(first.result));
  // Equality with the first result, already known to be 0 or 1, limits the second one too, so
  // later checks need only look at the first.
  if (first.result != second.result) Fail(call, "the same call returned 0 once and 1 once");
  if (MustFail(call) && first.result != 0) {
    Fail(call, "a null pointer, a count below 1 or a time step that is not finite and positive did not fail");
  }
  CheckUntouched(call, first, "first run");
  CheckUntouched(call, second, "second run");
  const std::size_t output = OutputParam(*call.entry);
  if (first.result == 1) {
    // An element the export skipped holds kSentinelA in one run and kSentinelB in the other, so it
    // shows up here as a mismatch.
    CheckSameOutput(call, first, second, output,
                    "second run (other sentinel): an element was not written, or differs between identical calls");
    CheckOutputRule(call, first);
  }
  if (!AliasedInputParam(call)) return first.result;
  const Execution& aliased = runs.aliased;
  Execute(call, false, true, runs.aliased);
  // The sharing was dropped for a null pointer, so this run used separate blocks and says nothing
  // about aliasing.
  if (!aliased.aliased) return first.result;
  if (aliased.result != first.result) Fail(call, "the output sharing an input's memory changed the result");
  CheckUntouched(call, aliased, "aliased run");
  if (first.result == 1) {
    // The first run's output is the reference, as its input could not be overwritten while the
    // export was still reading it.
    CheckSameOutput(call, first, aliased, output, "aliased run: the output differs from the output of separate arrays");
  }
  return first.result;
}

}  // namespace orvanta_fuzz
