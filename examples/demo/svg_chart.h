// An SVG chart of yaw, pitch and roll over time, one row of three panels per
// tracking method, each drawn over the true angles when they are known.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct ChartRow {
  std::string label;           // the method, shown above its row
  std::vector<double> angles;  // yaw, pitch, roll per sample, rad
};

struct ChartInput {
  std::string title;
  double samplePeriod = 0.01;  // s; entry i is drawn at time (i + 1) x samplePeriod
  std::vector<double> truth;   // yaw, pitch, roll per sample, rad; empty when unknown
  std::vector<ChartRow> rows;
};

// The whole SVG document. Each line is thinned to about one point per pixel
// and broken where an angle wraps around +-180 degrees.
std::string RenderAttitudeChart(const ChartInput& input);

}  // namespace demo
