"""Window statistics, stillness and the initial attitude of the numpy layer."""

import numpy as np
import pytest

import orvanta
from orvanta import exports as c

from conftest import requires, same_bits

pytestmark = requires("GetMeanVector3", "GetVarianceVector3", "GetMeanNorm", "IsStableAccWindow",
                      "GetInitialQuaternionFromAcc")

STILL = dict(max_variance=0.01, min_norm=9.0, max_norm=10.6)


@pytest.fixture
def window(rng):
    acc = np.array([0.8, -1.1, 9.7]) + rng.normal(scale=0.05, size=(200, 3))
    acc[17] = [np.nan, 1.0, 1.0]               # skipped by every statistic
    return acc


def raw(export, *arguments, shape, dtype=np.float64):
    out = np.zeros(shape, dtype=dtype)
    assert export(*arguments, out) == 1
    return out


def test_statistics_match_their_exports_and_skip_unusable_samples(window):
    n = window.shape[0]
    usable = window[np.isfinite(window).all(axis=1)]
    assert same_bits(orvanta.mean(window), raw(c.GetMeanVector3, window, n, shape=3))
    assert same_bits(orvanta.variance(window), raw(c.GetVarianceVector3, window, n, shape=3))
    assert orvanta.mean_norm(window) == raw(c.GetMeanNorm, window, n, shape=1)[0]
    np.testing.assert_allclose(orvanta.mean(window), usable.mean(axis=0), rtol=1e-13)
    np.testing.assert_allclose(orvanta.variance(window), usable.var(axis=0), rtol=1e-10)
    assert orvanta.mean_norm(window) == pytest.approx(np.linalg.norm(usable, axis=1).mean(),
                                                      rel=1e-13)


def test_stillness_and_initial_attitude_match_their_exports(window):
    n = window.shape[0]
    thresholds = tuple(STILL.values())
    assert orvanta.is_still(window, **STILL) is True
    assert raw(c.IsStableAccWindow, window, n, *thresholds, shape=1, dtype=np.int32)[0] == 1
    assert orvanta.is_still(window, max_variance=1e-4, min_norm=9.0, max_norm=10.6) is False
    q = orvanta.initial_quaternion(window, **STILL)
    assert same_bits(q, raw(c.GetInitialQuaternionFromAcc, window, n, *thresholds, shape=4))
    # The attitude explains the mean reading: world up seen in the body.
    mean = orvanta.mean(window)
    np.testing.assert_allclose(orvanta.gravity_body(q), mean / np.linalg.norm(mean), atol=1e-14)
    assert orvanta.yaw_pitch_roll(q)[0] == 0.0


def test_a_moving_window_has_no_initial_attitude(window):
    moving = window.copy()
    moving[::2] *= 1.3
    with pytest.raises(orvanta.OrvantaError, match="GetInitialQuaternionFromAcc") as raised:
        orvanta.initial_quaternion(moving, **STILL)
    assert raised.value.function == "GetInitialQuaternionFromAcc"
    assert orvanta.is_still(moving, **STILL) is False


def test_the_defaults_are_those_of_the_batch_command(window):
    n = window.shape[0]
    documented = (0.01, 0.9 * 9.80665, 1.1 * 9.80665)
    assert orvanta.is_still(window) is True
    assert same_bits(orvanta.initial_quaternion(window),
                     raw(c.GetInitialQuaternionFromAcc, window, n, *documented, shape=4))
    assert orvanta.is_still(window * 1.15) is False         # mean norm beyond 10 %


def test_no_usable_sample_gives_nan_not_zeros(window):
    missing = np.full((5, 3), np.nan)
    missing[2, 0] = 1.0                                     # one finite component is not a sample
    assert np.isnan(orvanta.mean(missing)).all()
    assert np.isnan(orvanta.variance(missing)).all()
    assert np.isnan(orvanta.mean_norm(missing))
    assert orvanta.is_still(missing) is False


@pytest.mark.parametrize("thresholds, message", [
    (dict(max_variance=np.nan), "max_variance must be a finite number >= 0, got nan"),
    (dict(max_variance=-0.01), "max_variance .* got -0.01"),
    (dict(min_norm=0.0), "min_norm must be a finite number > 0, got 0.0"),
    (dict(max_norm=np.inf), "max_norm .* got inf"),
    (dict(min_norm=10.0, max_norm=9.0), r"min_norm \(10.0\) must not exceed max_norm \(9.0\)"),
])
def test_bad_thresholds_raise_instead_of_meaning_not_still(window, thresholds, message):
    for function in (orvanta.is_still, orvanta.initial_quaternion):
        with pytest.raises(ValueError, match=message):
            function(window, **thresholds)


@pytest.mark.parametrize("call, error", [
    (lambda w: orvanta.mean(w[:, :2]), ValueError),
    (lambda w: orvanta.variance(w[:0]), ValueError),
    (lambda w: orvanta.mean_norm(w.ravel()), ValueError),
    (lambda w: orvanta.is_still(w, max_variance="0.01", min_norm=9.0, max_norm=10.6), TypeError),
    (lambda w: orvanta.initial_quaternion(w.reshape(-1, 6), **STILL), ValueError),
])
def test_wrong_arguments_are_refused(window, call, error):
    with pytest.raises(error):
        call(window)
