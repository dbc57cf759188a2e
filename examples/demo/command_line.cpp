/*
 * Turns the program's arguments into a CommandLine that holds settings, a help flag or an error
 * text. ParseCommandLine walks the arguments once, sends each option's value through StoreOption,
 * which checks and stores it, and stops at the first error. Rules that involve several options
 * wait until the walk is over, because their order is free: first those about the CSV file, then
 * the default chart path, then CheckCombination on the numbers. An empty error text means success
 * throughout.
 */
#include "command_line.h"

#include "csv_recording.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

namespace demo {

namespace {

// A check of an option's number; returns an empty string when the value is
// acceptable, else what it must be.
using NumberRule = std::function<std::string(double)>;

// The returned text completes "NAME must be ...", so it has to read as a noun phrase.
std::string Positive(double v) { return v > 0.0 ? "" : "a number greater than 0"; }
std::string NonNegative(double v) { return v >= 0.0 ? "" : "a number of at least 0"; }
// Both ends are excluded: 0 and 1 are rejected.
std::string Fraction(double v) { return v > 0.0 && v < 1.0 ? "" : "a number between 0 and 1"; }
std::string Angle(double v) { return v > 0.0 && v <= 3.141592653589793 ? "" : "an angle greater than 0 and at most pi"; }

// One numeric option: adding an entry to the list is enough for it to be recognised, checked and
// stored. The usage text is separate and needs its own line.
struct NumberOption {
  const char* name;
  NumberRule rule;
  std::function<void(DemoSettings&, double)> store;
};

// Built on the first call and kept until the program ends, so pointers to its entries stay valid.
const std::vector<NumberOption>& NumberOptions() {
  static const std::vector<NumberOption> options = {
      {"--dt", Positive, [](DemoSettings& s, double v) { s.samplePeriod = v; }},
      {"--time-tolerance", NonNegative, [](DemoSettings& s, double v) { s.timeTolerance = v; }},
      {"--gravity", Positive, [](DemoSettings& s, double v) { s.gravity = v; }},
      {"--kp", NonNegative, [](DemoSettings& s, double v) { s.gains.kp = v; }},
      {"--ki", NonNegative, [](DemoSettings& s, double v) { s.gains.ki = v; }},
      {"--kp-max", NonNegative, [](DemoSettings& s, double v) { s.gains.kpMax = v; }},
      {"--kp-min", NonNegative, [](DemoSettings& s, double v) { s.gains.kpMin = v; }},
      {"--inner-low", Positive, [](DemoSettings& s, double v) { s.gains.innerLow = v; }},
      {"--inner-high", Positive, [](DemoSettings& s, double v) { s.gains.innerHigh = v; }},
      {"--outer-low", Positive, [](DemoSettings& s, double v) { s.gains.outerLow = v; }},
      {"--outer-high", Positive, [](DemoSettings& s, double v) { s.gains.outerHigh = v; }},
      {"--window", Positive, [](DemoSettings& s, double v) { s.stillness.windowDuration = v; }},
      {"--step", Positive, [](DemoSettings& s, double v) { s.stillness.stepDuration = v; }},
      {"--max-tilt", Angle, [](DemoSettings& s, double v) { s.stillness.maxTiltAngle = v; }},
      {"--max-variance", NonNegative, [](DemoSettings& s, double v) { s.stillness.maxVariance = v; }},
      {"--norm-band", Fraction, [](DemoSettings& s, double v) { s.stillness.normBand = v; }},
      {"--min-scale", Positive, [](DemoSettings& s, double v) { s.stillness.minScale = v; }},
      {"--max-scale", Positive, [](DemoSettings& s, double v) { s.stillness.maxScale = v; }},
  };
  return options;
}

// Returns nullptr for a name that is not numeric, which ParseCommandLine relies on to detect
// unknown options.
const NumberOption* FindNumberOption(const std::string& name) {
  for (const NumberOption& option : NumberOptions()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// These take their value as it is, without number parsing. A name added here also needs its own
// branch in StoreOption, which treats whatever is left as numeric.
bool IsTextOption(const std::string& name) {
  return name == "--method" || name == "--output" || name == "--svg" || name == "--write-example";
}

// Options that only make sense for a user's recording.
bool IsCsvOnly(const std::string& name) {
  // --svg and the filter and stillness options are absent because the simulation accepts them too.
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
    // An empty path stands for "not given" in the later checks, so "--output=" is refused rather
    // than stored.
    if (value.empty()) return name + " needs a file name";
    (name == "--output" ? settings.outputPath : name == "--svg" ? settings.svgPath : settings.examplePath) = value;
    return "";
  }
  // Not null here: the text options have returned above, and ParseCommandLine has already turned
  // away names found in neither group.
  const NumberOption* option = FindNumberOption(name);
  double number = 0.0;
  if (!ParseFiniteNumber(value, number)) {
    // The value is parsed a second time only to learn why it failed, so that the message can tell
    // a non-finite number, one out of range and plain text apart.
    double ignored = 0.0;
    const NumberSyntax syntax = ParseDecimal(value, ignored);
    if (syntax == NumberSyntax::NotFinite) return name + " must be a finite number, not '" + value + "'";
    if (syntax == NumberSyntax::OutOfRange) return name + " '" + value + "' is out of range";
    return name + " needs a number, not '" + value + "'";
  }
  // The rule runs before the store, so a refused number never reaches the settings. For "--dt -1"
  // the message is "--dt must be a number greater than 0, not -1".
  const std::string rule = option->rule(number);
  if (!rule.empty()) return name + " must be " + rule + ", not " + value;
  option->store(settings, number);
  return "";
}

// Options that are each valid but contradict one another. The adaptive
// thresholds are checked in their defaults too, which follow --gravity.
std::string CheckCombination(const DemoSettings& settings) {
  if (settings.stillness.minScale > settings.stillness.maxScale) return "--min-scale must not exceed --max-scale";
  const FilterGains& gains = settings.gains;
  if (gains.kpMin > gains.kpMax) return "--kp-min must not exceed --kp-max";
  const double g = settings.gravity;
  const double innerLow = gains.InnerLow(g), innerHigh = gains.InnerHigh(g);
  const double outerLow = gains.OuterLow(g), outerHigh = gains.OuterHigh(g);
  // Has to come before the ordering tests: two infinite thresholds compare as equal and would pass
  // them. A gravity of 1.5e308 times 1.5 already overflows.
  if (!(std::isfinite(innerLow) && std::isfinite(innerHigh) && std::isfinite(outerLow) && std::isfinite(outerHigh))) {
    return "--gravity is too large for the adaptive thresholds";
  }
  // Together the three tests enforce outer low <= inner low <= inner high <= outer high. Giving
  // one threshold can clash with another's default: by the factors in the usage text, --inner-low
  // 12 exceeds an inner high of 1.05 x 9.80665, about 10.3.
  if (innerLow > innerHigh) return "--inner-low must not exceed --inner-high";
  if (outerLow > innerLow) return "--outer-low must not exceed --inner-low (the inner band lies inside the outer one)";
  if (innerHigh > outerHigh) {
    return "--inner-high must not exceed --outer-high (the inner band lies inside the outer one)";
  }
  return "";
}

}  // namespace

// The single spelling of each name, which MethodFromName uses as well, so printing and parsing
// can't drift apart.
const char* MethodName(Method method) {
  switch (method) {
    case Method::Gyro: return "gyro";
    case Method::GyroRK4: return "gyro-rk4";
    case Method::Mahony: return "mahony";
    case Method::MahonyAdaptive: return "mahony-adaptive";
  }
  return "?";
}

std::optional<Method> MethodFromName(const std::string& name) {
  // A new method must be added to this list as well as to the switch, or its name will not be
  // accepted. The error text in StoreOption also spells the names out.
  for (Method method : {Method::Gyro, Method::GyroRK4, Method::Mahony, Method::MahonyAdaptive}) {
    if (name == MethodName(method)) return method;
  }
  return std::nullopt;
}

// True only for a finite decimal number; text that is malformed, not finite or out of range gives
// false.
bool ParseFiniteNumber(const std::string& text, double& value) {
  return ParseDecimal(text, value) == NumberSyntax::Number;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  // Collects the recording-only options seen so far. They can't be judged at once, because the CSV
  // path may follow them.
  std::vector<std::string> csvOnly;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Help ends the parsing at once, so later arguments are not looked at, but an error in an
    // earlier one has already returned.
    if (argument == "--help" || argument == "-h") {
      result.showHelp = true;
      return result;
    }
    // Whatever doesn't start with two dashes is the recording's path, including a word with a
    // single dash such as "-x".
    if (argument.rfind("--", 0) != 0) {
      if (!result.settings.csvPath.empty()) {
        result.error = "one CSV file at most (got '" + result.settings.csvPath + "' and '" + argument + "')";
        return result;
      }
      result.settings.csvPath = argument;
      continue;
    }
    // Splits at the first "=", so "--output=a=b.csv" names the file "a=b.csv". Without one, equals
    // is npos and the name is the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (IsCsvOnly(name)) csvOnly.push_back(name);
    // The only flag without a value. "--no-calibration=1" does not match here and falls through to
    // the unknown-option error.
    if (name == "--no-calibration" && equals == std::string::npos) {
      result.settings.calibrate = false;
      continue;
    }
    if (!IsTextOption(name) && FindNumberOption(name) == nullptr) {
      result.error = "unknown option '" + argument + "'";
      return result;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, which lets "--kp -1" reach the range rule,
      // and moves i past it so that it is not read again as a path.
      value = argv[++i];
    } else {
      result.error = name + " needs a value";
      return result;
    }
    // Values are stored in order, so a repeated option keeps its last one: "--kp 1 --kp 3" leaves
    // 3.
    result.error = StoreOption(name, value, result.settings);
    if (!result.error.empty()) return result;
  }
  if (result.settings.csvPath.empty() && !csvOnly.empty()) {
    // Names the first such option in the order typed.
    result.error = csvOnly.front() + " applies only to a CSV file";
    return result;
  }
  if (!result.settings.csvPath.empty() && !result.settings.examplePath.empty()) {
    result.error = "--write-example writes a recording and takes no CSV file";
    return result;
  }
  // Without a recording a chart is always drawn; with one, the path stays empty unless --svg was
  // given.
  if (result.settings.csvPath.empty() && result.settings.svgPath.empty()) result.settings.svgPath = kDefaultSvgPath;
  // Runs for every method, so contradictory adaptive gains are an error even when the fixed-gain
  // filter is chosen.
  result.error = CheckCombination(result.settings);
  return result;
}

// The chart path comes from its constant, but the other defaults are typed out in the text and
// must be updated by hand when the settings change.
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
       << "  --output FILE          the attitude series (default: standard output)\n"
       << "  --svg FILE             also draw yaw, pitch and roll (default: no chart)\n"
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
       << "  --min-scale S, --max-scale S  accepted accelerometer scales (default 0.8, 1.2)\n";
  return text.str();
}

}  // namespace demo
