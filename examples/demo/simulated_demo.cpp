/*
 * Generates IMU readings with known errors and measures how well the library recovers from them.
 * RunSimulatedDemo fits a calibration to a six-position recording, applies it to a copy of a
 * separate motion recording, finds a still start in both the raw and the corrected readings, and
 * tracks from there with several methods. Each result is compared with the true attitude from its
 * own first sample, then timed, printed and optionally charted. WriteExampleRecording uses the
 * same sensor but joins both recordings into one CSV. Angles stay in radians until they are
 * printed.
 */
#include "simulated_demo.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "attitude_errors.h"
#include "motion_recording.h"
#include "orvanta.h"
#include "output_file.h"
#include "recording_generator.h"
#include "svg_chart.h"
#include "tracking.h"

namespace demo {

namespace {

// Degrees per radian: 0.5 rad times this prints as about 28.65 deg.
constexpr double kDegree = 180.0 / std::numbers::pi;

// Formats in two passes: the first vsnprintf only measures, the second fills a string of that
// size. "%.2f" with 1.5 measures 4, and the second call gets 5 to cover the terminator. A failed
// measurement gives an empty string. Arguments follow printf rules, so a std::string has to be
// passed as c_str().
std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  // Consumes the copy, because a va_list that has been read cannot be read again by the second
  // pass.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

// The simulated sensor: a consumer-grade MEMS IMU with scale errors of a few
// percent, a visible accelerometer bias and a gyroscope bias near 1 deg/s.
orvanta_sim::SensorErrors SimulatedSensorErrors() {
  // These values are both the input of the generators and the "true" column of PrintCalibration. A
  // bias of 0.015 rad/s is about 0.86 deg/s, which integrates to roughly 55 deg over 64 s if left
  // uncorrected.
  orvanta_sim::SensorErrors errors;
  errors.accBias = Eigen::Vector3d(0.15, -0.10, 0.20);      // m/s^2
  errors.accScale = Eigen::Vector3d(1.02, 0.985, 1.01);     // calibration multiplies by these
  errors.gyroBias = Eigen::Vector3d(0.012, -0.008, 0.015);  // rad/s
  errors.accNoise = 0.02;                                   // m/s^2 per sample
  errors.gyroNoise = 0.002;                                 // rad/s per sample
  return errors;
}

// The motion is recorded after the sensor was switched off and on again: its
// gyroscope bias has moved a little from the calibration's (turn-on bias
// repeatability), the part that no calibration made beforehand removes.
const Eigen::Vector3d kGyroBiasShift(0.002, -0.0015, 0.001);  // rad/s

ImuSamples ToSamples(const orvanta_sim::Recording& recording) {
  return {recording.AccArray(), recording.GyroArray(), recording.samplePeriod};
}

orvanta_sim::SixPoseOptions SixPoseOptions(const orvanta_sim::SensorErrors& sensor, double gravity) {
  orvanta_sim::SixPoseOptions options;
  options.gravity = gravity;
  options.errors = sensor;
  // A constant that differs from the seed in MotionOptions, so neither recording depends on the
  // clock and they do not share a seed.
  options.seed = 1;
  return options;
}

orvanta_sim::MotionOptions MotionOptions(const orvanta_sim::SensorErrors& sensor, double gravity) {
  orvanta_sim::MotionOptions options;
  options.gravity = gravity;
  options.errors = sensor;
  // Added only to the motion, so the fitted calibration cannot remove it. On z the motion has
  // 0.015 + 0.001 = 0.016 rad/s; a perfect fit of 0.015 still leaves 0.001 rad/s, about 3.7 deg
  // after 64 s.
  options.errors.gyroBias += kGyroBiasShift;
  options.seed = 2;
  return options;
}

// The column order must match the header line in WriteExampleRecording. Two decimals in t resolve
// steps of 0.01 s and no finer.
std::string ExampleRow(double t, const Eigen::Vector3d& acc, const Eigen::Vector3d& gyro) {
  return Format("%.2f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", t, acc.x(), acc.y(), acc.z(), gyro.x(), gyro.y(),
                gyro.z());
}

// One line of the tracking table.
struct MethodRun {
  // RunSimulatedDemo initialises this struct by position, so reordering fields means reordering
  // its initialisers too.
  std::string name;
  std::string input;  // "raw" or "calibrated"
  Method method = Method::Gyro;
  // samples and start are borrowed from locals of RunSimulatedDemo, which must outlive the run and
  // must not be reset while it is in use.
  const ImuSamples* samples = nullptr;
  const StillStart* start = nullptr;
  // Filled by Track, four values per sample, beginning at start->firstSample rather than at sample
  // 0.
  std::vector<double> quaternions;
  ErrorSummary errors;
  double samplesPerSecond = 0.0;
};

// Runs the method for about a tenth of a second and returns the samples
// tracked per second of wall time.
double MeasureSpeed(const MethodRun& run, const FilterGains& gains, double gravity) {
  using Clock = std::chrono::steady_clock;
  // Receives output that nobody reads, which leaves run.quaternions untouched; the vector is
  // reused across repetitions.
  std::vector<double> scratch;
  const std::size_t first = run.start->firstSample;
  const Clock::time_point begin = Clock::now();
  std::size_t runs = 0;
  double elapsed = 0.0;
  // Repeats until 0.1 s has passed and at least three runs are done: runs of 0.04 s stop after the
  // third at 0.12 s, while runs of 0.2 s still take three. The result of Track is not checked
  // because TrackAll has already had the same inputs accepted.
  do {
    Track(run.method, run.start->attitude, *run.samples, first, gains, gravity, scratch);
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  } while (elapsed < 0.1 || runs < 3);
  // Counts only the samples actually tracked: 40 runs over 5000 samples in 0.1 s give 2 million
  // per second.
  return static_cast<double>(runs * (run.samples->size() - first)) / elapsed;
}

// Reads the calibration record by position: 0 to 2 accelerometer bias, 3 to 5 accelerometer scale,
// 6 to 8 gyroscope bias, each in x, y, z order. The error is estimated minus true, so a bias of
// 0.15 estimated as 0.1512 shows +0.0012.
void PrintCalibration(const ImuCalibration& c, const orvanta_sim::SensorErrors& truth, std::ostream& out) {
  out << "                           true   estimated       error\n";
  const char* axes = "xyz";
  for (int k = 0; k < 3; ++k) {
    out << Format("  acc bias %c   [m/s^2] %8.4f %11.4f %+11.4f\n", axes[k], truth.accBias[k], c[k],
                  c[k] - truth.accBias[k]);
  }
  for (int k = 0; k < 3; ++k) {
    out << Format("  acc scale %c          %8.4f %11.4f %+11.4f\n", axes[k], truth.accScale[k], c[3 + k],
                  c[3 + k] - truth.accScale[k]);
  }
  for (int k = 0; k < 3; ++k) {
    out << Format("  gyro bias %c  [rad/s] %8.4f %11.4f %+11.4f\n", axes[k], truth.gyroBias[k], c[6 + k],
                  c[6 + k] - truth.gyroBias[k]);
  }
}

// Leaves out the yaw in angles[0], because gravity says nothing about heading. The printed range
// is inclusive: a window of 100 samples from sample 0 reads "0-99".
void PrintStart(const char* label, const StillStart& start, double samplePeriod, std::ostream& out) {
  double angles[3] = {0.0, 0.0, 0.0};
  GetYawPitchRoll(start.attitude.data(), angles);
  out << Format("  %-16s samples %zu-%zu (%.1f s): pitch %6.2f deg, roll %6.2f deg\n", label, start.firstSample,
                start.firstSample + start.windowSamples - 1,
                static_cast<double>(start.windowSamples) * samplePeriod, angles[1] * kDegree, angles[2] * kDegree);
}

// The truth entries that match a run starting at sample `first`.
std::vector<double> TruthFrom(const orvanta_sim::MotionRecording& motion, std::size_t first) {
  // The truth holds four quaternion values per sample, so a start at sample 100 skips 400 doubles.
  // first must not exceed the number of samples.
  const std::vector<double> all = motion.TruthArray();
  return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(4 * first), all.end());
}

void PrintRuns(const std::vector<MethodRun>& runs, std::ostream& out) {
  // The heading is spaced by hand to fit the field widths of the row format below; change them
  // together.
  out << "                                              tilt error [deg]   yaw error [deg]\n"
      << "  method                         input        RMS     worst       RMS     worst   samples/s\n";
  for (const MethodRun& run : runs) {
    out << Format("  %-30s %-10s %7.2f %9.2f %9.2f %9.2f %10.3gM\n", run.name.c_str(), run.input.c_str(),
                  run.errors.tiltRms * kDegree, run.errors.tiltWorst * kDegree, run.errors.yawRms * kDegree,
                  run.errors.yawWorst * kDegree, run.samplesPerSecond / 1e6);
  }
}

// Turns each run into a chart row of yaw, pitch and roll. The truth passed in starts at one
// particular sample, and the renderer draws it only behind rows with equally many values; a run of
// another length appears without the grey curve.
ChartInput Chart(const std::vector<MethodRun>& runs, const std::vector<double>& truth, double samplePeriod) {
  ChartInput chart;
  chart.title = "Simulated IMU: yaw, pitch and roll per method against the truth";
  chart.samplePeriod = samplePeriod;
  chart.truth = YawPitchRollSeries(truth);
  for (const MethodRun& run : runs) {
    chart.rows.push_back({Format("%s, %s readings: tilt RMS %.2f deg, yaw RMS %.2f deg", run.name.c_str(),
                                 run.input.c_str(), run.errors.tiltRms * kDegree, run.errors.yawRms * kDegree),
                          YawPitchRollSeries(run.quaternions)});
  }
  return chart;
}

void PrintRecordings(const orvanta_sim::SensorErrors& sensor, const ImuSamples& calibration, const ImuSamples& motion,
                     std::ostream& out) {
  // The motion's sample period also converts the calibration's sample count to seconds, so both
  // recordings need the same rate. A period of 0.01 s prints as 100 Hz.
  const double dt = motion.samplePeriod;
  out << "Orvanta demo: a simulated IMU, calibrated and tracked\n\n"
      << Format("Simulated sensor: %.0f Hz; accelerometer noise %.3f m/s^2, gyroscope noise %.3f rad/s\n",
                1.0 / dt, sensor.accNoise, sensor.gyroNoise)
      << Format("  six-position recording: %zu samples (%.1f s), each axis up and down\n", calibration.size(),
                static_cast<double>(calibration.size()) * dt)
      << Format("  motion recording:       %zu samples (%.1f s), turns about all three axes and a shake,\n"
                "                          after a restart that moved the gyroscope bias by (%g, %g, %g) rad/s\n\n",
                motion.size(), static_cast<double>(motion.size()) * dt, kGyroBiasShift.x(), kGyroBiasShift.y(),
                kGyroBiasShift.z());
}

void PrintInitialAttitudes(const orvanta_sim::MotionRecording& motion, const StillStart& raw,
                           const StillStart& calibrated, std::ostream& out) {
  const Eigen::Quaterniond& q = motion.initialAttitude;
  // The array puts w first, whereas Eigen stores a quaternion's coefficients as x, y, z, w; its
  // own storage could not be passed in this order.
  const double trueStart[4] = {q.w(), q.x(), q.y(), q.z()};
  double trueAngles[3] = {0.0, 0.0, 0.0};
  GetYawPitchRoll(trueStart, trueAngles);
  out << "\nInitial attitude from the first still window (IsStableAccWindow, GetInitialQuaternionFromAcc)\n"
      << Format("  %-16s pitch %6.2f deg, roll %6.2f deg\n", "true", trueAngles[1] * kDegree,
                trueAngles[2] * kDegree);
  PrintStart("raw readings", raw, motion.samples.samplePeriod, out);
  PrintStart("calibrated", calibrated, motion.samples.samplePeriod, out);
}

// Tracks, compares with the truth and times every run; false when the
// library refused one.
bool TrackAll(std::vector<MethodRun>& runs, const orvanta_sim::MotionRecording& motion, const DemoSettings& settings,
              std::ostream& err) {
  // Tracking comes first because the comparison reads run.quaternions. The first refusal ends the
  // loop, leaving later runs without results, so the caller must not print them.
  for (MethodRun& run : runs) {
    if (!Track(run.method, run.start->attitude, *run.samples, run.start->firstSample, settings.gains,
               settings.gravity, run.quaternions)) {
      err << "orvanta-demo: the library refused to track with " << MethodName(run.method) << "\n";
      return false;
    }
    // Cuts the truth per run, since the raw and calibrated readings may have their still windows
    // at different samples.
    run.errors = CompareAttitudes(TruthFrom(motion, run.start->firstSample), run.quaternions);
    run.samplesPerSecond = MeasureSpeed(run, settings.gains, settings.gravity);
  }
  return true;
}

// runs: raw gyro, calibrated gyro, calibrated RK4, fixed-gain and adaptive Mahony.
void PrintConclusion(const std::vector<MethodRun>& runs, std::ostream& out) {
  // Picks runs by index, so the order in RunSimulatedDemo is part of its contract; index 2, the
  // RK4 run, is not quoted. Only the numbers are computed, the wording is fixed. The ratio divides
  // raw gyro by fixed-gain Mahony: 20 deg against 0.5 deg prints 40.
  out << Format("\nCalibration cuts the tilt error of gyro integration from %.1f to %.1f deg RMS, and the\n"
                "Mahony filter keeps it bounded: %.2f deg with the fixed gain, %.2f deg with the adaptive\n"
                "gain, which trusts the accelerometer less while the shake pulls it away from gravity;\n"
                "%.0f times smaller than gyro integration of the raw rates. Yaw is seen by the gyroscope\n"
                "alone: no filter corrects it, only calibration slows its drift.\n",
                runs[0].errors.tiltRms * kDegree, runs[1].errors.tiltRms * kDegree,
                runs[3].errors.tiltRms * kDegree, runs[4].errors.tiltRms * kDegree,
                runs[0].errors.tiltRms / runs[3].errors.tiltRms);
}

bool WriteChart(const std::string& path, const ChartInput& chart, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!WriteTextFile(path, RenderAttitudeChart(chart), error)) {
    err << "orvanta-demo: " << error << "\n";
    return false;
  }
  // The chart is already written here, so failing to resolve the absolute path affects only the
  // message and not the result.
  std::error_code ignored;
  const std::filesystem::path shown = std::filesystem::absolute(path, ignored);
  out << "\nChart of yaw, pitch and roll per method against the truth: " << shown.string() << "\n";
  return true;
}

}  // namespace

