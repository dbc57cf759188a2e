"""What the package shows of itself: its public names and its help."""

import inspect
import pydoc

import orvanta
from orvanta import exports


def test_all_names_the_numpy_layer_and_the_exports():
    public = set(orvanta.__all__)
    assert len(public) == len(orvanta.__all__)
    assert all(hasattr(orvanta, name) for name in public)
    functions = {name for name, value in vars(orvanta).items()
                 if inspect.isfunction(value) and not name.startswith("_")}
    assert functions <= public, functions - public
    assert set(exports.EXPORTS) <= public


def test_help_shows_the_numpy_layer_with_its_documentation():
    text = pydoc.render_doc(orvanta, renderer=pydoc.plaintext)
    for name in ("mahony(gyro", "yaw_pitch_roll(quaternions", "rotate_vector(quaternions",
                 "class CalibrationRecord", "apply_calibration(samples"):
        assert name in text, name
    for function in (orvanta.mahony, orvanta.yaw_pitch_roll, orvanta.apply_calibration,
                     orvanta.body_quaternion):
        assert "Parameters\n    ----------" in function.__doc__, function.__name__
        assert "Returns\n    -------" in function.__doc__, function.__name__
