"""The orientation functions of the numpy layer: against the one-to-one
layer, against scipy's rotations, and their argument checks."""

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

import orvanta
from orvanta import exports as c

from conftest import random_quaternions, same_bits


def raw_single(export, *inputs, width):
    out = np.empty(width)
    assert export(*inputs, out) == 1
    return out


def raw_rows(export, rows, *extra, width):
    """The single-value export applied row by row."""
    return np.array([raw_single(export, row, *extra, width=width) for row in rows])


def raw_series(export, series, *extra, width, count_after_extra=False):
    out = np.empty((series.shape[0], width))
    arguments = (series, *extra, series.shape[0]) if count_after_extra else \
        (series, series.shape[0], *extra)
    assert export(*arguments, out) == 1
    return out


def test_single_value_functions_match_their_exports(rng):
    q = random_quaternions(rng, 1)[0] * 3.0
    v = rng.normal(size=3)
    assert same_bits(orvanta.identity_quaternion(), raw_single(c.IdentityQuaternion, width=4))
    assert same_bits(orvanta.normalize_quaternion(q), raw_single(c.NormalizeQuaternion, q, width=4))
    assert same_bits(orvanta.conjugate_quaternion(q), raw_single(c.ConjugateQuaternion, q, width=4))
    assert same_bits(orvanta.quaternion_from_axis_angle(v, 0.7),
                     raw_single(c.GetQuaternionFromAxisAngle, *v, 0.7, width=4))
    assert same_bits(orvanta.gravity_body(q), raw_single(c.GetGravityBody, q, width=3))
    assert same_bits(orvanta.rotate_vector(q, v), raw_single(c.QuaternionRotateVector3, q, v, width=3))
    assert same_bits(orvanta.quaternion_from_yaw_pitch_roll(v),
                     raw_single(c.GetQuaternionFromYawPitchRoll, *v, width=4))
    # Tuples of floats, lists of ints and strided views take other paths to the same bits.
    assert same_bits(orvanta.yaw_pitch_roll(tuple(q.tolist())), orvanta.yaw_pitch_roll(q))
    assert same_bits(orvanta.yaw_pitch_roll(np.repeat(q, 2)[::2]), orvanta.yaw_pitch_roll(q))
    assert same_bits(orvanta.mahony_step(np.repeat(q, 2)[::2], v.tolist(), [0, 0, 10], 0.01),
                     orvanta.mahony_step(q, v, np.array([0.0, 0.0, 10.0]), 0.01))


def test_series_functions_match_both_the_series_and_the_single_exports(rng):
    q = random_quaternions(rng, 50)
    q[7] = [np.nan, 0, 0, 0]                       # a missing row stays missing, in place
    q[9] = [0.0, 0, 0, 0]                          # a degenerate one keeps the library's result
    reference = random_quaternions(rng, 1)[0]
    angles = rng.uniform(-1.5, 1.5, size=(50, 3))
    angles[7, 1] = np.inf
    v = rng.normal(size=3)

    cases = [
        (orvanta.yaw_pitch_roll(q), raw_series(c.GetYawPitchRollSeries, q, width=3),
         raw_rows(c.GetYawPitchRoll, q, width=3)),
        (orvanta.quaternion_from_yaw_pitch_roll(angles),
         raw_series(c.GetQuaternionSeriesFromYawPitchRollSeries, angles, width=4),
         np.array([raw_single(c.GetQuaternionFromYawPitchRoll, *row, width=4) for row in angles])),
        (orvanta.rotate_vector(q, v), raw_series(c.QuaternionSeriesRotateVector3, q, v, width=3),
         raw_rows(c.QuaternionRotateVector3, q, v, width=3)),
    ]
    for name, width in (("Body", 4), ("Body", 3), ("World", 4), ("World", 3)):
        kind = "Quaternion" if width == 4 else "YawPitchRoll"
        function = getattr(orvanta, f"{name.lower()}_{'quaternion' if width == 4 else 'yaw_pitch_roll'}")
        cases.append((function(q, reference),
                      raw_series(getattr(c, f"Get{name}{kind}Series"), q, reference, width=width,
                                 count_after_extra=True),
                      raw_rows(getattr(c, f"Get{name}{kind}"), q, reference, width=width)))
    finite = np.arange(50) != 7
    for numpy_layer, series, rows in cases:
        assert np.isnan(numpy_layer[~finite]).all()
        assert same_bits(numpy_layer[finite], series[finite])
        assert same_bits(numpy_layer[finite], rows[finite])

    # A single value goes through the single export and keeps its shape.
    assert same_bits(orvanta.yaw_pitch_roll(q[3]), cases[0][2][3])
    assert same_bits(orvanta.body_quaternion(q[3], reference), cases[3][2][3])


