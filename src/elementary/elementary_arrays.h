// The vector width of the library's loops over the elementary functions'
// kernels (the conversion blocks of src/orientation).
#pragma once

namespace orvanta {

// Whether those loops run on their four-lane AVX2 build (chosen once, at run
// time, from the processor) rather than the two-lane SSE2 baseline. Both run
// the same operations without fused multiply-adds and give the same bits.
bool ElementaryArraysUseWideVectors();

}  // namespace orvanta
