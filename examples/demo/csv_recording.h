// Reading a user's IMU recording from CSV: the one recording format of the
// demo and of the Python package's batch command, which follow the same rules
// and give the same messages.
//
// Layout: one sample per line, fields separated by commas, surrounding blanks
// (space, tab, CR) ignored:
//
//   ax,ay,az,gx,gy,gz        accelerometer in m/s^2, gyroscope in rad/s
//   t,ax,ay,az,gx,gy,gz      the same after a time column in seconds
//
// A UTF-8 byte-order mark at the start is skipped. Every data line has the
// column count of the first one. A first line of which no field is a number
// is a header: it must name the columns ax, ay, az, gx, gy, gz in this order,
// after a time column of any name when there is one (a unit may follow a
// name after a blank, '_', '[' or '(', as in "ax_mps2" or "gx [rad/s]"), so
// that a file with its columns in another order is refused rather than
// misread. Blank lines are skipped; line endings may be LF or CRLF; a line
// longer than kMaxLineBytes is refused without being read whole.
//
// Numbers are decimal: an optional sign, digits with an optional decimal
// point (".5" and "5." included), an optional exponent. Subnormal values are
// accepted; a value beyond the range of a double, too large (1e309) or too
// small to be told from zero (1e-400), is "out of range"; "inf", "nan",
// hexadecimal and digit separators are refused. A recording holds from
// kMinSamples to kMaxSamples samples. Texts quoted in messages are shown by
// the rule of printable.h.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr std::size_t kMaxLineBytes = 65536;
// A recording holds from 2 samples to as many as the library counts in 32 bits.
inline constexpr std::size_t kMinSamples = 2;
inline constexpr std::size_t kMaxSamples = 2147483647;

struct ImuRecording {
  std::vector<double> acc;   // m/s^2, interleaved x0, y0, z0, x1, ...
  std::vector<double> gyro;  // rad/s, interleaved
  std::vector<double> time;  // s, one per sample; empty without a time column
  std::vector<std::size_t> lineNumbers;  // the file line (from 1) of each sample

  std::size_t size() const { return acc.size() / 3; }
};

struct CsvReadResult {
  ImuRecording recording;
  std::string error;  // non-empty: the file was rejected; names the line and the problem
};

CsvReadResult ReadImuCsv(std::istream& input);

enum class NumberSyntax { Number, Empty, NotANumber, NotFinite, OutOfRange };

// One field (already trimmed) under the number rule above; value is set for
// NumberSyntax::Number only.
NumberSyntax ParseDecimal(std::string_view field, double& value);

struct SamplePeriodResult {
  double samplePeriod = 0.0;  // s
  std::string error;          // non-empty: the time column gives no fixed period
};

// The sample period of a time column: the mean step (last - first) / (n - 1),
// accepted when the times increase, every step is finite and lies within
// tolerance x median of the median (the upper middle one for an even count)
// step, and the mean is finite and positive. Non-uniform steps are reported,
// naming the first line whose step is off, never averaged away.
SamplePeriodResult SamplePeriodFromTimes(const ImuRecording& recording, double tolerance);

}  // namespace demo
