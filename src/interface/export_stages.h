// The four stages every export runs: check, copy in, compute, write out.
//
// An export states its checks (stage 1) as one bool and hands the other three
// stages to RunExport as a callable that returns true once it has written every
// output. Copying in and computing happen on internal copies, and outputs are
// written only at the end, so a callable that returns false or throws has
// written nothing. No exception leaves RunExport: std::bad_alloc from a
// sequence that cannot be reserved, like anything else, becomes result 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

// Stage 1 helpers.
template <class... Pointers>
constexpr bool AllNonNull(const Pointers*... pointers) {
  return ((pointers != nullptr) && ...);
}
constexpr bool IsValidCount(std::int32_t count) { return count >= 1; }

// A checked sample count as a size, so that count x stride is
// formed in the width of addresses (exact for every int32 count on 64-bit).
constexpr std::size_t SizeOfCount(std::int32_t count) { return static_cast<std::size_t>(count); }

template <class Stages>
std::int32_t RunExport(bool argumentsValid, Stages&& copyComputeWrite) noexcept {
  if (!argumentsValid) return 0;
  try {
    return copyComputeWrite() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace orvanta
