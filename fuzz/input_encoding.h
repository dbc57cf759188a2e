// The byte encoding of fuzz inputs: how bytes become doubles, counts,
// selectors and runs of samples, and the writer that produces the same
// encoding for the seed corpus.
//
// Doubles: a byte below 0x40 picks one of 64 special values (signed zeros,
// NaNs with and without payload, infinities, the largest and smallest normal
// and subnormal values, thresholds such as 1e-12, gravity, pi); 0x40 to 0x7f
// give (byte - 0x60) / 4, small numbers from -8 to 7.75; 0x80 and above are
// followed by the eight bytes of the value's bit pattern, little-endian.
// Counts: below 16 one of 16 special counts (negative, zero, small, and the
// edges of the series exports' blocks of 256 samples); 16 to 239 count
// byte - 15, from 1 to 224; 240 and above take the next byte too and count
// 225 + (((byte - 240) << 8 | next) modulo (kMaxCount - 224)), up to
// kMaxCount, several blocks. Series samples come in runs: a byte below 0x80
// starts a run of one sample, a byte b from 0x80 a run of 2 x (b - 0x7f)
// identical samples, whose values follow once. An exhausted input reads as
// zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanta_fuzz {

// Largest count an input can give: several of the 256-sample blocks in which
// the series exports stream their results. Series buffers hold count x width
// doubles.
inline constexpr std::int32_t kMaxCount = 1100;

// Largest distance in doubles between an aliased input and the output: more
// than two blocks of 256 quaternions.
inline constexpr int kMaxAliasShift = 2100;

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return position_ >= size_; }
  std::uint8_t Byte() { return AtEnd() ? 0 : data_[position_++]; }

  double Double();
  std::int32_t Count();
  // A signed distance in doubles, up to kMaxAliasShift either way, from the
  // next two bytes.
  int Shift();
  std::int32_t Selector();
  // Samples in the next run of identical samples.
  std::size_t RunLength();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class ByteWriter {
 public:
  void Byte(std::uint8_t value) { bytes_.push_back(value); }
  void Double(double value);
  // count must be one of the special counts or lie in 1 .. kMaxCount.
  void Count(std::int32_t count);
  // |shift| <= kMaxAliasShift.
  void Shift(int shift);
  // selector must be one of the selector values.
  void Selector(std::int32_t selector);
  // length identical samples of width doubles; any length from 1.
  void Run(std::size_t length, const std::vector<double>& sample);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace orvanta_fuzz