def test_euler_convention_and_rotation_agree_with_scipy(rng):
    count = 200
    angles = np.column_stack([rng.uniform(-np.pi, np.pi, count),
                              rng.uniform(-1.5, 1.5, count),
                              rng.uniform(-np.pi, np.pi, count)])
    expected = Rotation.from_euler("ZYX", np.column_stack(
        [angles[:, 0], -angles[:, 1], angles[:, 2]]))
    q = orvanta.quaternion_from_yaw_pitch_roll(angles)
    scipy_q = expected.as_quat()[:, [3, 0, 1, 2]]          # scipy stores x, y, z, w
    sign = np.sign(np.sum(q * scipy_q, axis=1))[:, None]
    np.testing.assert_allclose(q, sign * scipy_q, atol=1e-14)
    np.testing.assert_allclose(orvanta.yaw_pitch_roll(q), angles, atol=1e-12)

    v = np.array([0.3, -1.2, 2.0])
    np.testing.assert_allclose(orvanta.rotate_vector(q, v), expected.apply(v), atol=1e-14)
    np.testing.assert_allclose(orvanta.gravity_body(q[0]), expected[0].inv().apply([0, 0, 1]),
                               atol=1e-15)

    reference = q[0]
    r = expected[0]
    body = Rotation.from_quat(orvanta.body_quaternion(q, reference)[:, [1, 2, 3, 0]])
    world = Rotation.from_quat(orvanta.world_quaternion(q, reference)[:, [1, 2, 3, 0]])
    assert np.allclose((body * (r.inv() * expected).inv()).magnitude(), 0, atol=1e-12)
    assert np.allclose((world * (expected * r.inv()).inv()).magnitude(), 0, atol=1e-12)


def test_arrays_are_converted_by_value_not_reinterpreted(rng):
    q = random_quaternions(rng, 10)
    expected = orvanta.yaw_pitch_roll(q)
    fortran = np.asfortranarray(q)
    strided = np.zeros((10, 8))
    strided[:, ::2] = q
    assert same_bits(orvanta.yaw_pitch_roll(fortran), expected)
    assert same_bits(orvanta.yaw_pitch_roll(strided[:, ::2]), expected)
    assert same_bits(orvanta.yaw_pitch_roll(q.tolist()), expected)
    assert same_bits(orvanta.yaw_pitch_roll(q.astype(np.float32)),
                     orvanta.yaw_pitch_roll(q.astype(np.float32).astype(np.float64)))
    assert same_bits(orvanta.yaw_pitch_roll(np.array([[1, 0, 0, 0]], dtype=np.int32)),
                     np.zeros((1, 3)))
    # Doubles at an odd address and in the other byte order are copied.
    misaligned = np.frombuffer(b"\0" + q.tobytes(), dtype=np.float64, offset=1).reshape(10, 4)
    assert not misaligned.flags.aligned
    assert orvanta._arrays.series(misaligned, "q", 4).flags.aligned
    assert same_bits(orvanta.yaw_pitch_roll(misaligned), expected)
    assert same_bits(orvanta.yaw_pitch_roll(q.astype(">f8")), expected)


def test_masked_arrays_and_counts_beyond_the_library_are_refused_unconverted():
    masked = np.ma.masked_array(np.zeros((2, 4)), mask=[[0, 0, 0, 0], [1, 0, 0, 0]])
    with pytest.raises(TypeError, match="masked array"):
        orvanta.yaw_pitch_roll(masked)
    # 2**31 rows of a broadcast view: refused before a single byte is copied.
    huge = np.broadcast_to(np.array([1.0, 0, 0, 0], dtype=np.float32), (2 ** 31, 4))
    with pytest.raises(ValueError, match="the library takes at most 2147483647"):
        orvanta.yaw_pitch_roll(huge)
    # A one-dimensional view of 2**31 values: its shape is refused, not copied.
    flat = np.broadcast_to(np.float32(1.0), (2 ** 31,))
    for call in (lambda: orvanta.yaw_pitch_roll(flat), lambda: orvanta.rotate_vector(flat, flat),
                 lambda: orvanta.CalibrationRecord.from_array(flat)):
        with pytest.raises(ValueError, match=r"got (shape )?\(2147483648,\)"):
            call()


