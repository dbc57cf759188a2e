/*
 * Converts between fuzz bytes and typed values in both directions. ByteReader accepts any byte: a
 * leading code picks a table entry, a compact range or a longer form, and modulo operations fold
 * large numbers into range. ByteWriter searches the same tables for a form that reads back as the
 * same value, and aborts when a count, shift or selector has none. Both classes share the tables
 * and code limits below, so reordering or resizing them changes what stored inputs mean.
 */
#include "input_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace orvanta_fuzz {
namespace {

constexpr double Bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Values that lie on the library's decision boundaries or break naive
// arithmetic: non-finite values, overflow and underflow of squares, the
// 1e-12 norm threshold, gravity and the angle limits.
const std::array<double, 64> kSpecialDoubles = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0,
    // NaNs: quiet, negative, with a payload, signalling; infinities.
    Bits(0x7ff8000000000000ULL), Bits(0xfff8000000000000ULL), Bits(0x7ff8000000000123ULL),
    Bits(0x7ff0000000000001ULL), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), DBL_MAX, -DBL_MAX,
    // Smallest normal, subnormals, epsilon, the norm threshold and its neighbours.
    DBL_MIN, -DBL_MIN, Bits(1), Bits(0x8000000000000001ULL), Bits(0x000fffffffffffffULL), DBL_EPSILON, 1e-12,
    std::nextafter(1e-12, 0.0), std::nextafter(1e-12, 1.0),
    // Magnitudes whose squares or products underflow or overflow.
    1e-300, 1e300, 1e-160, 1e160, 1.4e154, 1e-6, 1e-3,
    // Gravity and angles.
    9.80665, -9.80665, 9.8, -9.8, std::numbers::pi, -std::numbers::pi, std::numbers::pi / 2, -std::numbers::pi / 2,
    0.01, 0.1, -0.1, 0.3, 0.9, 1.1, 10.0, 100.0,
    // Around the int32 range (durations turned into sample counts).
    2147483647.0, 2147483648.0, -2147483649.0, 4.5e15, 1e20, -1e20, 0.75, 1.5,
    std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2, 3.0, 4.0, 5.0, 6.0, 1e-9, std::nextafter(1.0, 2.0)};

// Around the block length of the series exports (256 samples) and its
// multiples.
constexpr std::array<std::int32_t, 16> kSpecialCounts = {
    std::numeric_limits<std::int32_t>::min(), -5, -1, 0, 1, 2, 3, 8, 255, 256, 257, 512, 513, 768, 1025, kMaxCount};

// 3, 6 and 12 appear twice, so six of the sixteen choices give one of them. The writer uses the
// first match.
constexpr std::array<std::int32_t, 16> kSelectors = {
    3, 6, 12, 3, 6, 12, 0, -1, 1, 2, 4, 5, 7, 9, std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max()};

// Equals the size of kSpecialDoubles, so every code below it is a valid index there.
constexpr std::uint8_t kFirstSmall = 0x40;
constexpr std::uint8_t kFirstRaw = 0x80;
// The code that stands for 0 in quarter steps: 0x65 is 5 / 4 = 1.25.
constexpr int kSmallZero = 0x60;
constexpr std::uint8_t kFirstRun = 0x80;
// Counts from one byte: 1 to kLastShortCount; above, from two bytes.
constexpr std::uint8_t kFirstLongCount = 0xf0;
// 240 - 16 = 224, since the codes below 16 are taken by the special counts.
constexpr std::int32_t kLastShortCount = kFirstLongCount - static_cast<std::int32_t>(kSpecialCounts.size());

// Stops the writer rather than let it emit bytes that would decode to another value.
[[noreturn]] void Unencodable(const char* what) {
  std::fprintf(stderr, "input encoding: %s cannot be encoded\n", what);
  std::abort();
}

}  // namespace

double ByteReader::Double() {
  const std::uint8_t code = Byte();
  if (code < kFirstSmall) return kSpecialDoubles[code];
  if (code < kFirstRaw) return (code - kSmallZero) / 4.0;
  std::uint64_t bits = 0;
  // Assembles the value by shifts, so the result does not depend on the host's byte order. The
  // cast widens each byte before a shift of up to 56 bits.
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Byte()) << (8 * i);
  return std::bit_cast<double>(bits);
}

