// Exports of the six-position calibration and of applying calibrations.
#include "calibration/calibration_model.h"
#include "calibration/six_position_calibration.h"
#include "interface/export_stages.h"
#include "interface/finite.h"
#include "interface/sequences.h"
#include "interface/series_blocks.h"
#include "orvanta.h"

using namespace orvanta;

namespace {

// The eight thresholds every calibration export passes on unchanged.
struct Thresholds {
  // The exports fill these fields by position, so this order must match their initialiser lists.
  // As all eight are double, a swapped pair would still compile.
  double samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance, gravity, minScale, maxScale;
};

bool Calibrate(const SensorRecording& recording, const Thresholds& t, BiasCalibrationParameters& record) {
  return CalibrateSixPosition(recording, t.samplePeriod, t.windowDuration, t.stepDuration, t.maxTiltAngle,
                              t.maxVariance, t.gravity, t.minScale, t.maxScale, record.accelerometer.bias,
                              record.accelerometer.scale, record.gyroscopeBias);
}

// The two output records: 9 values, or 12 with a gyroscope scale of 1.0.
void WriteRecord(const BiasCalibrationParameters& record, double* outParameters, bool withGyroscopeScale) {
  // The flag also decides how much room the caller's array needs: 9 doubles when false, 12 when
  // true.
  if (!withGyroscopeScale) {
    WriteBiasCalibrationParameters(record, outParameters);
    return;
  }
  // A scale of 1.0 turns (raw - bias) * scale into plain bias removal, so the 12-value record can
  // be handed to ApplyIMUCalibration, whose six-column form demands that length.
  WriteIMUCalibrationParameters(
      {record.accelerometer, {record.gyroscopeBias, Eigen::Vector3d(1.0, 1.0, 1.0)}}, outParameters);
}

// One calibration export: the checks (pointersValid: every pointer is set),
// the thresholds in the order of the exports' parameters, the fit on the
// caller's samples read in place (recordingOf(n) gives the recording of n
// samples: two arrays, or the two halves of six-column rows), and the record written as 9 or 12 values only after the fit, so that
// the record may be any of the caller's arrays.
template <class RecordingOf>
int32_t CalibrationExport(bool pointersValid, int32_t count, double samplePeriod, double windowDuration,
                          double stepDuration, double maxTiltAngle, double maxVariance, double gravity,
                          double minScale, double maxScale, double* outParameters, bool withGyroscopeScale,
                          RecordingOf recordingOf) {
  const Thresholds t{samplePeriod, windowDuration, stepDuration, maxTiltAngle,
                     maxVariance,  gravity,        minScale,     maxScale};
  return RunExport(pointersValid && IsValidCount(count) && IsFinitePositive(samplePeriod), [&] {
    BiasCalibrationParameters record;
    if (!Calibrate(recordingOf(SizeOfCount(count)), t, record)) return false;
    WriteRecord(record, outParameters, withGyroscopeScale);
    return true;
  });
}

// The recording of the two sensors' arrays, or of six-column rows.
auto ArraysOf(const double* acc, const double* gyro) {
  return [acc, gyro](std::size_t n) { return SensorRecording{acc, gyro, n, 3}; };
}
auto RowsOf(const double* rows) {
  return [rows](std::size_t n) { return SensorRecording{rows, rows + 3, n, 6}; };
}

// Six-column rows corrected with a 12-value record, accelerometer and
// gyroscope each with its own part, sample by sample (CalibratedSample):
// nothing is written when a value of the record is not finite.
bool ApplyToRows(const double* samples, int32_t count, const double* calibration, double* outSamples) {
  const IMUCalibrationParameters record = ReadIMUCalibrationParameters(calibration);
  // A bad record is refused as a whole. Without this test ApplyBiasScale would answer zeros for
  // the affected sensor in each row, and the call would not report the cause.
  if (!IsFiniteRecord(record)) return false;
  return MapSeries<SensorRow, SensorRow>(samples, SizeOfCount(count), outSamples, [&](const SensorRow& raw) {
    // The two halves are corrected independently: a NaN in the gyroscope columns of a row zeroes
    // that gyroscope triplet and leaves the accelerometer triplet of the row corrected as usual.
    return SensorRow{CalibratedSample(raw.accelerometer, record.accelerometer),
                     CalibratedSample(raw.gyroscope, record.gyroscope)};
  });
}

}  // namespace

// ---- Six-position calibration ----

