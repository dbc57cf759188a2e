// orvanta-demo: the Orvanta library at work, through its public header only.
//
//   orvanta-demo                  simulate, calibrate, track, report (and draw)
//   orvanta-demo --write-example FILE.csv   write the simulated readings as CSV
//   orvanta-demo RECORDING.csv    track a user's recording, write the attitude
//
// Exit codes: 0 done, 1 a recording or file that could not be processed or an
// output that could not be written or may not be replaced (read-only; out of
// memory included), 2 a command line that was not understood or outputs that
// would destroy an input or write a system file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "csv_demo.h"
#include "output_file.h"
#include "printable.h"
#include "simulated_demo.h"

namespace {

const char* const kProgram = "orvanta-demo";

std::vector<demo::NamedOutput> Outputs(const demo::DemoSettings& settings) {
  std::vector<demo::NamedOutput> outputs;
  if (!settings.outputPath.empty()) outputs.push_back({"--output", settings.outputPath});
  if (!settings.svgPath.empty()) outputs.push_back({"--svg", settings.svgPath});
  if (!settings.examplePath.empty()) outputs.push_back({"--write-example", settings.examplePath});
  return outputs;
}

int Run(const demo::DemoSettings& settings) {
  if (!settings.examplePath.empty()) return demo::WriteExampleRecording(settings, std::cout, std::cerr);
  if (settings.csvPath.empty()) return demo::RunSimulatedDemo(settings, std::cout, std::cerr);
  return demo::RunCsvDemo(settings, std::cerr);
}

// Whatever went to std::cout must have reached standard output.
bool FlushStandardOutput() {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int reason = demo::StandardOutputWasClosed() ? EBADF : errno;
  if (flushed && !demo::StandardOutputWasClosed()) return true;
  std::cerr << kProgram << ": writing standard output failed: " << std::strerror(reason != 0 ? reason : EIO)
            << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  demo::GuardStandardOutput();
  const demo::CommandLine commandLine = demo::ParseCommandLine(argc, argv);
  if (commandLine.showHelp) {
    std::cout << demo::UsageText(kProgram);
    return FlushStandardOutput() ? 0 : 1;
  }
  if (!commandLine.error.empty()) {
    std::cerr << kProgram << ": " << commandLine.error << "\n" << "Try '" << kProgram << " --help'.\n";
    return 2;
  }
  const demo::DemoSettings& settings = commandLine.settings;
  const std::vector<demo::NamedOutput> outputs = Outputs(settings);
  const std::string refusal = demo::CheckOutputs(settings.csvPath, outputs);
  if (!refusal.empty()) {
    std::cerr << kProgram << ": " << refusal << "\n";
    return 2;
  }
  const std::string protectedOutput = demo::CheckReplaceable(outputs, settings.overwrite);
  if (!protectedOutput.empty()) {
    std::cerr << kProgram << ": " << protectedOutput << "\n";
    return 1;
  }
  const bool writesStandardOutput = settings.csvPath.empty();
  std::string concerned = "the simulated recording";
  if (!settings.csvPath.empty()) {
    concerned.assign(1, '\'');
    concerned += demo::Printable(settings.csvPath);
    concerned += '\'';
  }
  int code = 1;
  try {
    code = Run(settings);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": out of memory while processing " << concerned << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": processing " << concerned << " failed: " << error.what() << "\n";
    return 1;
  }
  if (writesStandardOutput && !FlushStandardOutput()) return 1;
  return code;
}