@pytest.mark.parametrize("call, error", [
    (lambda: orvanta.yaw_pitch_roll(np.zeros((5, 3))), ValueError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros((0, 4))), ValueError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros((2, 2, 4))), ValueError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros(3)), ValueError),
    (lambda: orvanta.quaternion_from_yaw_pitch_roll(np.zeros((4, 4))), ValueError),
    (lambda: orvanta.rotate_vector(np.zeros((5, 4)), np.zeros(4)), ValueError),
    (lambda: orvanta.rotate_vector(np.zeros((5, 4)), np.zeros((4, 3))), ValueError),
    (lambda: orvanta.multiply_quaternions(np.zeros((5, 4)), np.zeros((4, 4))), ValueError),
    (lambda: orvanta.body_quaternion(np.zeros((5, 4)), np.zeros((1, 4))), ValueError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros((2, 4), dtype=complex)), TypeError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros((2, 4), dtype=bool)), TypeError),
    (lambda: orvanta.yaw_pitch_roll([["1", "0", "0", "0"]]), TypeError),
    (lambda: orvanta.yaw_pitch_roll([[1.0, None, 0.0, 0.0]]), TypeError),
    (lambda: orvanta.quaternion_from_axis_angle([0, 0, 1], "1.0"), TypeError),
    (lambda: orvanta.quaternion_from_axis_angle([0, 0, 1], [1.0]), TypeError),
    (lambda: orvanta.yaw_pitch_roll(np.zeros((4, 7))), ValueError),        # transposed
    (lambda: orvanta.gravity_body(1.0), ValueError),
])
def test_wrong_shapes_and_types_are_refused_before_the_call(monkeypatch, call, error):
    called = []
    for export in c.EXPORTS.values():
        monkeypatch.setattr(export, "_function", lambda *arguments: called.append(arguments))
    with pytest.raises(error):
        call()
    assert called == []


@pytest.mark.parametrize("function, width", [
    (orvanta.yaw_pitch_roll, 4), (orvanta.normalize_quaternion, 4), (orvanta.gravity_body, 4),
    (orvanta.quaternion_from_yaw_pitch_roll, 3),
    (lambda q: orvanta.body_quaternion(q, [1.0, 0, 0, 0]), 4)])
@pytest.mark.parametrize("shape", [(), (2, 1, 4), (1, 2, 3)])
def test_a_value_of_neither_form_names_both_forms(function, width, shape):
    with pytest.raises(ValueError, match=rf"must have shape \({width},\) or \(n, {width}\)"):
        function(np.zeros(shape))


def test_vectorised_forms_give_the_single_exports_bits(rng):
    q = random_quaternions(rng, 40) * rng.uniform(0.5, 3.0, size=(40, 1))
    q[3] = [1e-13, 0, 0, 0]                         # too short: the identity
    q[4] = [1e200, -3e199, 2e200, 0]                # squares overflow: rescaled
    q[5] = [0.0, -0.0, 0.0, 0.0]
    q[6] = [5e-324, 0, 0, 0]
    vectors = rng.normal(size=(40, 3))
    normalized = orvanta.normalize_quaternion(q)
    assert same_bits(normalized, raw_rows(c.NormalizeQuaternion, q, width=4))
    assert same_bits(orvanta.conjugate_quaternion(q), raw_rows(c.ConjugateQuaternion, q, width=4))
    assert same_bits(orvanta.gravity_body(q), raw_rows(c.GetGravityBody, q, width=3))
    per_row = np.array([raw_single(c.QuaternionRotateVector3, row, v, width=3)
                        for row, v in zip(q, vectors)])
    assert same_bits(orvanta.rotate_vector(q, vectors), per_row)
    one_turn = np.array([raw_single(c.QuaternionRotateVector3, q[0], v, width=3) for v in vectors])
    assert same_bits(orvanta.rotate_vector(q[0], vectors), one_turn)
    # NaN passes through the conjugate with its sign flipped, as in C.
    nan_row = np.array([[np.nan, -np.nan, 1.0, 2.0]])
    assert same_bits(orvanta.conjugate_quaternion(nan_row), raw_rows(c.ConjugateQuaternion, nan_row,
                                                                       width=4))


