// Registration helpers shared by the benchmark files.
//
// Every benchmark processes n samples per iteration and reports n items, so
// its items per second give the time per sample. Names are
// "<Group>/<Name>/<n>": Series/ and Single/ call the exports, Stat/ and
// Calibration/ the window exports, Op/ the library's internal per-sample
// operations, Floor/ the reference loops of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"

namespace orvanta_bench {

// The sizes of the per-sample benchmarks and of the calibration recordings.
inline const std::vector<std::int64_t> kSeriesSizes = {1000, 100000, 1000000};
inline const std::vector<std::int64_t> kCalibrationSizes = {10000, 100000, 1000000};

inline std::size_t SamplesOf(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// Registers fn(state) as "<name>/<n>" for every size.
template <class Fn>
void RegisterPerSample(const std::string& name, Fn fn, const std::vector<std::int64_t>& sizes = kSeriesSizes) {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn);
  for (std::int64_t n : sizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

// Runs once(out) per iteration, where once returns the export's result over
// all n samples; fails the benchmark if an export returns 0.
template <class Once>
void MeasureCalls(benchmark::State& state, std::size_t outputDoubles, Once once) {
  const std::size_t n = SamplesOf(state);
  std::vector<double> out(outputDoubles, 0.0);  // caller memory, touched before the clock runs
  for (auto _ : state) {
    if (!once(out.data())) {
      state.SkipWithError("an export returned 0");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// A series export called once over all n samples.
template <class Call>
void Series(const std::string& name, std::size_t outStride, Call call) {
  RegisterPerSample("Series/" + name, [outStride, call](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const MotionArrays& in = Motion(n);
    MeasureCalls(state, outStride * n, [&](double* out) { return call(in, static_cast<int32_t>(n), out) == 1; });
  });
}

// A single-sample export called for each of the n samples, writing
// outStride doubles per sample.
template <class Call>
void Single(const std::string& name, std::size_t outStride, Call call) {
  RegisterPerSample("Single/" + name, [outStride, call](benchmark::State& state) {
    const std::size_t n = SamplesOf(state);
    const MotionArrays& in = Motion(n);
    MeasureCalls(state, outStride * n, [&](double* out) {
      int32_t ok = 1;
      for (std::size_t i = 0; i < n; ++i) ok &= call(in, i, out + outStride * i);
      return ok == 1;
    });
  });
}

}  // namespace orvanta_bench
