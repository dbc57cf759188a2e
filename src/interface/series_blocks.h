// The per-sample pass of a series export, streamed when that is safe.
//
// A series export reads all of its input before it writes any output, so that
// its output may be the same array as an input, or overlap it. When the output
// shares no memory with any input, that order protects nothing, and the export
// streams instead: it works through blocks of at most kSeriesBlockSamples
// samples held in sequences reserved once to the block length, and within a
// block copies each sample into its sequence, computes on that copy and writes
// the result back before it goes on to the next sample. The caller's memory is
// then read and written while the computation runs, and a long series touches
// no fresh memory. When the output does overlap an input, the export makes one
// block of the whole series instead: it copies every input first, computes
// the whole result and writes it back at the end.
//
// Either way every sample is computed exactly once, in sample order, on a
// bit-exact copy of the caller's values, and what was computed is written: the
// outputs are the same bits, and the computation may carry state from one
// sample to the next. Nothing is written before every sequence has been
// reserved, and nothing after that allocates or throws, so a call either
// writes its whole output or nothing.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "interface/sequences.h"

namespace orvanta {

inline constexpr std::size_t kSeriesBlockSamples = 256;

// Whether the aDoubles doubles at a and the bDoubles doubles at b share any
// memory (compared as addresses, so arrays of different origins are fine).
inline bool SharesMemory(const double* a, std::size_t aDoubles, const double* b, std::size_t bDoubles) {
  const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
  const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
  return aBegin < bBegin + bDoubles * sizeof(double) && bBegin < aBegin + aDoubles * sizeof(double);
}

// The caller layout of one sample: a Vector3 as x, y, z; a quaternion as
// w, x, y, z; a six-column row as its two Vector3.
template <class Entry>
struct CallerLayout;

template <>
struct CallerLayout<Eigen::Vector3d> {
  static constexpr std::size_t kStride = 3;
  static Eigen::Vector3d Read(const double* p) { return ReadVector3(p); }
  static void Write(const Eigen::Vector3d& v, double* p) { WriteVector3(v, p); }
};

template <>
struct CallerLayout<Eigen::Quaterniond> {
  static constexpr std::size_t kStride = 4;
  static Eigen::Quaterniond Read(const double* p) { return ReadQuaternion(p); }
  static void Write(const Eigen::Quaterniond& q, double* p) { WriteQuaternion(q, p); }
};

// A six-column row: accelerometer x, y, z then gyroscope x, y, z (m/s^2,
// rad/s), as the two sensors' samples of one instant.
struct SensorRow {
  Eigen::Vector3d accelerometer;
  Eigen::Vector3d gyroscope;
};

template <>
struct CallerLayout<SensorRow> {
  static constexpr std::size_t kStride = 6;
  static SensorRow Read(const double* p) { return {ReadVector3(p), ReadVector3(p + 3)}; }
  static void Write(const SensorRow& row, double* p) {
    WriteVector3(row.accelerometer, p);
    WriteVector3(row.gyroscope, p + 3);
  }
};

// One block of a series, samples first .. first + size() - 1, as its
// computation sees it: Sample(i) (and, with two inputs, PairedSample(i)) is
// the call's own copy of sample first + i, and Put(i, r) makes r the result of
// sample first + i. A streaming block makes the copy into its sequence and
// writes the result to the caller right there; a whole-series block was
// copied before and keeps its results in a sequence of its own, written
// after. A computation must visit its samples in order, read each one before
// it puts its result, and put every result once.
template <class Result, class... Inputs>
class SeriesBlock {
  static_assert(sizeof...(Inputs) == 1 || sizeof...(Inputs) == 2);

 public:
  using Callers = std::array<const double*, sizeof...(Inputs)>;

  SeriesBlock(const Callers& callers, double* out, std::size_t count, bool streaming)
      : callers_(callers), out_(out), streaming_(streaming) {
    const std::size_t capacity = streaming ? std::min(count, kSeriesBlockSamples) : count;
    std::apply([&](auto&... sequences) { (sequences.reserve(capacity), ...); }, samples_);
    if (!streaming) results_.reserve(capacity);
  }

  std::size_t size() const { return length_; }