std::int32_t ByteReader::Count() {
  const std::uint8_t code = Byte();
  if (code < kSpecialCounts.size()) return kSpecialCounts[code];
  if (code < kFirstLongCount) return code - static_cast<std::int32_t>(kSpecialCounts.size()) + 1;
  // Gives 0 to 4095, which the modulo by 876 folds into counts 225 to 1100. Bytes 0xf3 0x07 give
  // 775, hence 1000.
  const std::int32_t value = (code - kFirstLongCount) << 8 | Byte();
  return kLastShortCount + 1 + value % (kMaxCount - kLastShortCount);
}

int ByteReader::Shift() {
  const int low = Byte();
  const int high = Byte();
  // The top bit of the second byte is the sign, which leaves 15 bits of magnitude to fold into 0
  // to 2100.
  const int magnitude = ((high & 0x7f) << 8 | low) % (kMaxAliasShift + 1);
  return (high & 0x80) != 0 ? -magnitude : magnitude;
}

std::int32_t ByteReader::Selector() { return kSelectors[Byte() % kSelectors.size()]; }

std::size_t ByteReader::RunLength() {
  const std::uint8_t code = Byte();
  return code < kFirstRun ? 1 : 2 * static_cast<std::size_t>(code - kFirstRun + 1);
}

void ByteWriter::Double(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < kSpecialDoubles.size(); ++i) {
    // Compares bit patterns, because == would never match a NaN and would treat -0.0 as 0.0.
    if (std::bit_cast<std::uint64_t>(kSpecialDoubles[i]) == bits) return Byte(static_cast<std::uint8_t>(i));
  }
  // -0.0 is a special value, so every small value here is +0.0 or nonzero.
  const double scaled = value * 4.0;
  // Accepts whole quarters from -8 to 7.75. NaN fails the first test and infinities fail the
  // range, so both use the raw form unless the table holds them.
  if (scaled == std::floor(scaled) && scaled >= kFirstSmall - kSmallZero && scaled < kFirstRaw - kSmallZero) {
    return Byte(static_cast<std::uint8_t>(kSmallZero + static_cast<int>(scaled)));
  }
  Byte(kFirstRaw);
  for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::Count(std::int32_t count) {
  if (count >= 1 && count <= kLastShortCount) {
    return Byte(static_cast<std::uint8_t>(count + static_cast<std::int32_t>(kSpecialCounts.size()) - 1));
  }
  if (count > kLastShortCount && count <= kMaxCount) {
    // Inverts the long form: 1000 gives 775 = 3 * 256 + 7, written as 0xf3 0x07. The value is at
    // most 875, below the reader's modulus, so it reads back unchanged.
    const std::int32_t value = count - kLastShortCount - 1;
    Byte(static_cast<std::uint8_t>(kFirstLongCount + (value >> 8)));
    return Byte(static_cast<std::uint8_t>(value & 0xff));
  }
  for (std::size_t i = 0; i < kSpecialCounts.size(); ++i) {
    if (kSpecialCounts[i] == count) return Byte(static_cast<std::uint8_t>(i));
  }
  Unencodable("count");
}

void ByteWriter::Shift(int shift) {
  const int magnitude = std::abs(shift);
  if (magnitude > kMaxAliasShift) Unencodable("shift");
  Byte(static_cast<std::uint8_t>(magnitude & 0xff));
  // The magnitude's high part is at most 8, so it never touches the sign bit. A shift of -300
  // becomes 0x2c 0x81.
  Byte(static_cast<std::uint8_t>((shift < 0 ? 0x80 : 0) | magnitude >> 8));
}

void ByteWriter::Selector(std::int32_t selector) {
  for (std::size_t i = 0; i < kSelectors.size(); ++i) {
    if (kSelectors[i] == selector) return Byte(static_cast<std::uint8_t>(i));
  }
  Unencodable("selector");
}

void ByteWriter::Run(std::size_t length, const std::vector<double>& sample) {
  constexpr std::size_t kLongestRun = 2 * (0xff - kFirstRun + 1);
  while (length > 0) {
    std::size_t run = 1;
    if (length >= 2) {
      // Run codes express only even lengths up to 256, so an odd sample is left for a final run of
      // one. A length of 515 splits into 256, 256, 2 and 1, each followed by the sample's values.
      run = std::min(length - length % 2, kLongestRun);
      Byte(static_cast<std::uint8_t>(kFirstRun + run / 2 - 1));
    } else {
      Byte(0);
    }
    for (double value : sample) Double(value);
    length -= run;
  }
}

}  // namespace orvanta_fuzz