int RunSimulatedDemo(const DemoSettings& settings, std::ostream& out, std::ostream& err) {
  const orvanta_sim::SensorErrors sensor = SimulatedSensorErrors();
  const ImuSamples calibrationRecording =
      ToSamples(orvanta_sim::GenerateSixPoseRecording(SixPoseOptions(sensor, settings.gravity)));
  const orvanta_sim::MotionRecording motion =
      orvanta_sim::GenerateMotionRecording(MotionOptions(sensor, settings.gravity));
  // Kept unchanged to the end, as the uncorrected run tracks these readings for comparison.
  const ImuSamples raw = ToSamples(motion.samples);
  PrintRecordings(sensor, calibrationRecording, raw, out);

  // Uses the same gravity that generated the recording; a different value would show up as a scale
  // error.
  const std::optional<ImuCalibration> calibration =
      FitCalibration(calibrationRecording, settings.stillness, settings.gravity);
  if (!calibration) {
    err << "orvanta-demo: GetIMUCalibrationParameters found no calibration in the six-position recording\n";
    return 1;
  }
  out << "Six-position calibration (GetIMUCalibrationParameters)\n";
  PrintCalibration(*calibration, sensor, out);

  // A copy, because ApplyCalibration corrects the samples in place.
  ImuSamples calibrated = raw;
  if (!ApplyCalibration(*calibration, calibrated)) {
    err << "orvanta-demo: ApplyIMUCalibration refused the calibration record\n";
    return 1;
  }
  // Searched separately in both versions, because the correction changes the readings on which
  // stillness and the initial tilt are judged. The raw run thus starts from the tilt its
  // uncorrected accelerometer suggests.
  const std::optional<StillStart> rawStart = FindStillStart(raw, settings.stillness, settings.gravity);
  const std::optional<StillStart> start = FindStillStart(calibrated, settings.stillness, settings.gravity);
  if (!rawStart || !start) {
    err << "orvanta-demo: no still window at the start of the motion recording\n";
    return 1;
  }
  PrintInitialAttitudes(motion, *rawStart, *start, out);

  // PrintConclusion depends on this order. The pointers lead into raw, calibrated and the two
  // optionals above, none of which may change until the chart is built.
  std::vector<MethodRun> runs = {
      {"gyro, first order", "raw", Method::Gyro, &raw, &*rawStart, {}, {}, 0.0},
      {"gyro, first order", "calibrated", Method::Gyro, &calibrated, &*start, {}, {}, 0.0},
      {"gyro, RK4", "calibrated", Method::GyroRK4, &calibrated, &*start, {}, {}, 0.0},
      {Format("Mahony, fixed gain kp %g", settings.gains.kp), "calibrated", Method::Mahony, &calibrated, &*start,
       {}, {}, 0.0},
      {"Mahony, adaptive gain", "calibrated", Method::MahonyAdaptive, &calibrated, &*start, {}, {}, 0.0},
  };
  if (!TrackAll(runs, motion, settings, err)) return 1;
  out << Format("\nTracking the motion recording against the true attitude (%zu samples, dt %g s)\n",
                raw.size() - start->firstSample, raw.samplePeriod);
  PrintRuns(runs, out);
  PrintConclusion(runs, out);

  // Without a chart path the printed report is the whole result. With one, a failed chart gives
  // exit code 1 even though the report is already out.
  if (settings.svgPath.empty()) return 0;
  const ChartInput chart = Chart(runs, TruthFrom(motion, start->firstSample), raw.samplePeriod);
  return WriteChart(settings.svgPath, chart, out, err) ? 0 : 1;
}

