"""Gyroscope integration and the Mahony filter of the numpy layer against
the one-to-one layer, their defaults, errors and a known motion."""

import numpy as np
import pytest

import orvanta
from orvanta import exports as c

from conftest import random_quaternions, requires, same_bits
from imu_simulation import simulate

pytestmark = requires(
    "UpdateQuaternionByGyro", "UpdateQuaternionByGyroRK4", "UpdateQuaternionSeriesByGyro",
    "UpdateQuaternionSeriesByGyroRK4", "UpdateYawPitchRollSeriesByGyro",
    "UpdateYawPitchRollSeriesByGyroRK4", "UpdateQuaternionByMahony", "UpdateYawPitchRollByMahony",
    "UpdateQuaternionByMahonyAdaptive", "UpdateYawPitchRollByMahonyAdaptive", "ComputeAdaptiveKp",
    "UpdateQuaternionSeriesByMahony", "UpdateYawPitchRollSeriesByMahony",
    "UpdateQuaternionSeriesByMahonyAdaptive", "UpdateYawPitchRollSeriesByMahonyAdaptive")

G = 9.80665
DEFAULT_WINDOW = (2.0, 0.05, 1.05 * G, 1.5 * G, 0.95 * G, 0.5 * G)
# Distinct values, so that a swapped argument shows.
WINDOW = dict(kp_max=1.7, kp_min=0.2, inner_high=10.1, outer_high=13.0, inner_low=9.5,
              outer_low=6.0)
WINDOW_VALUES = tuple(WINDOW.values())


@pytest.fixture
def motion(rng):
    acc, gyro, _ = simulate([(0.5, (0, 0, 0)), (1.0, (0.4, -0.3, 0.9))], dt=0.01, noise=0.05)
    acc[::7] *= 1.25                       # some readings in the adaptive transition band
    return gyro, acc, random_quaternions(rng, 1)[0], 0.01


def raw(export, *arguments, shape):
    out = np.empty(shape)
    assert export(*arguments, out) == 1
    return out


def test_single_steps_match_their_exports(motion):
    gyro, acc, q, dt = motion
    w, a = gyro[60], acc[60] * 1.2
    assert same_bits(orvanta.gyro_step(q, w, dt), raw(c.UpdateQuaternionByGyro, q, *w, dt, shape=4))
    assert same_bits(orvanta.gyro_step(q, w, dt, method="rk4"),
                     raw(c.UpdateQuaternionByGyroRK4, q, *w, dt, shape=4))
    assert same_bits(orvanta.mahony_step(q, w, a, dt, kp=1.3, gravity=9.7),
                     raw(c.UpdateQuaternionByMahony, q, *w, *a, dt, 1.3, 9.7, shape=4))
    assert same_bits(orvanta.mahony_step(q, w, a, dt, output="yaw_pitch_roll"),
                     raw(c.UpdateYawPitchRollByMahony, q, *w, *a, dt, 2.0, G, shape=3))
    assert same_bits(orvanta.mahony_step_adaptive(q, w, a, dt, ki=0.3, gravity=9.7, **WINDOW),
                     raw(c.UpdateQuaternionByMahonyAdaptive, q, *w, *a, dt, *WINDOW_VALUES, 0.3,
                         9.7, shape=4))
    assert same_bits(orvanta.mahony_step_adaptive(q, w, a, dt, output="yaw_pitch_roll"),
                     raw(c.UpdateYawPitchRollByMahonyAdaptive, q, *w, *a, dt, *DEFAULT_WINDOW,
                         0.0, G, shape=3))


def test_single_steps_follow_changed_parameters(motion):
    # A loop that changes the gains between calls (back to the defaults
    # included) gets the export's result for the parameters of each call.
    gyro, acc, q, dt = motion
    for i, (kp, ki, gravity) in enumerate([(2.0, 0.0, G), (0.7, 0.4, 9.7), (2.0, 0.0, G),
                                           (0.7, -0.0, 9.7), (0.7, 0.4, 9.7)]):
        w, a = gyro[60 + i], acc[60 + i]
        assert same_bits(orvanta.mahony_step(q, w, a, dt, kp=kp, gravity=gravity),
                         raw(c.UpdateQuaternionByMahony, q, *w, *a, dt, kp, gravity, shape=4))
        assert same_bits(orvanta.mahony_step_adaptive(q, w, a, dt, kp_max=kp, ki=ki,
                                                      gravity=gravity),
                         raw(c.UpdateQuaternionByMahonyAdaptive, q, *w, *a, dt, kp,
                             *DEFAULT_WINDOW[1:], ki, gravity, shape=4))


