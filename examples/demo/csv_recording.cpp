#include "csv_recording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace demo {

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = line.find(',', begin);
    fields.push_back(Trim(line.substr(begin, comma - begin)));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return fields;
}

// strtod over the whole field: the number, or false.
bool ParseNumber(const std::string& field, double& value) {
  if (field.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(field.c_str(), &end);
  return end == field.c_str() + field.size() && errno != ERANGE;
}

bool IsHeader(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    double value = 0.0;
    if (ParseNumber(field, value)) return false;
  }
  return true;
}

// A header field's column name: lower case, up to a unit that follows after
// a blank, '_', '[' or '(' ("ax_mps2", "gx [rad/s]").
std::string ColumnName(const std::string& field) {
  std::string name;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '_' || c == '[' || c == '(') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// A header must name the sensor columns in the documented order, so that a
// file with its columns in another order is refused rather than misread.
bool NamesSensorColumns(const std::vector<std::string>& fields) {
  static const char* const kSensorColumns[6] = {"ax", "ay", "az", "gx", "gy", "gz"};
  const std::size_t offset = fields.size() - 6;
  for (std::size_t k = 0; k < 6; ++k) {
    if (ColumnName(fields[offset + k]) != kSensorColumns[k]) return false;
  }
  return true;
}

std::string LinePrefix(std::size_t line) { return "line " + std::to_string(line) + ": "; }

std::string FieldError(std::size_t line, std::size_t column, const std::string& field) {
  std::string where = LinePrefix(line) + "column " + std::to_string(column) + ": ";
  if (field.empty()) return where + "empty value";
  double value = 0.0;
  if (ParseNumber(field, value)) return where + "'" + field + "' is not a finite number";
  return where + "'" + field + "' is not a number";
}

std::string ColumnCountError(std::size_t line, std::size_t found, std::size_t expected, std::size_t firstLine,
                             bool againstHeader) {
  std::string text = LinePrefix(line) + std::to_string(found) + " columns, expected ";
  if (expected == 0) {
    return text + "6 (ax,ay,az,gx,gy,gz) or 7 (t,ax,ay,az,gx,gy,gz)";
  }
  return text + std::to_string(expected) + " like " + (againstHeader ? "the header on " : "") + "line " +
         std::to_string(firstLine);
}

// Appends one data line's values; returns an error message or "".
std::string AppendSample(const std::vector<std::string>& fields, std::size_t line, ImuRecording& recording) {
  double values[7];
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!ParseNumber(fields[k], values[k]) || !std::isfinite(values[k])) return FieldError(line, k + 1, fields[k]);
  }
  const std::size_t offset = fields.size() == 7 ? 1 : 0;
  if (offset == 1) recording.time.push_back(values[0]);
  recording.acc.insert(recording.acc.end(), {values[offset], values[offset + 1], values[offset + 2]});
  recording.gyro.insert(recording.gyro.end(), {values[offset + 3], values[offset + 4], values[offset + 5]});
  recording.lineNumbers.push_back(line);
  return "";
}

std::string FormatSeconds(double seconds) {
  std::ostringstream text;
  text.precision(9);
  text << seconds << " s";
  return text.str();
}

}  // namespace

CsvReadResult ReadImuCsv(std::istream& input) {
  CsvReadResult result;
  std::size_t columns = 0;      // of the first data line or the header; 0 before either
  std::size_t columnsLine = 0;  // where that count was set
  bool headerAllowed = true;
  bool fromHeader = false;
  std::string text;
  for (std::size_t line = 1; std::getline(input, text); ++line) {
    if (Trim(text).empty()) continue;
    const std::vector<std::string> fields = SplitFields(text);
    const bool header = headerAllowed && IsHeader(fields);
    headerAllowed = false;
    if (columns == 0) {
      if (fields.size() != 6 && fields.size() != 7) {
        result.error = ColumnCountError(line, fields.size(), 0, 0, false);
        return result;
      }
      if (header && !NamesSensorColumns(fields)) {
        result.error = LinePrefix(line) + "the header names the columns '" + Trim(text) +
                       "'; expected ax, ay, az, gx, gy, gz, optionally after a time column";
        return result;
      }
      columns = fields.size();
      columnsLine = line;
      fromHeader = header;
    } else if (fields.size() != columns) {
      result.error = ColumnCountError(line, fields.size(), columns, columnsLine, fromHeader);
      return result;
    }
    if (header) continue;
    result.error = AppendSample(fields, line, result.recording);
    if (!result.error.empty()) return result;
  }
  if (input.bad()) {
    result.error = "the file could not be read to the end";
  } else if (result.recording.size() == 0) {
    result.error = "no samples: the file holds no data line";
  }
  return result;
}

SamplePeriodResult SamplePeriodFromTimes(const ImuRecording& recording, double tolerance) {
  SamplePeriodResult result;
  const std::vector<double>& t = recording.time;
  if (t.size() < 2) {
    result.error = "at least two samples are needed to take the sample period from the time column";
    return result;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (!(t[i] > t[i - 1])) {
      result.error = LinePrefix(recording.lineNumbers[i]) + "time " + FormatSeconds(t[i]) +
                     " does not increase from " + FormatSeconds(t[i - 1]) + " on line " +
                     std::to_string(recording.lineNumbers[i - 1]);
      return result;
    }
  }
  // The typical step is the median, so that the report names the line whose
  // step is off rather than the first one that differs from a skewed mean.
  std::vector<double> steps;
  steps.reserve(t.size() - 1);
  for (std::size_t i = 1; i < t.size(); ++i) steps.push_back(t[i] - t[i - 1]);
  std::vector<double> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double typical = sorted[sorted.size() / 2];
  for (std::size_t i = 1; i < t.size(); ++i) {
    const double step = steps[i - 1];
    if (std::fabs(step - typical) > tolerance * typical) {
      std::ostringstream text;
      text << LinePrefix(recording.lineNumbers[i]) << "time step " << FormatSeconds(step)
           << " differs from the typical step " << FormatSeconds(typical) << " by more than " << tolerance * 100.0
           << "% (the samples are not evenly spaced); resample the recording to a fixed rate, or give --dt "
              "SECONDS to treat it as one (--time-tolerance sets the allowed deviation)";
      result.error = text.str();
      return result;
    }
  }
  result.samplePeriod = (t.back() - t.front()) / static_cast<double>(t.size() - 1);
  return result;
}

}  // namespace demo
