"""What the package shows of itself: its public names, its help and the
README's example."""

import inspect
import os
import pydoc
import re
import subprocess
import sys

import orvanta
from orvanta import exports

from conftest import data_file

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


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


def test_the_worked_example_of_the_readme_prints_what_the_readme_says():
    data_file("motion-slow-rotation-groundtruth.csv")
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    example = readme[readme.index("**A worked example**"):]
    code = re.search(r"```python\n(.*?)```", example, re.S).group(1)
    printed = re.search(r"It prints:\n\n```text\n(.*?)```", example, re.S).group(1)
    result = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True,
                            text=True, timeout=300,
                            env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert result.returncode == 0, result.stderr
    assert result.stdout == printed