def test_products_inverses_and_scipy_order_agree_with_scipy(rng):
    p, q = random_quaternions(rng, 30), random_quaternions(rng, 30) * 2.5
    scipy_p = Rotation.from_quat(orvanta.to_scalar_last(p))
    scipy_q = Rotation.from_quat(orvanta.to_scalar_last(q))
    product = orvanta.multiply_quaternions(p, q)
    assert np.allclose((Rotation.from_quat(orvanta.to_scalar_last(product))
                        * (scipy_p * scipy_q).inv()).magnitude(), 0, atol=1e-12)
    np.testing.assert_allclose(np.linalg.norm(product, axis=1), 2.5, rtol=1e-14)  # not normalised
    assert same_bits(orvanta.multiply_quaternions(p[0], q)[4], orvanta.multiply_quaternions(p[0], q[4]))
    inverse = orvanta.inverse_quaternion(q)
    np.testing.assert_allclose(orvanta.multiply_quaternions(q, inverse),
                               np.tile([1.0, 0, 0, 0], (30, 1)), atol=1e-15)
    np.testing.assert_allclose(orvanta.inverse_quaternion([1e300, 1e300, 0, 0]),
                               [5e-301, -5e-301, 0, 0], rtol=1e-15)
    assert np.isnan(orvanta.inverse_quaternion([[0.0, 0, 0, 0], [np.inf, 0, 0, 0]])).all()
    # scipy normalises and may flip the sign; the rotation is the same.
    back = orvanta.from_scalar_last(scipy_q.as_quat())
    sign = np.sign(np.sum(back * q, axis=1))[:, None]
    np.testing.assert_allclose(sign * back, orvanta.normalize_quaternion(q), atol=1e-15)
    assert same_bits(orvanta.from_scalar_last(orvanta.to_scalar_last(q)), q)


def test_degrees_option(rng):
    angles = np.column_stack([rng.uniform(-170, 170, 20), rng.uniform(-80, 80, 20),
                              rng.uniform(-170, 170, 20)])
    q = orvanta.quaternion_from_yaw_pitch_roll(angles, degrees=True)
    assert same_bits(q, orvanta.quaternion_from_yaw_pitch_roll(np.radians(angles)))
    assert same_bits(orvanta.quaternion_from_yaw_pitch_roll(angles[0], degrees=True), q[0])
    assert same_bits(orvanta.yaw_pitch_roll(q, degrees=True), np.degrees(orvanta.yaw_pitch_roll(q)))
    np.testing.assert_allclose(orvanta.yaw_pitch_roll(q[2], degrees=True), angles[2], atol=1e-9)
    for relative in (orvanta.body_yaw_pitch_roll, orvanta.world_yaw_pitch_roll):
        assert same_bits(relative(q, q[1], degrees=True), np.degrees(relative(q, q[1])))
    assert same_bits(orvanta.quaternion_from_axis_angle([0, 0, 1], 90, degrees=True),
                     orvanta.quaternion_from_axis_angle([0, 0, 1], np.pi / 2))


@pytest.mark.parametrize("call, width", [
    (lambda bad: orvanta.yaw_pitch_roll(bad), 3),
    (lambda bad: orvanta.normalize_quaternion(bad), 4),
    (lambda bad: orvanta.gravity_body(bad), 3),
    (lambda bad: orvanta.rotate_vector(bad, [1.0, 0, 0]), 3),
    (lambda bad: orvanta.rotate_vector([1.0, 0, 0, 0], bad[:3]), 3),
    (lambda bad: orvanta.quaternion_from_yaw_pitch_roll(bad[:3]), 4),
    (lambda bad: orvanta.quaternion_from_axis_angle(bad[:3], 0.5), 4),
    (lambda bad: orvanta.body_quaternion(bad, [1.0, 0, 0, 0]), 4),
    (lambda bad: orvanta.world_yaw_pitch_roll(bad, [1.0, 0, 0, 0]), 3),
])
def test_a_missing_value_gives_nan_not_a_fallback(call, width):
    for bad in ([np.nan, 0.0, 0.0, 0.0], [0.0, np.inf, 0.0, 0.0]):
        single = call(np.array(bad))
        assert single.shape == (width,) and np.isnan(single).all()


def test_a_missing_row_of_a_series_gives_nan_in_that_row_only():
    q = np.array([[1.0, 0, 0, 0], [np.nan, 0, 0, 0], [0, 0, 0, 1.0]])
    for result in (orvanta.yaw_pitch_roll(q), orvanta.normalize_quaternion(q),
                   orvanta.gravity_body(q), orvanta.rotate_vector(q, [1.0, 0, 0]),
                   orvanta.rotate_vector(q, np.ones((3, 3))),
                   orvanta.body_yaw_pitch_roll(q, [1.0, 0, 0, 0]),
                   orvanta.world_quaternion(q, [1.0, 0, 0, 0]),
                   orvanta.quaternion_from_yaw_pitch_roll(q[:, :3])):
        assert np.isnan(result[1]).all() and np.isfinite(result[[0, 2]]).all()
    assert np.isnan(orvanta.rotate_vector(q[[0]], [np.nan, 0, 0])).all()


@pytest.mark.parametrize("reference", [[np.nan, 0, 0, 0], [0.0, 0, 0, 0], [1.0, np.inf, 0, 0]])
def test_a_bad_reference_is_refused(reference):
    with pytest.raises(ValueError, match="reference must be a"):
        orvanta.body_quaternion(np.eye(4), reference)
