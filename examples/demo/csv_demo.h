// The demo with a CSV recording: calibrate when the recording holds six still
// poses, take the initial attitude from the first still window, track with
// one method and write the attitude series as CSV.
#pragma once

#include <ostream>

#include "demo_settings.h"

namespace demo {

// Writes the series to settings.outputPath (or to standard output when it is
// empty) row by row as it is produced, and the chart to settings.svgPath when
// given; progress and problems go to err. Returns the process exit code: 0,
// or 1 for a recording it rejected or an output it could not write.
int RunCsvDemo(const DemoSettings& settings, std::ostream& err);

}  // namespace demo
