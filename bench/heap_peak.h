// The peak of the heap during one call, counted by replacing the global
// allocation functions of the benchmark program. Only what goes through
// operator new is seen: the library's sequences and windows (std::vector);
// Eigen's dynamic vectors and matrices (the calibration's 6 x 6 solver
// objects, a few hundred bytes) take malloc directly and are not counted.
#pragma once

#include <cstddef>

namespace orvanta_bench {

// Bytes in use through operator new now.
std::size_t HeapInUse();

// The largest number of bytes in use through operator new since the last
// ResetHeapPeak.
void ResetHeapPeak();
std::size_t HeapPeak();

// Runs call() and returns the most bytes it had in use through operator new
// at any moment, beyond what was in use before it.
template <class Call>
std::size_t HeapPeakOf(Call&& call) {
  const std::size_t before = HeapInUse();
  ResetHeapPeak();
  call();
  return HeapPeak() - before;
}

}  // namespace orvanta_bench
