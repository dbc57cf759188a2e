// Reads one CSV recording with the demo's reader and reports the samples, the
// wall time of the reading and the process's peak resident memory, for the
// comparison of the two readers in bench/recording_readers.py.
//   orvanta_read_recording FILE.csv
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "csv_recording.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvanta_read_recording FILE.csv\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const demo::CsvReadResult read = demo::ReadImuCsv(file);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!read.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], read.error.c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("samples %zu seconds %.3f peak_rss_mib %.1f\n", read.recording.size(), elapsed.count(),
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
