// The speed targets of the library, each a ratio of two benchmarks of one
// run, and the table that reports them.
#pragma once

#include <map>
#include <ostream>
#include <string>

namespace orvanta_bench {

// Median time per sample (ns) of every benchmark that ran, by full name
// ("Series/GetYawPitchRollSeries/1000").
using SampleTimes = std::map<std::string, double>;

// Heap peak of one call (bytes, counter peak_bytes), by the same names.
using PeakBytes = std::map<std::string, double>;

// Writes the per-sample table, the heap peaks and the target table in
// Markdown and returns the number of targets missed. Targets whose
// benchmarks did not run (a filtered run) are left out.
int WriteReport(const SampleTimes& times, const PeakBytes& peakBytes, int repetitions, std::ostream& out);

}  // namespace orvanta_bench