def test_series_match_their_exports(motion):
    gyro, acc, q, dt = motion
    n = gyro.shape[0]
    for method, suffix in (("euler", ""), ("rk4", "RK4")):
        assert same_bits(orvanta.integrate_gyro(gyro, dt, q, method=method),
                         raw(getattr(c, "UpdateQuaternionSeriesByGyro" + suffix), q, gyro, n, dt,
                             shape=(n, 4)))
        assert same_bits(orvanta.integrate_gyro(gyro, dt, q, method=method,
                                                output="yaw_pitch_roll"),
                         raw(getattr(c, "UpdateYawPitchRollSeriesByGyro" + suffix), q, gyro, n,
                             dt, shape=(n, 3)))
    assert same_bits(orvanta.mahony(gyro, acc, dt, q, kp=1.3, ki=0.4, gravity=9.7),
                     raw(c.UpdateQuaternionSeriesByMahony, q, gyro, acc, n, dt, 1.3, 0.4, 9.7,
                         shape=(n, 4)))
    assert same_bits(orvanta.mahony(gyro, acc, dt, q, kp=1.3, ki=0.4, output="yaw_pitch_roll"),
                     raw(c.UpdateYawPitchRollSeriesByMahony, q, gyro, acc, n, dt, 1.3, 0.4, G,
                         shape=(n, 3)))
    assert same_bits(orvanta.mahony_adaptive(gyro, acc, dt, q, ki=0.4, gravity=9.7, **WINDOW),
                     raw(c.UpdateQuaternionSeriesByMahonyAdaptive, q, gyro, acc, n, dt,
                         *WINDOW_VALUES, 0.4, 9.7, shape=(n, 4)))
    assert same_bits(orvanta.mahony_adaptive(gyro, acc, dt, q, ki=0.4, output="yaw_pitch_roll",
                                             **WINDOW),
                     raw(c.UpdateYawPitchRollSeriesByMahonyAdaptive, q, gyro, acc, n, dt,
                         *WINDOW_VALUES, 0.4, G, shape=(n, 3)))


def test_defaults_are_the_library_defaults(motion):
    gyro, acc, _, dt = motion
    n = gyro.shape[0]
    identity = np.array([1.0, 0.0, 0.0, 0.0])
    assert DEFAULT_WINDOW[4] == 9.316317499999998
    assert same_bits(orvanta.integrate_gyro(gyro, dt),
                     raw(c.UpdateQuaternionSeriesByGyro, identity, gyro, n, dt, shape=(n, 4)))
    assert same_bits(orvanta.mahony(gyro, acc, dt),
                     raw(c.UpdateQuaternionSeriesByMahony, identity, gyro, acc, n, dt, 2.0, 0.0,
                         G, shape=(n, 4)))
    assert same_bits(orvanta.mahony_adaptive(gyro, acc, dt),
                     raw(c.UpdateQuaternionSeriesByMahonyAdaptive, identity, gyro, acc, n, dt,
                         *DEFAULT_WINDOW, 0.0, G, shape=(n, 4)))
    for norm in (9.80665, 10.5, 12.0, 6.0, 0.0):
        assert orvanta.adaptive_kp(norm) == raw(c.ComputeAdaptiveKp, norm, *DEFAULT_WINDOW, G,
                                                shape=1)[0]
    assert orvanta.adaptive_kp(12.0, **WINDOW, gravity=9.7) == raw(
        c.ComputeAdaptiveKp, 12.0, *WINDOW_VALUES, 9.7, shape=1)[0]
    assert orvanta.adaptive_kp(12.0) == pytest.approx(1.53461940818824, rel=1e-13)


