// Reading a user's IMU recording from CSV.
//
// Layout: one sample per line, fields separated by commas, surrounding blanks
// ignored:
//
//   ax,ay,az,gx,gy,gz        accelerometer in m/s^2, gyroscope in rad/s
//   t,ax,ay,az,gx,gy,gz      the same after a time column in seconds
//
// Every data line has the column count of the first one. A first line of
// which no field is a number is a header: it must name the columns ax, ay,
// az, gx, gy, gz in this order, after a time column of any name when there
// is one (a unit may follow a name after a blank, '_', '[' or '(', as in
// "ax_mps2" or "gx [rad/s]"), so that a file with its columns in another order
// is refused rather than misread. Blank lines are skipped; line endings may
// be LF or CRLF. Every value must be a finite decimal number.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace demo {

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

struct SamplePeriodResult {
  double samplePeriod = 0.0;  // s
  std::string error;          // non-empty: the time column gives no fixed period
};

// The sample period of a time column: the mean step (last - first) / (n - 1),
// accepted when the times increase and every step lies within
// tolerance x median of the median step. Non-uniform steps are reported,
// naming the first line whose step is off, never averaged away.
SamplePeriodResult SamplePeriodFromTimes(const ImuRecording& recording, double tolerance);

}  // namespace demo
