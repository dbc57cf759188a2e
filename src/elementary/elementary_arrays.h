// The elementary functions over arrays of n elements, vectorised, with the bits
// of the scalar functions of elementary.h for every element (special values
// included). Each output array must not overlap any input array, except that
// AsinArray and ExpArray may write in place (out == x).
#pragma once

#include <cstddef>

namespace orvanta {

void SinCosArray(const double* x, double* sin, double* cos, std::size_t n);
void AsinArray(const double* x, double* out, std::size_t n);
void Atan2Array(const double* y, const double* x, double* out, std::size_t n);
void ExpArray(const double* x, double* out, std::size_t n);

// Whether the loops above run on the four-lane AVX2 path (chosen once, at run
// time, from the processor) rather than the two-lane SSE2 baseline. (AsinArray
// runs single calls on either, which are faster than its vector kernel.)
bool ElementaryArraysUseWideVectors();

}  // namespace orvanta
