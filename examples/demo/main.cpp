// orvanta-demo: the Orvanta library at work, through its public header only.
//
//   orvanta-demo                  simulate, calibrate, track, report (and draw)
//   orvanta-demo --write-example FILE.csv   write the simulated readings as CSV
//   orvanta-demo RECORDING.csv    track a user's recording, write the attitude
//
// Exit codes: 0 done, 1 a recording or file that could not be processed,
// 2 a command line that was not understood.
#include <iostream>

#include "command_line.h"
#include "csv_demo.h"
#include "simulated_demo.h"

int main(int argc, char** argv) {
  const demo::CommandLine commandLine = demo::ParseCommandLine(argc, argv);
  const char* program = "orvanta-demo";
  if (commandLine.showHelp) {
    std::cout << demo::UsageText(program);
    return 0;
  }
  if (!commandLine.error.empty()) {
    std::cerr << program << ": " << commandLine.error << "\n" << "Try '" << program << " --help'.\n";
    return 2;
  }
  if (!commandLine.settings.examplePath.empty()) {
    return demo::WriteExampleRecording(commandLine.settings, std::cout, std::cerr);
  }
  if (commandLine.settings.csvPath.empty()) return demo::RunSimulatedDemo(commandLine.settings, std::cout, std::cerr);
  return demo::RunCsvDemo(commandLine.settings, std::cout, std::cerr);
}
