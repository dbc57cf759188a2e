// The demo's command line: options, their checks and the usage text.
#pragma once

#include <string>

#include "demo_settings.h"

namespace demo {

struct CommandLine {
  DemoSettings settings;
  bool showHelp = false;
  std::string error;  // non-empty: the command line was rejected, for this reason
};

// Parses argv[1..argc-1]: options as "--name value" or "--name=value" and at
// most one positional argument, the CSV file.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, with every option and its default.
std::string UsageText(const char* program);

// Parses a whole string as one finite decimal double under the number rule of
// the recordings ("1.5", "-2e-3"); false for anything else, NaN and
// infinities included.
bool ParseFiniteNumber(const std::string& text, double& value);

}  // namespace demo
