/*
 * Takes one CSV recording from file to written attitude series in a fixed order: load, settle the
 * sample period, calibrate if possible, pick a start attitude, track, convert to angles, write.
 * The readings live in one ImuSamples object that calibration changes in place, so the later
 * stages see the corrected values. A helper that fails reports the reason to err and the run ends
 * with exit code 1. Missing poses or a missing still window only change what is tracked.
 */
#include "csv_demo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "csv_recording.h"
#include "output_file.h"
#include "printable.h"
#include "svg_chart.h"
#include "tracking.h"

namespace demo {

namespace {

std::string Number(double value) {
  // The longest form, such as -1.23456789012e-308, takes 19 characters and a terminator, so it
  // fits. Twelve significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3.
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

std::string Triple(const double* v) { return Number(v[0]) + ", " + Number(v[1]) + ", " + Number(v[2]); }

// Writes the attitude series row by row. Entry i is the attitude after
// sample first + i, at the end of that sample's period.
void WriteSeriesRows(const std::vector<double>& quaternions, const std::vector<double>& angles, std::size_t first,
                     double startTime, double samplePeriod, OutputFile& output) {
  output.Write("sample,time_s,qw,qx,qy,qz,yaw_rad,pitch_rad,roll_rad\n");
  std::string row;
  // An attitude takes four doubles in quaternions and three in angles, so both must cover the same
  // samples. A failed output ends the loop early.
  for (std::size_t i = 0; i < quaternions.size() / 4 && !output.Failed(); ++i) {
    const std::size_t sample = first + i;
    // startTime belongs to sample 0 even when the series begins later. With first 100, startTime 0
    // and a period of 0.01 s, the first row is sample 100 at 101 * 0.01 = 1.01 s.
    row = std::to_string(sample) + ',' + Number(startTime + static_cast<double>(sample + 1) * samplePeriod);
    for (std::size_t k = 0; k < 4; ++k) row += ',' + Number(quaternions[4 * i + k]);
    for (std::size_t k = 0; k < 3; ++k) row += ',' + Number(angles[3 * i + k]);
    row += '\n';
    output.Write(row);
  }
}

// The sample period from the option or the time column; "" or an error.
std::string ChooseSamplePeriod(const DemoSettings& settings, const ImuRecording& recording, double& samplePeriod) {
  // A given --dt wins outright: the time column is then not checked for even spacing.
  if (settings.samplePeriod) {
    samplePeriod = *settings.samplePeriod;
    return "";
  }
  if (recording.time.empty()) {
    return "no sample period: the recording has no time column, so give --dt SECONDS";
  }
  const SamplePeriodResult period = SamplePeriodFromTimes(recording, settings.timeTolerance);
  samplePeriod = period.samplePeriod;
  // The hint depends on this phrase in the message built by SamplePeriodFromTimes; rewording it
  // there would silently drop the advice. Other errors, and the empty text of success, pass
  // through unchanged.
  if (period.error.find("not evenly spaced") != std::string::npos) {
    return period.error + "; resample the recording to a fixed rate, or give --dt SECONDS to treat it as one "
                          "(--time-tolerance sets the allowed deviation)";
  }
  return period.error;
}

void ReportCalibration(const ImuCalibration& c, std::ostream& err) {
  err << "calibrated from six still poses:\n"
      << "  accelerometer bias " << Triple(&c[0]) << " m/s^2, scale " << Triple(&c[3]) << "\n"
      << "  gyroscope bias " << Triple(&c[6]) << " rad/s\n";
}

// Reads the recording and settles its sample period; false after reporting
// why it cannot be used.
bool LoadRecording(const DemoSettings& settings, ImuRecording& recording, ImuSamples& samples, std::ostream& err) {
  const std::string& path = settings.csvPath;
  const std::string shown = Printable(path);
  std::error_code ec;
  // Tested first because on some platforms opening a directory succeeds and only reading it fails.
  // With the error_code overload a missing path yields false instead of an exception, and the open
  // below reports it.
  if (std::filesystem::is_directory(path, ec)) {
    err << "orvanta-demo: " << shown << ": is a directory\n";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    err << "orvanta-demo: " << shown << ": cannot open: " << std::strerror(errno) << "\n";
    return false;
  }
  CsvReadResult read = ReadImuCsv(file);
  if (!read.error.empty()) {
    err << "orvanta-demo: " << shown << ": " << read.error << "\n";
    return false;
  }
  recording = std::move(read.recording);
  read.recording = ImuRecording{};
  // From here on, recording serves only for its times and line numbers. Its size() is computed
  // from acc, so the sample count must come from samples.
  samples.acc = std::move(recording.acc);
  samples.gyro = std::move(recording.gyro);
  const std::string periodError = ChooseSamplePeriod(settings, recording, samples.samplePeriod);
  if (!periodError.empty()) {
    err << "orvanta-demo: " << shown << ": " << periodError << "\n";
    return false;
  }
  err << "read " << samples.size() << " samples, sample period " << Number(samples.samplePeriod) << " s\n";
  return true;
}

// Calibrates the samples in place when the recording holds six still poses;
// false only when a calibration found could not be applied.
bool CalibrateWhenPossible(const DemoSettings& settings, ImuSamples& samples, std::ostream& err) {
  if (!settings.calibrate) return true;
  const std::optional<ImuCalibration> calibration = FitCalibration(samples, settings.stillness, settings.gravity);
  if (!calibration) {
    // Not finding the poses is no failure: the run goes on with the readings unchanged.
    err << "no six-position calibration (six still poses, each axis up and down, were not found):"
           " filtering the raw readings\n";
    return true;
  }
  if (!ApplyCalibration(*calibration, samples)) {
    err << "orvanta-demo: the calibration record could not be applied\n";
    return false;
  }
  ReportCalibration(*calibration, err);
  return true;
}

// The reported range is inclusive: first sample 40 with a window of 100 samples is shown as
// 40-139. The fallback is marked by a window of 0 samples.
StillStart ChooseStart(const DemoSettings& settings, const ImuSamples& samples, std::ostream& err) {
  if (const std::optional<StillStart> start = FindStillStart(samples, settings.stillness, settings.gravity)) {
    err << "initial attitude from the still window of samples " << start->firstSample << "-"
        << start->firstSample + start->windowSamples - 1 << "; the series starts at sample " << start->firstSample
        << "\n";
    return *start;
  }
  err << "warning: no still window found (see --window, --max-variance, --norm-band): starting from the"
         " identity attitude at sample 0\n";
  return StillStart{0, 0, {1.0, 0.0, 0.0, 0.0}};
}

// Opens the series' output: the file of --output, or standard output.
bool OpenSeries(const DemoSettings& settings, OutputFile& output, std::string& error) {
  return settings.outputPath.empty() ? output.OpenStandardOutput(error) : output.Open(settings.outputPath, error);
}

// The chart, complete under its temporary name; nothing to do without --svg.
bool PrepareChart(const DemoSettings& settings, const std::vector<double>& angles, double samplePeriod,
                  OutputFile& svg, std::string& error) {
  if (settings.svgPath.empty()) return true;
  ChartInput chart;
  chart.title = "Attitude of " + Printable(settings.csvPath) + " (" + MethodName(settings.method) + ")";
  chart.samplePeriod = samplePeriod;
  chart.rows.push_back({MethodName(settings.method), angles});
  if (!svg.Open(settings.svgPath, error)) return false;
  svg.Write(RenderAttitudeChart(chart));
  return svg.Finish(error);
}

// Writes every output under its temporary name first, the chart before the
// series (which may go to standard output, where nothing can be taken
// back), and renames them only when all are complete: a failing output
// leaves every earlier file as it was.
bool WriteOutputs(const DemoSettings& settings, const std::vector<double>& quaternions,
                  const std::vector<double>& angles, std::size_t first, double startTime, double samplePeriod,
                  std::ostream& err) {
  OutputFile svg, series;
  std::string error;
  bool written = PrepareChart(settings, angles, samplePeriod, svg, error) && OpenSeries(settings, series, error);
  if (written) {
    WriteSeriesRows(quaternions, angles, first, startTime, samplePeriod, series);
    // Without --svg the chart was never opened, so its Publish is skipped. WriteSeriesRows returns
    // nothing, which leaves the result of Finish to decide whether the rows count as written.
    written = series.Finish(error) && (settings.svgPath.empty() || svg.Publish(error)) && series.Publish(error);
  }
  if (written) return true;
  err << "orvanta-demo: " << error << "\n";
  return false;
}

}  // namespace

int RunCsvDemo(const DemoSettings& settings, std::ostream& err) {
  ImuRecording recording;
  ImuSamples samples;
  if (!LoadRecording(settings, recording, samples, err)) return 1;
  if (!CalibrateWhenPossible(settings, samples, err)) return 1;
  // Chosen after calibration, so that the still window is searched in the same readings that Track
  // will filter.
  const StillStart start = ChooseStart(settings, samples, err);

  std::vector<double> quaternions;
  if (!Track(settings.method, start.attitude, samples, start.firstSample, settings.gains, settings.gravity,
             quaternions)) {
    err << "orvanta-demo: the library refused to track the recording with " << MethodName(settings.method) << "\n";
    return 1;
  }
  const std::vector<double> angles = YawPitchRollSeries(quaternions);
  // The first time value sets the origin even when --dt gives the period.
  const double startTime = recording.time.empty() ? 0.0 : recording.time.front();
  if (!WriteOutputs(settings, quaternions, angles, start.firstSample, startTime, samples.samplePeriod, err)) return 1;
  err << "tracked " << quaternions.size() / 4 << " samples with " << MethodName(settings.method) << "\n";
  return 0;
}

}  // namespace demo
