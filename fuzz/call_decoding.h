// One export call decoded from the fuzz input.
//
// Layout of a call: the export (byte modulo 47 selects the ordinal), the null
// mask (when bit 7 is set, bit i makes pointer parameter i, counted among the
// pointer parameters in order, null), the alias byte (when bit 7 is set, the
// first output shares memory with pointer input number bits 0-1 (modulo the
// inputs); the output starts v - 12 doubles after the input for v = bits 2-6
// below 24, and for v from 24 at a distance of up to kMaxAliasShift doubles
// either way, read from the next two bytes, so that the output can overlap
// the input from more than one block of samples ahead or behind), then every
// count, selector and scalar in parameter order, then the contents of every
// input in parameter order (series as runs of samples).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "export_table.h"
#include "input_encoding.h"

namespace orvanta_fuzz {

// Largest width in doubles that a parameter can have: the 12 doubles of an
// IMU record, also the largest width a selector gives.
inline constexpr std::int32_t kMaxWidth = 12;
// Most elements of any buffer of a call (an input and its aliased output).
inline constexpr std::size_t kMaxBufferElements =
    static_cast<std::size_t>(kMaxWidth) * static_cast<std::size_t>(kMaxCount) + kMaxAliasShift;

struct DecodedCall {
  const ExportEntry* entry = nullptr;
  std::uint8_t nullMask = 0;
  bool alias = false;
  int aliasInput = 0;                         // among the pointer inputs, in parameter order
  int aliasOffset = 0;                        // doubles from the input's first element to the output's
  std::vector<std::int32_t> integers;         // by parameter index
  std::vector<double> scalars;                // by parameter index
  std::vector<std::vector<double>> contents;  // by parameter index (inputs), kept beyond the last
};

// Decodes the next call into `call` (whose buffers are reused); false when its
// ordinal names no export in the table.
bool DecodeCall(ByteReader& reader, DecodedCall& call);

// Reserves the buffers of `call` for the largest call of any export, so that
// decoding allocates nothing (a growing buffer looks like a leak to the
// fuzzer, which then runs the input again to check).
void ReserveForLargestCall(DecodedCall& call);

// Most parameters of any export in the table.
std::size_t MaxParams();

// Elements of a pointer parameter: width, times count for a series; 0 for a
// series with a count below 1 or a width from an unusable selector.
std::size_t ElementCount(const DecodedCall& call, std::size_t param);

bool IsNull(const DecodedCall& call, std::size_t param);

// The index of the first output parameter.
std::size_t OutputParam(const ExportEntry& entry);

// The parameter index of the aliased input, or nothing when the call has no
// usable alias (no alias asked for, no input, or the output is an int32 flag).
std::optional<std::size_t> AliasedInputParam(const DecodedCall& call);

}  // namespace orvanta_fuzz