  const typename std::tuple_element_t<0, std::tuple<Inputs...>>& Sample(std::size_t i) { return SampleOf<0>(i); }
  const typename std::tuple_element_t<sizeof...(Inputs) - 1, std::tuple<Inputs...>>& PairedSample(std::size_t i) {
    static_assert(sizeof...(Inputs) == 2, "a series of one input has no paired sample");
    return SampleOf<sizeof...(Inputs) - 1>(i);
  }

  void Put(std::size_t i, const Result& result) {
    if (streaming_) {
      CallerLayout<Result>::Write(result, out_ + CallerLayout<Result>::kStride * (first_ + i));
    } else {
      results_[i] = result;
    }
  }

  // Moves to the block of `length` samples from `first`; a whole-series block
  // copies all of them here.
  void Begin(std::size_t first, std::size_t length) {
    first_ = first;
    length_ = length;
    std::apply([&](auto&... sequences) { (sequences.resize(length), ...); }, samples_);
    if (streaming_) return;
    results_.resize(length);
    CopyAll(std::index_sequence_for<Inputs...>{});
  }

  // A whole-series block writes its results here.
  void End() {
    if (streaming_) return;
    for (std::size_t i = 0; i < results_.size(); ++i) {
      CallerLayout<Result>::Write(results_[i], out_ + CallerLayout<Result>::kStride * (first_ + i));
    }
  }

 private:
  template <std::size_t k>
  const auto& SampleOf(std::size_t i) {
    if (streaming_) Load<k>(i);
    return std::get<k>(samples_)[i];
  }

  template <std::size_t... k>
  void CopyAll(std::index_sequence<k...>) {
    (CopyInput<k>(), ...);
  }

  template <std::size_t k>
  void CopyInput() {
    for (std::size_t i = 0; i < length_; ++i) Load<k>(i);
  }

  // The copy of sample first + i of input k into entry i of its sequence.
  template <std::size_t k>
  void Load(std::size_t i) {
    using Entry = typename std::tuple_element_t<k, std::tuple<Inputs...>>;
    std::get<k>(samples_)[i] = CallerLayout<Entry>::Read(callers_[k] + CallerLayout<Entry>::kStride * (first_ + i));
  }

  Callers callers_;
  double* out_;
  bool streaming_;
  std::size_t first_ = 0;
  std::size_t length_ = 0;
  std::tuple<std::vector<Inputs>...> samples_;
  std::vector<Result> results_;  // a whole-series block only
};

// Runs computeBlock(block) over the series of `count` samples (count >= 1) of
// the caller arrays `callers` (one per input, in the caller layout of each
// Input), writing the results to out in the caller layout of Result. The
// blocks come in sample order, so state carried in computeBlock's captures
// continues from one block to the next. Returns whether it wrote (always,
// once its sequences exist).
template <class Result, class... Inputs, class ComputeBlock>
bool RunSeries(const typename SeriesBlock<Result, Inputs...>::Callers& callers, std::size_t count, double* out,
               ComputeBlock&& computeBlock) {
  const std::array<std::size_t, sizeof...(Inputs)> strides = {CallerLayout<Inputs>::kStride...};
  bool overlaps = false;
  for (std::size_t k = 0; k < callers.size(); ++k) {
    overlaps = overlaps || SharesMemory(out, CallerLayout<Result>::kStride * count, callers[k], strides[k] * count);
  }
  SeriesBlock<Result, Inputs...> block(callers, out, count, !overlaps);
  const std::size_t blockLength = overlaps ? count : std::min(count, kSeriesBlockSamples);
  for (std::size_t first = 0; first < count; first += blockLength) {
    block.Begin(first, std::min(blockLength, count - first));
    computeBlock(block);
    block.End();
  }
  return true;
}

// A series whose entry i depends on sample i alone: op(input[i]).
template <class Result, class Input, class Op>
bool MapSeries(const double* input, std::size_t count, double* out, Op&& op) {
  return RunSeries<Result, Input>({input}, count, out, [&](SeriesBlock<Result, Input>& block) {
    for (std::size_t i = 0; i < block.size(); ++i) block.Put(i, op(block.Sample(i)));
  });
}

}  // namespace orvanta
