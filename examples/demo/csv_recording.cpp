/*
 * Turns CSV text into parallel arrays of readings and finds a fixed sample period in the time
 * column. ReadImuCsv takes bounded lines from LineReader, lets the first non-blank line set the
 * column count and decide whether it is a header, and hands data lines to AppendSample. Header
 * detection and value parsing share ParseDecimal, so they agree on what a number is. Fields are
 * views into the reader's one buffer and hold only until the next line is read. The first problem
 * found ends the work and comes back as text.
 */
#include "csv_recording.h"

#include "printable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace demo {

namespace {

constexpr std::size_t kMaxColumns = 7;

// Returns a view into text, not a copy. Treating '\r' as a blank is what makes CRLF files work,
// since LineReader removes only the '\n'.
std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::size_t FieldCount(std::string_view line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// The fields of a line whose field count is known to be at most kMaxColumns.
std::size_t SplitFields(std::string_view line, std::string_view (&fields)[kMaxColumns]) {
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = line.find(',');
    // At the last field comma is npos and substr takes the rest. A trailing comma yields one more,
    // empty field, in step with FieldCount: "1,2," gives three.
    fields[count++] = Trim(line.substr(0, comma));
    if (comma == std::string_view::npos) return count;
    line.remove_prefix(comma + 1);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal syntax: [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits].
bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  // One digit on either side of the point is enough, so ".5" and "5." pass while "." and "+" do
  // not.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  // Leftover characters make the text invalid: "0x1A" stops at the x, with i = 1 of 4.
  return i == n;
}

// Whether a digit of the decimal syntax's mantissa (before any exponent) is
// not zero.
bool HasNonZeroMantissa(std::string_view text) {
  for (char c : text) {
    if (c == 'e' || c == 'E') return false;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// "inf", "infinity" or "nan" with an optional sign, in any case.
bool NamesNonFinite(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::string lower;
  // std::tolower is undefined for negative values other than EOF, which bytes above 127 become
  // where char is signed; hence the cast.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

// NotFinite and OutOfRange count as numeric, so a first line with "nan" or "1e309" is read as data
// and gets a field error instead of passing for a header.
bool LooksNumeric(std::string_view field) {
  double value = 0.0;
  const NumberSyntax syntax = ParseDecimal(field, value);
  return syntax != NumberSyntax::NotANumber && syntax != NumberSyntax::Empty;
}

bool IsHeader(const std::string_view* fields, std::size_t count) {
  return std::none_of(fields, fields + count, LooksNumeric);
}

// A header field's column name: lower case, up to a unit that follows after
// a blank, '_', '[' or '(' ("ax_mps2", "gx [rad/s]").
std::string ColumnName(std::string_view field) {
  std::string name;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '_' || c == '[' || c == '(') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

bool NamesSensorColumns(const std::string_view* fields, std::size_t count) {
  static const char* const kSensorColumns[6] = {"ax", "ay", "az", "gx", "gy", "gz"};
  // Needs a count of at least 6, which ReadImuCsv has checked; a smaller one would wrap this
  // unsigned subtraction. With 7 the offset is 1 and the time column's name goes unchecked.
  const std::size_t offset = count - 6;
  for (std::size_t k = 0; k < 6; ++k) {
    if (ColumnName(fields[offset + k]) != kSensorColumns[k]) return false;
  }
  return true;
}

std::string LinePrefix(std::size_t line) { return "line " + std::to_string(line) + ": "; }

std::string FieldError(std::size_t line, std::size_t column, std::string_view field, NumberSyntax syntax) {
  const std::string where = LinePrefix(line) + "column " + std::to_string(column) + ": ";
  std::string quoted(1, '\'');
  quoted += Printable(field);
  quoted += '\'';
  switch (syntax) {
    case NumberSyntax::Empty: return where + "empty value";
    case NumberSyntax::NotFinite: return where + quoted + " is not a finite number";
    case NumberSyntax::OutOfRange: return where + quoted + " is out of range";
    default: return where + quoted + " is not a number";
  }
}

std::string ColumnCountError(std::size_t line, std::size_t found, std::size_t expected, std::size_t firstLine,
                             bool againstHeader) {
  std::string text = LinePrefix(line) + std::to_string(found) + " columns, expected ";
  // An expected count of 0 means that no line has set one yet, so both accepted layouts are
  // listed.
  if (expected == 0) return text + "6 (ax,ay,az,gx,gy,gz) or 7 (t,ax,ay,az,gx,gy,gz)";
  return text + std::to_string(expected) + " like " + (againstHeader ? "the header on " : "") + "line " +
         std::to_string(firstLine);
}

// Appends one data line's values; returns an error message or "".
std::string AppendSample(const std::string_view* fields, std::size_t count, std::size_t line,
                         ImuRecording& recording) {
  // All fields are parsed before anything is appended, so a bad last field cannot leave the
  // recording's vectors with different sample counts.
  double values[kMaxColumns];
  for (std::size_t k = 0; k < count; ++k) {
    const NumberSyntax syntax = ParseDecimal(fields[k], values[k]);
    if (syntax != NumberSyntax::Number) return FieldError(line, k + 1, fields[k], syntax);
  }
  const std::size_t offset = count == 7 ? 1 : 0;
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

// Reads lines of at most kMaxLineBytes (without the line end) into one buffer.
class LineReader {
 public:
  // One extra byte holds the terminator that getline writes, the other lets a line one byte over
  // the limit be read and recognised as too long.
  explicit LineReader(std::istream& input) : input_(input), buffer_(kMaxLineBytes + 2) {}

  enum class Status { Line, End, TooLong, ReadError };

  Status Next(std::string_view& line) {
    // A last line without '\n' is returned with eof already set; this ends the reading on the call
    // after it.
    if (input_.eof()) return Status::End;
    input_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto count = static_cast<std::size_t>(input_.gcount());
    // Must come before the fail() test: fail() is also true after a read error, which would then
    // be reported as a long line.
    if (input_.bad()) return Status::ReadError;
    if (input_.fail() && !input_.eof()) return Status::TooLong;  // the buffer filled before a line end
    if (input_.eof() && count == 0) return Status::End;
    std::size_t length = count;
    // gcount includes the line end: "abc\n" counts 4 and gives length 3, while a final "abc" at
    // the end of the file counts 3 and keeps it.
    if (length > 0 && !input_.eof()) --length;  // the extracted '\n'
    if (length > kMaxLineBytes) return Status::TooLong;
    line = std::string_view(buffer_.data(), length);
    return Status::Line;
  }

 private:
  std::istream& input_;
  std::vector<char> buffer_;
};

}  // namespace

NumberSyntax ParseDecimal(std::string_view field, double& value) {
  if (field.empty()) return NumberSyntax::Empty;
  if (!IsDecimal(field)) return NamesNonFinite(field) ? NumberSyntax::NotFinite : NumberSyntax::NotANumber;
  // strtod needs a terminated string, which a view into the line is not. It also accepts
  // hexadecimal and "inf", so IsDecimal has to run first.
  const std::string text(field);
  errno = 0;
  const double parsed = std::strtod(text.c_str(), nullptr);
  // ERANGE also flags underflow, where strtod returns a subnormal or zero:
  // a subnormal is a valid (if tiny) value; overflow, and digits that are
  // not all zero rounding to zero, are out of range.
  if (std::isinf(parsed) || (parsed == 0.0 && HasNonZeroMantissa(field))) return NumberSyntax::OutOfRange;
  value = parsed;
  return NumberSyntax::Number;
}

CsvReadResult ReadImuCsv(std::istream& input) {
  CsvReadResult result;
  std::size_t columns = 0;      // of the first data line or the header; 0 before either
  std::size_t columnsLine = 0;  // where that count was set
  bool fromHeader = false;
  LineReader reader(input);
  std::string_view text;
  std::string_view fields[kMaxColumns];
  // Counts physical lines, blank ones and the header included, so that messages and lineNumbers
  // match the file.
  for (std::size_t line = 1;; ++line) {
    const LineReader::Status status = reader.Next(text);
    if (status == LineReader::Status::End) break;
    if (status == LineReader::Status::ReadError) {
      result.error = LinePrefix(line) + "the file could not be read";
      return result;
    }
    if (status == LineReader::Status::TooLong) {
      result.error = LinePrefix(line) + "longer than " + std::to_string(kMaxLineBytes) + " bytes";
      return result;
    }
    if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (Trim(text).empty()) continue;
    const std::size_t count = FieldCount(text);
    if (columns == 0) {
      // Has to precede SplitFields, which fills the kMaxColumns slots without checking the bound.
      if (count != 6 && count != 7) {
        result.error = ColumnCountError(line, count, 0, 0, false);
        return result;
      }
      SplitFields(text, fields);
      columns = count;
      columnsLine = line;
      fromHeader = IsHeader(fields, count);
      if (fromHeader) {
        if (!NamesSensorColumns(fields, count)) {
          result.error = LinePrefix(line) + "the header names the columns '" + Printable(Trim(text)) +
                         "'; expected ax, ay, az, gx, gy, gz, optionally after a time column";
          return result;
        }
        continue;
      }
    } else if (count != columns) {
      result.error = ColumnCountError(line, count, columns, columnsLine, fromHeader);
      return result;
    } else {
      SplitFields(text, fields);
    }
    // On an error the samples of earlier lines stay in result.recording, so a caller must test
    // error before using it.
    result.error = AppendSample(fields, count, line, result.recording);
    if (!result.error.empty()) return result;
  }
  const std::size_t samples = result.recording.size();
  if (samples == 0) {
    result.error = "no samples: the file holds no data line";
  } else if (samples < kMinSamples || samples > kMaxSamples) {
    result.error = std::to_string(samples) + (samples == 1 ? " sample" : " samples") + "; a recording holds from " +
                   std::to_string(kMinSamples) + " to " + std::to_string(kMaxSamples) + " samples";
  }
  return result;
}

SamplePeriodResult SamplePeriodFromTimes(const ImuRecording& recording, double tolerance) {
  SamplePeriodResult result;
  const std::vector<double>& t = recording.time;
  const std::vector<std::size_t>& lines = recording.lineNumbers;
  if (t.size() < 2) {
    result.error = "at least two samples are needed to take the sample period from the time column";
    return result;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    // The negated comparison refuses equal times as well as decreasing ones.
    if (!(t[i] > t[i - 1])) {
      result.error = LinePrefix(lines[i]) + "time " + FormatSeconds(t[i]) + " does not increase from " +
                     FormatSeconds(t[i - 1]) + " on line " + std::to_string(lines[i - 1]);
      return result;
    }
  }
  std::vector<double> steps;
  steps.reserve(t.size() - 1);
  for (std::size_t i = 1; i < t.size(); ++i) {
    steps.push_back(t[i] - t[i - 1]);
    // Finite times can lie further apart than a double can hold: from -1e308 to 1e308 the step is
    // infinite.
    if (!std::isfinite(steps.back())) {
      result.error = LinePrefix(lines[i]) + "the time step from " + FormatSeconds(t[i - 1]) + " to " +
                     FormatSeconds(t[i]) + " is not finite";
      return result;
    }
  }
  // The typical step is the median, so that the report names the line whose
  // step is off rather than the first one that differs from a skewed mean.
  std::vector<double> sorted = steps;
  // nth_element reorders its input, hence the copy: steps must stay in file order so that an index
  // still leads to its line.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double typical = sorted[sorted.size() / 2];
  for (std::size_t i = 1; i < t.size(); ++i) {
    const double step = steps[i - 1];
    // With steps 0.01, 0.01, 0.03, 0.01 and tolerance 0.1, typical is 0.01 and the third step is
    // off by 0.02 against an allowed 0.001, so the fourth sample's line is named.
    if (std::fabs(step - typical) > tolerance * typical) {
      std::ostringstream text;
      text << LinePrefix(lines[i]) << "time step " << FormatSeconds(step) << " differs from the typical step "
           << FormatSeconds(typical) << " by more than " << tolerance * 100.0
           << "% (the samples are not evenly spaced)";
      result.error = text.str();
      return result;
    }
  }
  // Times 0 to 0.03 over four samples give 0.03 / 3 = 0.01. The check below is still needed after
  // the step checks: -1.5e308, 0 and 1.5e308 have equal finite steps, but their span overflows to
  // infinity.
  const double period = (t.back() - t.front()) / static_cast<double>(t.size() - 1);
  if (!(std::isfinite(period) && period > 0.0)) {
    result.error = LinePrefix(lines.back()) + "the time column from " + FormatSeconds(t.front()) + " to " +
                   FormatSeconds(t.back()) + " gives no finite positive sample period";
    return result;
  }
  result.samplePeriod = period;
  return result;
}

}  // namespace demo
