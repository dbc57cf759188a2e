// The default values that the public header publishes are the ones the
// bindings carry: the Python package and the VBA module write them out as
// literals of their own, so they are read back from their sources here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "orvanta_defaults.h"

namespace {

struct SharedValue {
  const char* python;  // name in orvanta/attitude.py
  const char* vba;     // name in Orvanta.bas
  double header;       // the public macro
};

const SharedValue kSharedValues[] = {
    {"GRAVITY", "kStandardGravity", ORVANTA_STANDARD_GRAVITY},
    {"DEFAULT_MIN_SCALE", "kDefaultMinScale", ORVANTA_DEFAULT_MIN_SCALE},
    {"DEFAULT_MAX_SCALE", "kDefaultMaxScale", ORVANTA_DEFAULT_MAX_SCALE},
    {"INNER_LOW_FRACTION", "kInnerLowFraction", ORVANTA_INNER_LOW_FRACTION},
    {"INNER_HIGH_FRACTION", "kInnerHighFraction", ORVANTA_INNER_HIGH_FRACTION},
    {"OUTER_LOW_FRACTION", "kOuterLowFraction", ORVANTA_OUTER_LOW_FRACTION},
    {"OUTER_HIGH_FRACTION", "kOuterHighFraction", ORVANTA_OUTER_HIGH_FRACTION},
};

std::string ReadSource(const std::string& relative) {
  std::ifstream file(std::string(ORVANTA_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value of the first line that starts with `prefix` and continues with a
// decimal literal (an optional VBA type suffix # and a comment may follow);
// nothing when no line does.
std::optional<double> LiteralAfter(const std::string& source, const std::string& prefix) {
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const char* literal = line.c_str() + prefix.size();
    char* end = nullptr;
    const double value = std::strtod(literal, &end);
    if (end == literal) continue;
    const std::string rest(end);
    const std::size_t tail = rest.find_first_not_of("# \t\r");
    if (tail == std::string::npos || rest[tail] == '\'' || rest[tail] == '#') return value;
  }
  return std::nullopt;
}

TEST(SharedValues, PythonPackageCarriesTheHeaderValues) {
  const std::string source = ReadSource("bindings/python/orvanta/attitude.py");
  ASSERT_FALSE(source.empty()) << "bindings/python/orvanta/attitude.py not readable";
  for (const SharedValue& v : kSharedValues) {
    const auto value = LiteralAfter(source, std::string(v.python) + " = ");
    ASSERT_TRUE(value) << v.python << " is not a literal assignment in attitude.py";
    EXPECT_EQ(*value, v.header) << v.python;
  }
}

TEST(SharedValues, VbaModuleCarriesTheHeaderValues) {
  const std::string source = ReadSource("bindings/vba/Orvanta.bas");
  ASSERT_FALSE(source.empty()) << "bindings/vba/Orvanta.bas not readable";
  for (const SharedValue& v : kSharedValues) {
    const auto value = LiteralAfter(source, std::string("Private Const ") + v.vba + " As Double = ");
    ASSERT_TRUE(value) << "Orvanta.bas has no line Private Const " << v.vba << " As Double = ...";
    EXPECT_EQ(*value, v.header) << v.vba;
  }
}

}  // namespace
