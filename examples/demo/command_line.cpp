/*
 * Turns the program's arguments into a CommandLine: settings to run with, a request for help, or
 * an error message. ParseCommandLine walks the arguments once and hands each option's value to
 * StoreOption, which looks numeric options up in a table that pairs a name with its range check
 * and the setting it fills. Errors travel as strings, an empty one meaning success, and the first
 * one ends the parse. Checks that span several options wait until the walk is over, because
 * options and the file name may come in any order.
 */
#include "command_line.h"

#include "csv_recording.h"
#include "printable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

namespace demo {

namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros, so a limit of
// 3600.0 reads "3600" in a message.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A check of an option's number; returns an empty string when the value is
// acceptable, else what it must be.
using NumberRule = std::function<std::string(double)>;

// The ranges of the options: what makes sense for an IMU, not merely what
// is finite (a sample period of 1e308 s would give infinite times).
NumberRule Closed(double low, double high) {
  // The limits are captured by value, since the rule outlives this call inside the option table.
  // Both ends are accepted, and a NaN fails the comparisons and is refused.
  return [low, high](double v) {
    return v >= low && v <= high ? "" : "a number from " + Number(low) + " to " + Number(high);
  };
}
NumberRule AboveZero(double high) {
  return [high](double v) { return v > 0.0 && v <= high ? "" : "a number greater than 0 and at most " + Number(high); };
}
// Both ends are excluded: 0 and 1 themselves are refused.
std::string Fraction(double v) { return v > 0.0 && v < 1.0 ? "" : "a number between 0 and 1"; }
// The upper limit is pi as a double, so 3.14159 is accepted while the rounded-up 3.1416 is
// refused.
std::string Angle(double v) { return v > 0.0 && v <= 3.141592653589793 ? "" : "an angle greater than 0 and at most pi"; }

constexpr double kMaxGain = 1000.0;       // 1/s and 1/s^2
constexpr double kMaxSeconds = 3600.0;    // sample period, still window, scan step
constexpr double kMaxAcceleration = 1e4;  // m/s^2, the adaptive thresholds
constexpr double kMaxGravity = 1000.0;    // m/s^2
constexpr double kMaxVariance = 100.0;    // (m/s^2)^2
constexpr double kMaxScale = 10.0;

// One row of the option table. The rule must run before store, which writes the number without
// checking it.
struct NumberOption {
  const char* name;
  NumberRule rule;
  std::function<void(DemoSettings&, double)> store;
};

// The table is built on the first call and never changes afterwards, so pointers to its rows stay
// valid until the program ends. A new numeric option needs a row here and its line in UsageText.
const std::vector<NumberOption>& NumberOptions() {
  static const std::vector<NumberOption> options = {
      {"--dt", AboveZero(kMaxSeconds), [](DemoSettings& s, double v) { s.samplePeriod = v; }},
      {"--time-tolerance", Closed(0.0, 1.0), [](DemoSettings& s, double v) { s.timeTolerance = v; }},
      {"--gravity", AboveZero(kMaxGravity), [](DemoSettings& s, double v) { s.gravity = v; }},
      {"--kp", Closed(0.0, kMaxGain), [](DemoSettings& s, double v) { s.gains.kp = v; }},
      {"--ki", Closed(0.0, kMaxGain), [](DemoSettings& s, double v) { s.gains.ki = v; }},
      {"--kp-max", Closed(0.0, kMaxGain), [](DemoSettings& s, double v) { s.gains.kpMax = v; }},
      {"--kp-min", Closed(0.0, kMaxGain), [](DemoSettings& s, double v) { s.gains.kpMin = v; }},
      {"--inner-low", AboveZero(kMaxAcceleration), [](DemoSettings& s, double v) { s.gains.innerLow = v; }},
      {"--inner-high", AboveZero(kMaxAcceleration), [](DemoSettings& s, double v) { s.gains.innerHigh = v; }},
      {"--outer-low", AboveZero(kMaxAcceleration), [](DemoSettings& s, double v) { s.gains.outerLow = v; }},
      {"--outer-high", AboveZero(kMaxAcceleration), [](DemoSettings& s, double v) { s.gains.outerHigh = v; }},
      {"--window", AboveZero(kMaxSeconds), [](DemoSettings& s, double v) { s.stillness.windowDuration = v; }},
      {"--step", AboveZero(kMaxSeconds), [](DemoSettings& s, double v) { s.stillness.stepDuration = v; }},
      {"--max-tilt", Angle, [](DemoSettings& s, double v) { s.stillness.maxTiltAngle = v; }},
      {"--max-variance", Closed(0.0, kMaxVariance), [](DemoSettings& s, double v) { s.stillness.maxVariance = v; }},
      {"--norm-band", Fraction, [](DemoSettings& s, double v) { s.stillness.normBand = v; }},
      {"--min-scale", AboveZero(kMaxScale), [](DemoSettings& s, double v) { s.stillness.minScale = v; }},
      {"--max-scale", AboveZero(kMaxScale), [](DemoSettings& s, double v) { s.stillness.maxScale = v; }},
  };
  return options;
}

// The null result is also how ParseCommandLine recognises an unknown name, once flags and text
// options have been ruled out.
const NumberOption* FindNumberOption(const std::string& name) {
  for (const NumberOption& option : NumberOptions()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Each name listed here must have a branch in StoreOption that returns before the table lookup
// there, because these names have no row in the table.
bool IsTextOption(const std::string& name) {
  return name == "--method" || name == "--output" || name == "--svg" || name == "--write-example";
}

// Options that only make sense for a user's recording.
bool IsCsvOnly(const std::string& name) {
  return name == "--dt" || name == "--method" || name == "--output" || name == "--time-tolerance" ||
         name == "--no-calibration";
}

// Stores one option's value; returns an error message or "".
std::string StoreOption(const std::string& name, const std::string& value, DemoSettings& settings) {
  if (name == "--method") {
    const std::optional<Method> method = MethodFromName(value);
    if (!method) return "--method must be gyro, gyro-rk4, mahony or mahony-adaptive, not '" + value + "'";
    settings.method = *method;
    return "";
  }
  if (name == "--output" || name == "--svg" || name == "--write-example") {
    // An empty name has to be refused because an empty outputPath stands for standard output;
    // otherwise "--output=" would select it by accident.
    if (value.empty()) return name + " needs a file name";
    const bool standardOutput = value == "-" || value == "/dev/stdout";
    if (name == "--output") {
      settings.outputPath = standardOutput ? "" : value;  // "": standard output
    } else if (standardOutput) {
      return name + " '" + Printable(value) + "': only --output writes to standard output";
    } else {
      (name == "--svg" ? settings.svgPath : settings.examplePath) = value;
    }
    return "";
  }
  // Not null as long as the caller has vetted the name, as ParseCommandLine does before it calls
  // here.
  const NumberOption* option = FindNumberOption(name);
  double number = 0.0;
  if (!ParseFiniteNumber(value, number)) {
    double ignored = 0.0;
    // The first parse only tells success from failure. Parsing again recovers the kind of failure,
    // so that the message can tell an infinite value, an overflow and plain text apart.
    const NumberSyntax syntax = ParseDecimal(value, ignored);
    const std::string shown = Printable(value);
    if (syntax == NumberSyntax::NotFinite) return name + " must be a finite number, not '" + shown + "'";
    if (syntax == NumberSyntax::OutOfRange) return name + " '" + shown + "' is out of range";
    return name + " needs a number, not '" + shown + "'";
  }
  // With "--dt 0" the rule from AboveZero(3600) returns its text, and the message begins "--dt
  // must be a number greater than 0 and at most 3600". The setting keeps its earlier value.
  const std::string rule = option->rule(number);
  if (!rule.empty()) return name + " must be " + rule + ", not " + Printable(value);
  option->store(settings, number);
  return "";
}

// Options that are each valid but contradict one another. The adaptive
// thresholds are checked in their defaults too, which follow --gravity.
std::string CheckCombination(const DemoSettings& settings) {
  // Equal limits pass, here and in the comparisons below.
  if (settings.stillness.minScale > settings.stillness.maxScale) return "--min-scale must not exceed --max-scale";
  const FilterGains& gains = settings.gains;
  if (gains.kpMin > gains.kpMax) return "--kp-min must not exceed --kp-max";
  // Thresholds that were not given scale with gravity, so one explicit value can clash with a
  // default. With "--gravity 1.62 --inner-low 9" the default inner high is 1.05 x 1.62 = 1.701,
  // and 9 exceeds it.
  const double g = settings.gravity;
  const double innerLow = gains.InnerLow(g), innerHigh = gains.InnerHigh(g);
  const double outerLow = gains.OuterLow(g), outerHigh = gains.OuterHigh(g);
  // Must come before the comparisons: a NaN makes each of them false and would pass as a valid
  // order.
  if (!(std::isfinite(innerLow) && std::isfinite(innerHigh) && std::isfinite(outerLow) && std::isfinite(outerHigh))) {
    return "--gravity is too large for the adaptive thresholds";
  }
  // Together the three checks enforce outer low <= inner low <= inner high <= outer high, which is
  // why the outer pair needs no check of its own.
  if (innerLow > innerHigh) return "--inner-low must not exceed --inner-high";
  if (outerLow > innerLow) return "--outer-low must not exceed --inner-low (the inner band lies inside the outer one)";
  if (innerHigh > outerHigh) {
    return "--inner-high must not exceed --outer-high (the inner band lies inside the outer one)";
  }
  return "";
}

}  // namespace

// These spellings are also the values --method accepts, since MethodFromName compares against
// them. The final return is reached only by a value outside the enumerators.
const char* MethodName(Method method) {
  switch (method) {
    case Method::Gyro: return "gyro";
    case Method::GyroRK4: return "gyro-rk4";
    case Method::Mahony: return "mahony";
    case Method::MahonyAdaptive: return "mahony-adaptive";
  }
  return "?";
}

// Inverts MethodName by trying each method, with an exact, case-sensitive match. A new method must
// join this list as well as the switch, or its name is rejected; the message in StoreOption spells
// the names out too.
std::optional<Method> MethodFromName(const std::string& name) {
  for (Method method : {Method::Gyro, Method::GyroRK4, Method::Mahony, Method::MahonyAdaptive}) {
    if (name == MethodName(method)) return method;
  }
  return std::nullopt;
}

bool ParseFiniteNumber(const std::string& text, double& value) {
  return ParseDecimal(text, value) == NumberSyntax::Number;
}

// On an error the settings hold whatever was stored before it, so callers must look at showHelp
// and error first.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  std::vector<std::string> csvOnly;
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Help wins over everything to its right, but an error further left is reported instead.
    // Directly after an option that takes a value, this word is consumed as that value.
    if (argument == "--help" || argument == "-h") {
      result.showHelp = true;
      return result;
    }
    // Searching backwards from position 0 can match only there, which makes this a prefix test. An
    // argument with a single dash, other than -h, is therefore taken as a file name.
    if (argument.rfind("--", 0) != 0) {
      // An empty csvPath means "no recording" in the checks below, so an empty name cannot be
      // stored.
      if (argument.empty()) {
        result.error = "the recording's file name is empty";
        return result;
      }
      if (!result.settings.csvPath.empty()) {
        result.error = "one CSV file at most (got '" + Printable(result.settings.csvPath) + "' and '" +
                       Printable(argument) + "')";
        return result;
      }
      result.settings.csvPath = argument;
      continue;
    }
    const std::size_t equals = argument.find('=');
    // The first equals sign splits the argument: "--svg=a=b.svg" gives the name "--svg" and the
    // value "a=b.svg". Without one, equals is npos and the whole argument is the name.
    const std::string name = argument.substr(0, equals);
    // A flag takes no value, so "--overwrite=1" is not a flag here and ends as an unknown option.
    const bool flag = (name == "--no-calibration" || name == "--overwrite") && equals == std::string::npos;
    if (!flag && !IsTextOption(name) && FindNumberOption(name) == nullptr) {
      result.error = "unknown option '" + Printable(argument) + "'";
      return result;
    }
    // The later of two values never wins silently.
    if (std::find(given.begin(), given.end(), name) != given.end()) {
      result.error = name + " given twice";
      return result;
    }
    // Names are kept without their values, so "--kp=1 --kp 2" counts as a repeat.
    given.push_back(name);
    if (IsCsvOnly(name)) csvOnly.push_back(name);
    if (flag) {
      if (name == "--overwrite") {
        result.settings.overwrite = true;
      } else {
        result.settings.calibrate = false;
      }
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // Advancing i keeps the loop from reading the value as an argument of its own. The next word
      // is taken whatever it starts with, so "--kp -1" reaches the range check as a number.
      value = argv[++i];
    } else {
      result.error = name + " needs a value";
      return result;
    }
    result.error = StoreOption(name, value, result.settings);
    if (!result.error.empty()) return result;
  }
  // Only now is it certain that no file name follows; "--dt 0.01 run.csv" is valid. The message
  // names the first such option given.
  if (result.settings.csvPath.empty() && !csvOnly.empty()) {
    result.error = csvOnly.front() + " applies only to a CSV file";
    return result;
  }
  if (!result.settings.csvPath.empty() && !result.settings.examplePath.empty()) {
    result.error = "--write-example writes a recording and takes no CSV file";
    return result;
  }
  // With a recording, an empty svgPath is left as it is and means no chart.
  if (result.settings.csvPath.empty() && result.settings.svgPath.empty()) result.settings.svgPath = kDefaultSvgPath;
  result.error = CheckCombination(result.settings);
  return result;
}

