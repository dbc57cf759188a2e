/*
 * Turns fuzzer bytes into a DecodedCall and answers questions about its layout for the code that
 * runs it. DecodeCall reads the export choice and the null and alias bytes, then the integers and
 * scalars, and last the arrays, whose sizes depend on those integers. The helpers derive element
 * counts, null pointers and the aliased input from the call on demand, so both sides agree on
 * them. A DecodedCall is meant to be reused, and its vectors keep their capacity.
 */
#include "call_decoding.h"

#include <algorithm>

namespace orvanta_fuzz {
namespace {

// Alias shifts from the alias byte itself: code - kShortShiftZero doubles
// for codes below kFirstLongShiftCode.
constexpr int kShortShiftZero = 12;
// Codes 0 to 23 give shifts of -12 to 11; codes 24 to 31 have the shift read separately.
constexpr int kFirstLongShiftCode = 24;

// The first count parameter decides; without one, a series has a single sample.
std::int32_t CallCount(const DecodedCall& call) {
  const auto& params = call.entry->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == ParamKind::Count) return call.integers[i];
  }
  return 1;
}

// A width taken from a selector is 0 when the selector is out of range, so the arrays that depend
// on it are empty.
std::size_t Width(const DecodedCall& call, const ParamSpec& param) {
  if (param.widthFrom < 0) return static_cast<std::size_t>(param.width);
  const std::int32_t selected = call.integers[static_cast<std::size_t>(param.widthFrom)];
  return selected >= 1 && selected <= kMaxWidth ? static_cast<std::size_t>(selected) : 0;
}

// samples samples of width doubles, in runs of identical samples.
void ReadSeries(ByteReader& reader, std::size_t samples, std::size_t width, std::vector<double>& values) {
  values.resize(samples * width);
  std::size_t filled = 0;
  while (filled < samples) {
    // Cut to what is left so the last run stays inside values. The loop relies on RunLength not
    // returning 0.
    const std::size_t run = std::min(reader.RunLength(), samples - filled);
    double* first = values.data() + filled * width;
    for (std::size_t k = 0; k < width; ++k) first[k] = reader.Double();
    // Copies use up no input, so a few bytes can describe a long motionless stretch.
    for (std::size_t i = 1; i < run; ++i) std::copy_n(first, width, first + i * width);
    filled += run;
  }
}

void ReadFixed(ByteReader& reader, std::size_t width, std::vector<double>& values) {
  values.resize(width);
  for (double& value : values) value = reader.Double();
}

}  // namespace

std::size_t ElementCount(const DecodedCall& call, std::size_t param) {
  const ParamSpec& described = call.entry->params[param];
  if (described.kind == ParamKind::OutFlag) return 1;
  const std::size_t width = Width(call, described);
  if (!IsSeries(described.kind)) return width;
  const std::int32_t count = CallCount(call);
  // A count below 1 must not reach the cast, where a negative one would become huge.
  return count >= 1 ? width * static_cast<std::size_t>(count) : 0;
}

bool IsNull(const DecodedCall& call, std::size_t param) {
  const auto& params = call.entry->params;
  int pointer = 0;
  // Mask bits number the pointer parameters alone: with mask 2 the second pointer is null,
  // wherever it stands in the list.
  for (std::size_t i = 0; i < param; ++i) pointer += IsPointer(params[i].kind) ? 1 : 0;
  return IsPointer(params[param].kind) && (call.nullMask >> pointer & 1) != 0;
}

std::size_t OutputParam(const ExportEntry& entry) {
  for (std::size_t i = 0; i < entry.params.size(); ++i) {
    if (IsOutput(entry.params[i].kind)) return i;
  }
  return entry.params.size();
}

std::optional<std::size_t> AliasedInputParam(const DecodedCall& call) {
  const auto& params = call.entry->params;
  const std::size_t output = OutputParam(*call.entry);
  if (!call.alias || output == params.size() || params[output].kind == ParamKind::OutFlag) return std::nullopt;
  std::vector<std::size_t> inputs;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (IsInput(params[i].kind)) inputs.push_back(i);
  }
  if (inputs.empty()) return std::nullopt;
  // The modulo keeps the choice in range: with two inputs, a value of 3 picks the second.
  return inputs[static_cast<std::size_t>(call.aliasInput) % inputs.size()];
}

std::size_t MaxParams() {
  std::size_t most = 0;
  for (const ExportEntry& entry : ExportTable()) most = std::max(most, entry.params.size());
  return most;
}

void ReserveForLargestCall(DecodedCall& call) {
  const std::size_t params = MaxParams();
  call.integers.reserve(params);
  call.scalars.reserve(params);
  call.contents.resize(params);
  for (std::vector<double>& values : call.contents) values.reserve(kMaxBufferElements);
}

bool DecodeCall(ByteReader& reader, DecodedCall& call) {
  call.entry = FindExport(1 + reader.Byte() % kExportCount);
  const std::uint8_t mask = reader.Byte();
  const std::uint8_t alias = reader.Byte();
  if (call.entry == nullptr) return false;
  // The top bit switches nulls on, so half of the byte values leave every pointer valid.
  call.nullMask = (mask & 0x80) != 0 ? static_cast<std::uint8_t>(mask & 0x7f) : 0;
  call.alias = (alias & 0x80) != 0;
  call.aliasInput = alias & 0x03;
  // Alias byte 0xB5 turns sharing on with input choice 1 and shift code 13, an offset of 1.
  const int shiftCode = (alias >> 2) & 0x1f;
  call.aliasOffset = shiftCode < kFirstLongShiftCode ? shiftCode - kShortShiftZero : 0;
  if (call.alias && shiftCode >= kFirstLongShiftCode) call.aliasOffset = reader.Shift();

  const auto& params = call.entry->params;
  call.integers.assign(params.size(), 0);
  call.scalars.assign(params.size(), 0.0);
  // Never shrunk: the reserved buffers of the parameters beyond stay.
  if (call.contents.size() < params.size()) call.contents.resize(params.size());
  // Integers come first for the whole list, because an array may depend on a count or selector
  // that stands after it.
  for (std::size_t i = 0; i < params.size(); ++i) {
    call.contents[i].clear();
    if (params[i].kind == ParamKind::Count) call.integers[i] = reader.Count();
    if (params[i].kind == ParamKind::Selector) call.integers[i] = reader.Selector();
    if (params[i].kind == ParamKind::Scalar) call.scalars[i] = reader.Double();
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == ParamKind::In) ReadFixed(reader, ElementCount(call, i), call.contents[i]);
    if (params[i].kind == ParamKind::SeriesIn) {
      const std::size_t width = Width(call, params[i]);
      // A width of 0 would divide by zero; the contents then stay empty.
      if (width > 0) ReadSeries(reader, ElementCount(call, i) / width, width, call.contents[i]);
    }
  }
  return true;
}

}  // namespace orvanta_fuzz