ORVANTA_API int32_t ORVANTA_CALL GetBiasCalibrationParameters(const double* acc, const double* gyro, int32_t count,
                                                              double samplePeriod, double windowDuration,
                                                              double stepDuration, double maxTiltAngle,
                                                              double maxVariance, double gravity, double minScale,
                                                              double maxScale, double* outParameters) {
  return CalibrationExport(AllNonNull(acc, gyro, outParameters), count, samplePeriod, windowDuration, stepDuration, maxTiltAngle,
                           maxVariance, gravity, minScale, maxScale, outParameters, false, ArraysOf(acc, gyro));
}

ORVANTA_API int32_t ORVANTA_CALL GetIMUCalibrationParameters(const double* acc, const double* gyro, int32_t count,
                                                             double samplePeriod, double windowDuration,
                                                             double stepDuration, double maxTiltAngle,
                                                             double maxVariance, double gravity, double minScale,
                                                             double maxScale, double* outParameters) {
  return CalibrationExport(AllNonNull(acc, gyro, outParameters), count, samplePeriod, windowDuration, stepDuration, maxTiltAngle,
                           maxVariance, gravity, minScale, maxScale, outParameters, true, ArraysOf(acc, gyro));
}

ORVANTA_API int32_t ORVANTA_CALL GetBiasCalibrationParameters6(const double* rows, int32_t count,
                                                               double samplePeriod, double windowDuration,
                                                               double stepDuration, double maxTiltAngle,
                                                               double maxVariance, double gravity, double minScale,
                                                               double maxScale, double* outParameters) {
  return CalibrationExport(AllNonNull(rows, outParameters), count, samplePeriod, windowDuration, stepDuration, maxTiltAngle,
                           maxVariance, gravity, minScale, maxScale, outParameters, false, RowsOf(rows));
}

ORVANTA_API int32_t ORVANTA_CALL GetIMUCalibrationParameters6(const double* rows, int32_t count,
                                                              double samplePeriod, double windowDuration,
                                                              double stepDuration, double maxTiltAngle,
                                                              double maxVariance, double gravity, double minScale,
                                                              double maxScale, double* outParameters) {
  return CalibrationExport(AllNonNull(rows, outParameters), count, samplePeriod, windowDuration, stepDuration, maxTiltAngle,
                           maxVariance, gravity, minScale, maxScale, outParameters, true, RowsOf(rows));
}

// ---- Applying calibrations ----

ORVANTA_API int32_t ORVANTA_CALL ApplyCalibration(const double* samples, int32_t count, const double* calibration,
                                                  double* outSamples) {
  return RunExport(AllNonNull(samples, calibration, outSamples) && IsValidCount(count), [&] {
    // The record is read before any sample is corrected.
    const CalibrationParameters record = ReadCalibrationParameters(calibration);
    // The record is not tested for finiteness on this path. ApplyBiasScale answers (0, 0, 0) when
    // a bias or scale value is not finite, so one such value zeroes each corrected sample instead
    // of refusing the call as ApplyToRows does.
    return MapSeries<Eigen::Vector3d, Eigen::Vector3d>(
        samples, SizeOfCount(count), outSamples,
        [&](const Eigen::Vector3d& raw) { return CalibratedSample(raw, record); });
  });
}

// The column count and the record length together choose the correction, and two pairs are
// accepted: 3 with 6 for a single sensor, and 6 with 12 for both sensors in a row. Mixed pairs
// such as 6 with 6 are refused, since the record would not cover both halves of the row.
ORVANTA_API int32_t ORVANTA_CALL ApplyIMUCalibration(const double* samples, int32_t count, int32_t columns,
                                                     const double* calibration, int32_t calibrationCount,
                                                     double* outSamples) {
  // ApplyCalibration makes its own null and count checks, so this branch can hand over before any
  // are made here.
  if (columns == 3 && calibrationCount == 6) return ApplyCalibration(samples, count, calibration, outSamples);
  const bool rowsWithFullRecord = columns == 6 && calibrationCount == 12;
  // An unsupported pair joins the same condition as a null pointer or a bad count, so all of these
  // are reported in one way. The shape is settled before ApplyToRows reads 12 values from
  // calibration.
  return RunExport(AllNonNull(samples, calibration, outSamples) && IsValidCount(count) && rowsWithFullRecord,
                   [&] { return ApplyToRows(samples, count, calibration, outSamples); });
}