Q = [1.0, 0.0, 0.0, 0.0]
W, A = [0.1, 0.0, 0.0], [0.0, 0.0, 9.8]


@pytest.mark.parametrize("call, message", [
    (lambda g, a: orvanta.mahony(g, a, 0.01, kp=np.nan), "kp must be a finite number >= 0, got nan"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, kp=np.inf), "kp must be .* got inf"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, kp=-1.0), "kp must be .*>= 0, got -1.0"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, ki=np.inf), "ki must be a finite number, got inf"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, gravity=np.nan), "gravity must be .* > 0, got nan"),
    (lambda g, a: orvanta.mahony(g, a, 0.0), "dt must be a finite number > 0, got 0.0"),
    (lambda g, a: orvanta.mahony(g, a, -0.01, output="yaw_pitch_roll"), "dt .* got -0.01"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, initial=[np.nan, 0, 0, 0]),
     r"initial must be a finite quaternion, got \[nan, 0.0, 0.0, 0.0\]"),
    (lambda g, a: orvanta.mahony(g, a, 0.01, initial=[0, 0, 0, 0]), "initial must be .* norm"),
    (lambda g, a: orvanta.mahony_adaptive(g, a, np.nan), "dt .* got nan"),
    (lambda g, a: orvanta.mahony_adaptive(g, a, 0.01, kp_min=3.0), r"kp_min \(3.0\) must not "
                                                                  r"exceed kp_max \(2.0\)"),
    (lambda g, a: orvanta.mahony_adaptive(g, a, 0.01, inner_low=11.0), "inner_low .* inner_high"),
    (lambda g, a: orvanta.mahony_adaptive(g, a, 0.01, outer_high=np.inf), "outer_high .* inf"),
    (lambda g, a: orvanta.mahony_adaptive(g, a, 0.01, ki=np.nan), "ki .* nan"),
    (lambda g, a: orvanta.integrate_gyro(g, np.inf, method="rk4"), "dt .* got inf"),
    (lambda g, a: orvanta.integrate_gyro(g, 0.01, [1, 0, np.inf, 0]), "initial .* inf"),
    (lambda g, a: orvanta.gyro_step(Q, W, 0.0), "dt .* got 0.0"),
    (lambda g, a: orvanta.gyro_step([np.nan, 0, 0, 0], W, 0.01), "quaternion must be a finite"),
    (lambda g, a: orvanta.mahony_step(Q, W, A, 0.01, kp=np.nan), "kp .* nan"),
    (lambda g, a: orvanta.mahony_step(Q, W, A, 0.01, gravity=0.0), "gravity .* got 0.0"),
    (lambda g, a: orvanta.mahony_step([0.0, 0, 0, 0], W, A, 0.01), "quaternion .* norm"),
    (lambda g, a: orvanta.mahony_step_adaptive(Q, W, A, 0.01, kp_max=np.nan), "kp_max .* nan"),
    (lambda g, a: orvanta.adaptive_kp(9.8, gravity=-9.8), "gravity .* got -9.8"),
    (lambda g, a: orvanta.adaptive_kp(9.8, outer_low=9.5), "outer_low .* inner_low"),
    (lambda g, a: orvanta.attitude_times(10, np.nan), "dt .* nan"),
])
def test_bad_parameters_raise_value_error_naming_them(motion, call, message):
    gyro, acc, _, _ = motion
    with pytest.raises(ValueError, match=message):
        call(gyro, acc)


def test_a_time_step_array_gets_a_short_message(motion):
    gyro, acc, _, _ = motion
    with pytest.raises(TypeError) as raised:
        orvanta.mahony(gyro, acc, np.full(gyro.shape[0], 0.01))
    assert str(raised.value) == f"dt must be a single number, got an array of shape ({gyro.shape[0]},)"


def test_negative_integral_gain_is_integrated(motion):
    gyro, acc, q, dt = motion
    n = gyro.shape[0]
    assert same_bits(orvanta.mahony(gyro, acc, dt, q, ki=-0.3),
                     raw(c.UpdateQuaternionSeriesByMahony, q, gyro, acc, n, dt, 2.0, -0.3, G,
                         shape=(n, 4)))


