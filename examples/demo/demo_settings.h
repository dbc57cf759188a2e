// Everything the demo can be told on its command line, with the defaults that
// the usage text and the README document.
#pragma once

#include <optional>
#include <string>

#include "orvanta.h"

namespace demo {

inline constexpr double kStandardGravity = ORVANTA_STANDARD_GRAVITY;  // m/s^2

// The four ways the demo tracks a recording.
enum class Method { Gyro, GyroRK4, Mahony, MahonyAdaptive };

// The name of a method on the command line and in the output ("gyro",
// "gyro-rk4", "mahony", "mahony-adaptive").
const char* MethodName(Method method);
std::optional<Method> MethodFromName(const std::string& name);

// Mahony filter gains. The adaptive thresholds are absolute accelerometer
// norms in m/s^2; when not given they are the fractions 0.95, 1.05, 0.5 and
// 1.5 of `gravity`.
struct FilterGains {
  double kp = 2.0;      // fixed proportional gain (1/s)
  double ki = 0.0;      // integral gain (1/s^2)
  double kpMax = 2.0;   // adaptive gain near 1 g
  double kpMin = 0.05;  // adaptive gain far from 1 g
  std::optional<double> innerLow, innerHigh, outerLow, outerHigh;  // m/s^2

  double InnerLow(double gravity) const { return innerLow.value_or(ORVANTA_INNER_LOW_FRACTION * gravity); }
  double InnerHigh(double gravity) const { return innerHigh.value_or(ORVANTA_INNER_HIGH_FRACTION * gravity); }
  double OuterLow(double gravity) const { return outerLow.value_or(ORVANTA_OUTER_LOW_FRACTION * gravity); }
  double OuterHigh(double gravity) const { return outerHigh.value_or(ORVANTA_OUTER_HIGH_FRACTION * gravity); }
};

// What "still" means, for the six-position search and for the window that
// gives the initial attitude, and the bounds of the calibration fit.
struct StillnessSettings {
  double windowDuration = 1.0;  // s, length of a still window
  double stepDuration = 0.5;    // s, scan step after a complete window
  double maxTiltAngle = 0.3;    // rad, largest tilt of a still reading from its pose axis
  double maxVariance = 0.01;    // (m/s^2)^2, largest per-axis variance of a still window
  double normBand = 0.1;        // a still window's mean norm lies within gravity x (1 +- normBand)
  double minScale = ORVANTA_DEFAULT_MIN_SCALE;  // accepted accelerometer scale factors
  double maxScale = ORVANTA_DEFAULT_MAX_SCALE;
};

struct DemoSettings {
  std::string csvPath;           // empty: the simulated demo
  std::string outputPath;        // CSV mode: the attitude series; empty: standard output
  std::string svgPath;           // the chart; empty in CSV mode: none
  std::string examplePath;       // non-empty: only write the simulated recording there as CSV
  Method method = Method::Mahony;
  std::optional<double> samplePeriod;  // s; CSV mode without it: from the time column
  double timeTolerance = 0.01;   // largest relative deviation of a time step from the median step
  bool calibrate = true;         // CSV mode: try a six-position calibration first
  bool overwrite = false;        // replace read-only outputs too
  double gravity = kStandardGravity;  // m/s^2
  FilterGains gains;
  StillnessSettings stillness;
};

inline constexpr const char* kDefaultSvgPath = "orvanta-demo.svg";

}  // namespace demo