int WriteExampleRecording(const DemoSettings& settings, std::ostream& out, std::ostream& err) {
  const orvanta_sim::SensorErrors sensor = SimulatedSensorErrors();
  // The six poses start and end with +Z up, and the motion starts level: the
  // recording begins level, and the readings join without a jump (only the
  // heading differs, which the sensors cannot see).
  orvanta_sim::SixPoseOptions sixPose = SixPoseOptions(sensor, settings.gravity);
  // Visits all six poses and returns to pose 4, which makes seven entries, so the last pose
  // matches the level start of the motion.
  sixPose.poses = {4, 0, 1, 2, 3, 5, 4};
  orvanta_sim::MotionOptions motionOptions = MotionOptions(sensor, settings.gravity);
  // Undoes the shift added by MotionOptions: this is one continuous recording without a restart,
  // so a single gyroscope bias must hold throughout.
  motionOptions.errors.gyroBias = sensor.gyroBias;
  motionOptions.initialPitch = 0.0;
  motionOptions.initialRoll = 0.0;
  const orvanta_sim::Recording calibration = orvanta_sim::GenerateSixPoseRecording(sixPose);
  const orvanta_sim::MotionRecording motion = orvanta_sim::GenerateMotionRecording(motionOptions);

  std::string csv = "t,ax,ay,az,gx,gy,gz\n";
  // Serves both parts, so the motion must have the same sample period as the calibration.
  const double dt = calibration.samplePeriod;
  for (std::size_t i = 0; i < calibration.size(); ++i) {
    csv += ExampleRow(static_cast<double>(i) * dt, calibration.acc[i], calibration.gyro[i]);
  }
  for (std::size_t i = 0; i < motion.size(); ++i) {
    // Time continues from the calibration: after 6000 samples at 0.01 s the first motion row has t
    // = 60.00.
    csv += ExampleRow(static_cast<double>(calibration.size() + i) * dt, motion.samples.acc[i],
                      motion.samples.gyro[i]);
  }
  std::string error;
  // The text is complete before the file is opened, so a failure during generation leaves no
  // output behind.
  if (!WriteTextFile(settings.examplePath, csv, error)) {
    err << "orvanta-demo: " << error << "\n";
    return 1;
  }
  out << "Wrote " << calibration.size() + motion.size() << " simulated samples (a six-position calibration, then "
      << "the motion) to " << settings.examplePath << "\nTrack them with: orvanta-demo " << settings.examplePath
      << "\n";
  return 0;
}

}  // namespace demo
