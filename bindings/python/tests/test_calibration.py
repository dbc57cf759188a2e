"""Six-position calibration, the record type and applying calibrations."""

import numpy as np
import pytest

import orvanta
from orvanta import CalibrationRecord
from orvanta import exports as c

from conftest import data_file, requires, same_bits

pytestmark = requires("GetBiasCalibrationParameters", "GetIMUCalibrationParameters",
                      "GetBiasCalibrationParameters6", "GetIMUCalibrationParameters6",
                      "ApplyCalibration", "ApplyIMUCalibration")

G = 9.80665
ACC_BIAS = np.array([0.1, -0.2, 0.3])
ACC_SCALE = np.array([1.02, 0.98, 1.0])
GYRO_BIAS = np.array([0.01, -0.02, 0.03])
THRESHOLDS = dict(sample_period=0.01, window_duration=1.0, step_duration=0.5,
                  max_tilt_angle=0.1, max_variance=0.01, min_scale=0.9, max_scale=1.1)
THRESHOLD_VALUES = (0.01, 1.0, 0.5, 0.1, 0.01, G, 0.9, 1.1)   # the export's order


def six_pose_recording(poses=6, seed=3):
    """Three still seconds at 100 Hz per pose (+X, -X, +Y, -Y, +Z, -Z), read
    through a known bias and scale, with a little noise."""
    generator = np.random.default_rng(seed)
    blocks = []
    for pose in range(poses):
        force = np.zeros(3)
        force[pose // 2] = G if pose % 2 == 0 else -G
        blocks.append(np.tile(force, (300, 1)))
    force = np.vstack(blocks)
    acc = ACC_BIAS + (force + generator.normal(scale=0.005, size=force.shape)) / ACC_SCALE
    gyro = GYRO_BIAS + generator.normal(scale=0.001, size=force.shape)
    return acc, gyro


def raw(export, *arguments, size):
    out = np.full(size, -1.0)
    assert export(*arguments, out) == 1
    return out


def test_calibrate_matches_all_four_exports_and_finds_the_truth():
    acc, gyro = six_pose_recording()
    rows = np.hstack([acc, gyro])
    n = acc.shape[0]
    record = orvanta.calibrate(acc, gyro, **THRESHOLDS)
    assert same_bits(orvanta.calibrate(rows, **THRESHOLDS).to_array(12), record.to_array(12))
    expected = raw(c.GetIMUCalibrationParameters, acc, gyro, n, *THRESHOLD_VALUES, size=12)
    assert same_bits(record.to_array(12), expected)
    assert same_bits(raw(c.GetIMUCalibrationParameters6, rows, n, *THRESHOLD_VALUES, size=12),
                     expected)
    assert same_bits(raw(c.GetBiasCalibrationParameters, acc, gyro, n, *THRESHOLD_VALUES, size=9),
                     expected[:9])
    assert same_bits(raw(c.GetBiasCalibrationParameters6, rows, n, *THRESHOLD_VALUES, size=9),
                     expected[:9])
    np.testing.assert_allclose(record.acc_bias, ACC_BIAS, atol=2e-3)
    np.testing.assert_allclose(record.acc_scale, ACC_SCALE, atol=2e-4)
    np.testing.assert_allclose(record.gyro_bias, GYRO_BIAS, atol=1e-4)
    assert record.gyro_scale == (1.0, 1.0, 1.0)


def test_no_calibration_raises_naming_the_export():
    acc, gyro = six_pose_recording(poses=5)
    with pytest.raises(orvanta.OrvantaError, match="GetIMUCalibrationParameters6"):
        orvanta.calibrate(np.hstack([acc, gyro]), **THRESHOLDS)
    acc, gyro = six_pose_recording()
    with pytest.raises(orvanta.OrvantaError, match="GetIMUCalibrationParameters "):
        orvanta.calibrate(acc, gyro, **{**THRESHOLDS, "min_scale": 1.0, "max_scale": 1.0})
    with pytest.raises(ValueError):
        orvanta.calibrate(acc, gyro[:-1], **THRESHOLDS)
    with pytest.raises(ValueError):
        orvanta.calibrate(acc, **THRESHOLDS)                   # (n, 3) alone is not rows
    with pytest.raises(TypeError):
        orvanta.calibrate(acc, gyro)                           # the sample period is required


def test_the_defaults_are_those_of_the_demo_and_the_batch_command():
    acc, gyro = six_pose_recording()
    n = acc.shape[0]
    documented = (0.01, 1.0, 0.5, 0.3, 0.01, G, 0.8, 1.2)
    assert same_bits(orvanta.calibrate(acc, gyro, sample_period=0.01).to_array(12),
                     raw(c.GetIMUCalibrationParameters, acc, gyro, n, *documented, size=12))


@pytest.mark.parametrize("thresholds, message", [
    (dict(sample_period=np.nan), "sample_period must be a finite number > 0, got nan"),
    (dict(window_duration=0.0), "window_duration .* got 0.0"),
    (dict(step_duration=np.inf), "step_duration .* got inf"),
    (dict(max_tilt_angle=-0.1), "max_tilt_angle .* got -0.1"),
    (dict(max_variance=np.nan), "max_variance must be a finite number >= 0, got nan"),
    (dict(gravity=np.nan), "gravity .* got nan"),
    (dict(min_scale=0.0), "min_scale .* got 0.0"),
    (dict(min_scale=1.2, max_scale=1.1), r"min_scale \(1.2\) must not exceed max_scale \(1.1\)"),
])
def test_bad_thresholds_are_named(thresholds, message):
    acc, gyro = six_pose_recording()
    with pytest.raises(ValueError, match=message):
        orvanta.calibrate(acc, gyro, **{**THRESHOLDS, **thresholds})


def test_the_record_converts_to_and_from_every_layout():
    twelve = np.arange(1.0, 13.0)
    record = CalibrationRecord.from_array(twelve)
    assert record.acc_bias == (1.0, 2.0, 3.0) and record.gyro_scale == (10.0, 11.0, 12.0)
    assert same_bits(record.to_array(12), twelve)
    assert same_bits(record.to_array(6), twelve[:6])
    assert same_bits(record.to_array(6, sensor="gyroscope"), twelve[6:])
    with pytest.raises(ValueError):          # nine values cannot carry this gyroscope scale
        record.to_array(9)

    nine = CalibrationRecord.from_array(twelve[:9])
    assert same_bits(nine.to_array(9), twelve[:9])
    assert same_bits(nine.to_array(12), np.r_[twelve[:9], 1.0, 1.0, 1.0])
    six = CalibrationRecord.from_array(twelve[:6])
    assert same_bits(six.to_array(12), np.r_[twelve[:6], 0.0, 0.0, 0.0, 1.0, 1.0, 1.0])
    assert CalibrationRecord.from_array(six.to_array(12)) == six
    for bad in (np.zeros(7), np.zeros((2, 6)), ["a"] * 6):
        with pytest.raises((ValueError, TypeError)):
            CalibrationRecord.from_array(bad)
    with pytest.raises(ValueError):
        record.to_array(8)


def test_apply_calibration_matches_its_exports(rng):
    record = CalibrationRecord(ACC_BIAS, ACC_SCALE, GYRO_BIAS, (0.9, 1.1, 1.2))
    rows = rng.normal(size=(40, 6))
    n = rows.shape[0]
    expected = raw(c.ApplyIMUCalibration, rows, n, 6, record.to_array(12), 12, size=(n, 6))
    assert same_bits(orvanta.apply_calibration(rows, record), expected)
    assert same_bits(orvanta.apply_calibration(rows, record.to_array(12)), expected)

    acc, gyro = np.ascontiguousarray(rows[:, :3]), np.ascontiguousarray(rows[:, 3:])
    assert same_bits(orvanta.apply_calibration(acc, record, sensor="accelerometer"),
                     raw(c.ApplyCalibration, acc, n, record.to_array(6), size=(n, 3)))
    assert same_bits(orvanta.apply_calibration(gyro, record, sensor="gyroscope"), expected[:, 3:])
    assert same_bits(orvanta.apply_calibration(acc, record.to_array(6)), expected[:, :3])
    np.testing.assert_allclose(expected[:, 3:], (gyro - GYRO_BIAS) * [0.9, 1.1, 1.2], rtol=1e-15)


def test_apply_calibration_refuses_ambiguous_or_broken_records():
    rows = np.ones((4, 6))
    record = CalibrationRecord.from_array(np.r_[np.zeros(3), np.ones(3), np.zeros(3)])
    with pytest.raises(ValueError):
        orvanta.apply_calibration(rows, np.r_[np.zeros(3), np.ones(3)])    # whose record?
    with pytest.raises(ValueError):
        orvanta.apply_calibration(rows[:, :3], record)                      # which sensor?
    with pytest.raises(ValueError):
        orvanta.apply_calibration(rows[:, :3], np.ones(6), sensor="gyroscope")
    with pytest.raises(ValueError):
        orvanta.apply_calibration(rows[:, :4], record)
    broken = CalibrationRecord((0, 0, 0), (1, np.inf, 1))
    for call in (lambda: orvanta.apply_calibration(rows[:, :3], broken, sensor="accelerometer"),
                 lambda: orvanta.apply_calibration(rows, broken),
                 lambda: orvanta.apply_calibration(rows[:, :3], [0, 0, 0, 1, np.inf, 1])):
        with pytest.raises(ValueError, match=r"must be finite, got \(1.0, inf, 1.0\)"):
            call()


def test_a_missing_sample_stays_missing():
    record = CalibrationRecord(ACC_BIAS, ACC_SCALE, GYRO_BIAS)
    rows = np.tile([0.1, 0.2, 9.9, 0.01, 0.02, 0.03], (10, 1))
    rows[3, 1] = np.nan
    rows[6, 5] = np.inf
    out = orvanta.apply_calibration(rows, record)
    assert np.isnan(out[3, :3]).all() and np.isfinite(out[3, 3:]).all()
    assert np.isnan(out[6, 3:]).all() and np.isfinite(out[6, :3]).all()
    acc = orvanta.apply_calibration(np.ascontiguousarray(rows[:, :3]), record,
                                    sensor="accelerometer")
    assert same_bits(acc, out[:, :3])
    # The statistics skip it instead of counting zeros: 10 % dropped, the same mean.
    assert same_bits(orvanta.mean(acc), orvanta.mean(acc[np.arange(10) != 3]))


def test_the_recorded_six_pose_calibration():
    data = np.loadtxt(data_file("calib-sixpose-rawcounts.csv"), delimiter=",", skiprows=1)
    centred = data[:, 1:7] - 32768.0
    record = orvanta.calibrate(centred, sample_period=0.01, window_duration=1.0,
                               step_duration=0.5, max_tilt_angle=0.3, max_variance=50.0,
                               min_scale=0.002, max_scale=0.003)
    np.testing.assert_allclose(record.acc_bias, (354.9419, 504.7759, -395.9254), atol=1e-3)
    np.testing.assert_allclose(record.acc_scale, (0.00240969, 0.00242294, 0.00241403), rtol=1e-5)
    np.testing.assert_allclose(record.gyro_bias, (3.6667, -317.0767, -257.6433), atol=1e-3)
    calibrated = orvanta.apply_calibration(centred, record)
    still = calibrated[:5000, :3]                        # the still start, in m/s^2
    assert orvanta.mean_norm(still) == pytest.approx(9.80665, rel=2e-3)
