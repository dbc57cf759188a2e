// The arguments and the bit fingerprint of the elementary functions' results
// shared by the scalar test and the vectorised-loop test.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvanta {

// A fixed sequence of arguments of every magnitude, independent of the
// standard library's generators.
class Arguments {
 public:
  double Next(int min_exponent, int max_exponent) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t r = state_ >> 11;
    const int span = max_exponent - min_exponent + 1;
    const double mantissa = 1.0 + static_cast<double>(r & ((1ull << 40) - 1)) * 0x1p-40;
    const int exponent = min_exponent + static_cast<int>((r >> 40) % static_cast<std::uint64_t>(span));
    return ((r >> 52) & 1 ? -1.0 : 1.0) * std::ldexp(mantissa, exponent);
  }

 private:
  std::uint64_t state_ = 0x0123456789ABCDEFull;
};

// FNV-1a over the bits of every result.
class Fingerprint {
 public:
  void Add(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (bits >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// The fingerprint of the results over MakeFingerprintArguments, recorded once;
// it never depends on the platform's math library.
inline constexpr std::uint64_t kFingerprint = 0xDA5167276D113ABDull;

struct FingerprintArguments {
  std::vector<double> angle, huge, sine, y, x, exponent;
};

inline FingerprintArguments MakeFingerprintArguments() {
  Arguments arguments;
  FingerprintArguments a;
  for (int i = 0; i < 20000; ++i) {
    a.angle.push_back(arguments.Next(-30, 8));
    a.huge.push_back(arguments.Next(20, 1000));
    a.sine.push_back(arguments.Next(-30, 0) * 0.999);
    a.y.push_back(arguments.Next(-40, 40));
    a.x.push_back(arguments.Next(-40, 40));
    a.exponent.push_back(arguments.Next(-20, 9));
  }
  return a;
}

}  // namespace orvanta