// Apart from the default chart name, the defaults and ranges are typed out by hand, so a change to
// a constant or a table row above must be repeated here. The program name must not be null, as it
// is streamed as a C string.
std::string UsageText(const char* program) {
  std::ostringstream text;
  text << "Usage:\n"
       << "  " << program << " [--svg FILE] [filter and stillness options]\n"
       << "      Simulates a six-position calibration and a 64 s motion, calibrates and tracks\n"
       << "      them four ways and prints how close each gets to the true attitude.\n"
       << "      Writes the chart to " << kDefaultSvgPath << " unless --svg names another file.\n"
       << "  " << program << " --write-example FILE.csv\n"
       << "      Writes the simulated sensor's readings (a six-position calibration, then the\n"
       << "      motion) as a recording in the layout below, to try the next form on.\n"
       << "  " << program << " [options] RECORDING.csv\n"
       << "      Tracks a recording and writes its attitude series as CSV.\n"
       << "\n"
       << "Recording: one sample per line, comma-separated: ax,ay,az,gx,gy,gz (m/s^2, rad/s),\n"
       << "optionally preceded by a time column t (s). An optional header line names those\n"
       << "columns in this order (units may follow: ax_mps2, gx [rad/s]).\n"
       << "\n"
       << "Output: sample,time_s,qw,qx,qy,qz,yaw_rad,pitch_rad,roll_rad: the attitude (body to\n"
       << "world, world z up) after each sample, from the start of the first still window.\n"
       << "\n"
       << "Recording options:\n"
       << "  --method NAME          gyro, gyro-rk4, mahony or mahony-adaptive (default mahony)\n"
       << "  --dt SECONDS           sample period (default: the step of the time column)\n"
       << "  --time-tolerance F     largest relative deviation of a time step from the\n"
       << "                         typical (median) step (default 0.01)\n"
       << "  --no-calibration       do not look for a six-position calibration\n"
       << "  --output FILE          the attitude series (default, and with - or /dev/stdout:\n"
       << "                         standard output)\n"
       << "  --svg FILE             also draw yaw, pitch and roll (default: no chart)\n"
       << "  --overwrite            replace read-only outputs too\n"
       << "Filter options:\n"
       << "  --gravity G            m/s^2 (default 9.80665)\n"
       << "  --kp K, --ki K         fixed-gain Mahony gains (default 2, 0)\n"
       << "  --kp-max K, --kp-min K adaptive gains (default 2, 0.05)\n"
       << "  --inner-low A, --inner-high A, --outer-low A, --outer-high A\n"
       << "                         adaptive thresholds, m/s^2 (default 0.95, 1.05, 0.5, 1.5 x G)\n"
       << "Stillness and calibration options:\n"
       << "  --window SECONDS       still window (default 1)\n"
       << "  --step SECONDS         scan step (default 0.5)\n"
       << "  --max-tilt RAD         tilt of a still pose from its axis (default 0.3)\n"
       << "  --max-variance V       per-axis variance of a still window, (m/s^2)^2 (default 0.01)\n"
       << "  --norm-band F          still mean norm within G x (1 +- F) (default 0.1)\n"
       << "  --min-scale S, --max-scale S  accepted accelerometer scales (default 0.8, 1.2)\n"
       << "\n"
       << "Each option may be given once. Numbers lie in ranges that make sense: gains 0 to 1000,\n"
       << "times up to 3600 s, gravity and thresholds up to 1000 and 10000 m/s^2, variances up\n"
       << "to 100 (m/s^2)^2, scales up to 10.\n";
  return text.str();
}

}  // namespace demo