def test_missing_gyroscope_samples_give_nan_rows_and_hold_the_state(motion):
    gyro, acc, q, dt = motion
    n = gyro.shape[0]
    gyro = gyro.copy()
    gyro[[40, 41, 90]] = [[np.nan, 0, 0], [0, np.inf, 0], [0, 0, np.nan]]
    gaps = np.isnan(gyro).any(axis=1) | np.isinf(gyro).any(axis=1)
    library = {
        "mahony": raw(c.UpdateQuaternionSeriesByMahony, q, gyro, acc, n, dt, 2.0, 0.2, G,
                      shape=(n, 4)),
        "adaptive": raw(c.UpdateQuaternionSeriesByMahonyAdaptive, q, gyro, acc, n, dt,
                        *DEFAULT_WINDOW, 0.0, G, shape=(n, 4)),
        "rk4": raw(c.UpdateQuaternionSeriesByGyroRK4, q, gyro, n, dt, shape=(n, 4)),
    }
    ours = {"mahony": orvanta.mahony(gyro, acc, dt, q, ki=0.2),
            "adaptive": orvanta.mahony_adaptive(gyro, acc, dt, q),
            "rk4": orvanta.integrate_gyro(gyro, dt, q, method="rk4")}
    for name in library:       # the library holds the state there: other rows agree
        assert np.isnan(ours[name][gaps]).all(), name
        assert same_bits(ours[name][~gaps], library[name][~gaps]), name
    # First order: the library restarts from the identity at a gap; here each
    # run of samples starts from the attitude before the gap.
    euler = orvanta.integrate_gyro(gyro, dt, q)
    assert np.isnan(euler[gaps]).all()
    assert same_bits(euler[:40], orvanta.integrate_gyro(gyro[:40], dt, q))
    assert same_bits(euler[42:90], orvanta.integrate_gyro(gyro[42:90], dt, euler[39]))
    assert same_bits(euler[91:], orvanta.integrate_gyro(gyro[91:], dt, euler[89]))
    angles = orvanta.integrate_gyro(gyro, dt, q, output="yaw_pitch_roll")
    assert same_bits(angles, orvanta.yaw_pitch_roll(euler))
    # One step: NaN, never a fallback attitude.
    assert np.isnan(orvanta.gyro_step(q, [np.nan, 0, 0], dt)).all()
    assert np.isnan(orvanta.mahony_step(q, [0, np.nan, 0], acc[0], dt, output="yaw_pitch_roll")).all()
    assert np.isnan(orvanta.adaptive_kp(np.nan))


def test_missing_accelerometer_samples_get_the_gyroscope_step(motion):
    gyro, acc, q, dt = motion
    n = gyro.shape[0]
    acc = acc.copy()
    acc[[10, 70]] = [[np.nan, 0, 0], [0, 0, 0]]
    assert same_bits(orvanta.mahony(gyro, acc, dt, q),
                     raw(c.UpdateQuaternionSeriesByMahony, q, gyro, acc, n, dt, 2.0, 0.0, G,
                         shape=(n, 4)))
    assert same_bits(orvanta.mahony_step(q, gyro[10], acc[10], dt), orvanta.gyro_step(q, gyro[10], dt))


STEP_FORMS = {
    "list": lambda v: v.tolist(),
    "tuple of numpy scalars": tuple,
    "float32": lambda v: v.astype(np.float32),
    "int": lambda v: np.round(v * 10).astype(np.int64),
    "strided view": lambda v: np.repeat(v, 2)[::2],
    "big-endian": lambda v: v.astype(">f8"),
}


@pytest.mark.parametrize("form", STEP_FORMS)
def test_single_steps_take_every_real_form_by_value(motion, form):
    # Each argument in turn in another form gives the bits of its values
    # converted to float64 first.
    gyro, acc, q, dt = motion
    arguments = [q, gyro[60], acc[60]]
    for index in range(3):
        given = list(arguments)
        given[index] = STEP_FORMS[form](arguments[index])
        exact = list(arguments)
        exact[index] = np.asarray(given[index], dtype=np.float64)
        if index == 0 and form == "int":
            continue                       # rounded, the attitude has no norm left
        assert same_bits(orvanta.mahony_step(*given, dt), orvanta.mahony_step(*exact, dt))
        assert same_bits(orvanta.mahony_step_adaptive(*given, dt),
                         orvanta.mahony_step_adaptive(*exact, dt))
        if index < 2:
            assert same_bits(orvanta.gyro_step(*given[:2], dt), orvanta.gyro_step(*exact[:2], dt))


