// The demo without arguments: a simulated IMU with known errors is calibrated
// from a six-position recording, then a 64 s motion with known attitude is
// tracked four ways (and once more from the uncorrected readings), and the
// report shows how close each gets.
#pragma once

#include <ostream>

#include "demo_settings.h"

namespace demo {

// Prints the report to out and writes the chart to settings.svgPath; problems
// go to err. Returns the process exit code.
int RunSimulatedDemo(const DemoSettings& settings, std::ostream& out, std::ostream& err);

// Writes the simulated sensor's readings to settings.examplePath as a CSV
// recording in the layout the demo reads (time column and header): a
// six-position calibration followed by the motion. Returns the exit code.
int WriteExampleRecording(const DemoSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace demo