@pytest.mark.parametrize("position, value, error, message", [
    (1, np.array([True, False, True]), TypeError, "gyro must hold real numbers"),
    (2, None, TypeError, "acc must hold real numbers"),
    (2, np.zeros((1, 3)), ValueError, r"acc must have shape \(3,\), got \(1, 3\)"),
    (1, np.zeros((3, 1)), ValueError, r"gyro must have shape \(3,\), got \(3, 1\)"),
    (0, [1.0, 0.0, 0.0], ValueError, r"quaternion must have shape \(4,\)"),
    (0, np.ones(4, dtype=complex), TypeError, "quaternion must hold real numbers"),
])
def test_single_steps_refuse_other_forms_naming_the_argument(motion, position, value, error,
                                                            message):
    gyro, acc, q, dt = motion
    arguments = [q, gyro[0], acc[0], dt]
    arguments[position] = value
    for step in (orvanta.mahony_step, orvanta.mahony_step_adaptive):
        with pytest.raises(error, match=message):
            step(*arguments)


def test_attitude_times_are_the_ends_of_the_sample_periods():
    assert same_bits(orvanta.attitude_times(3, 0.5), np.array([0.5, 1.0, 1.5]))
    assert same_bits(orvanta.attitude_times(2, 0.01, start=10.0), 10.0 + 0.01 * np.array([1.0, 2.0]))
    assert orvanta.attitude_times(0, 0.01).shape == (0,)
    assert same_bits(orvanta.attitude_times(np.int32(2), 0.5), np.array([0.5, 1.0]))
    with pytest.raises(ValueError, match="count must be an integer >= 0"):
        orvanta.attitude_times(-1, 0.01)
    for count in (2.0, True, np.array([2])):   # never rounded or taken as 1
        with pytest.raises(TypeError, match="count must be an integer"):
            orvanta.attitude_times(count, 0.01)


@pytest.mark.parametrize("call", [
    lambda g, a: orvanta.mahony(g, a[:-1], 0.01),                  # lengths differ
    lambda g, a: orvanta.mahony(g[:, :2], a[:, :2], 0.01),
    lambda g, a: orvanta.mahony(g, a, 0.01, initial=[1, 0, 0]),
    lambda g, a: orvanta.mahony(g, a, 0.01, output="angles"),
    lambda g, a: orvanta.integrate_gyro(g, 0.01, method="midpoint"),
    lambda g, a: orvanta.integrate_gyro(g[0], 0.01),               # a single sample is (1, 3)
    lambda g, a: orvanta.gyro_step([1, 0, 0, 0], g[:2], 0.01),
    lambda g, a: orvanta.mahony_step([1, 0, 0, 0], g[0], a[:1], 0.01),
])
def test_wrong_shapes_and_options_raise_value_error(motion, call):
    gyro, acc, _, _ = motion
    with pytest.raises(ValueError):
        call(gyro, acc)


def test_a_known_turn_is_tracked():
    # Half a turn about z at a known rate after a still start: yaw follows
    # the truth (to the first-order step's error), and the tilt stays level.
    acc, gyro, truth = simulate([(0.5, (0, 0, 0)), (2.0, (0, 0, np.pi / 2))], dt=0.005)
    expected_yaw = truth.as_euler("ZYX")[:, 0]
    for angles in (orvanta.integrate_gyro(gyro, 0.005, method="rk4", output="yaw_pitch_roll"),
                   orvanta.mahony(gyro, acc, 0.005, output="yaw_pitch_roll")):
        np.testing.assert_allclose(np.unwrap(angles[:, 0]), np.unwrap(expected_yaw), atol=1e-4)
        np.testing.assert_allclose(angles[:, 1:], 0.0, atol=1e-12)
