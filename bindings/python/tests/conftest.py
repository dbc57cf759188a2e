"""Shared fixtures of the binding's tests.

The tests call the library found by the package's own search (in the test
stage, the one inside the installed package). A family whose exports the loaded
library lacks is skipped with the missing names; test_exports.py fails in
that case, so a partial library never passes unnoticed.
"""

import os

import numpy as np
import pytest

import orvanta

DATA_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "shared", "data")
HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "include", "orvanta.h")


def requires(*names):
    """Skips the test when the loaded library lacks one of `names`."""
    missing = [name for name in names if not orvanta.EXPORTS[name].available]
    return pytest.mark.skipif(bool(missing), reason="library lacks " + ", ".join(missing))


def data_file(name):
    path = os.path.join(DATA_DIR, name)
    if not os.path.exists(path):
        pytest.skip(f"recording {name} not found in {os.path.abspath(DATA_DIR)}")
    return path


def same_bits(actual, expected):
    """Exact equality, NaN payload and signed zero included."""
    actual, expected = np.asarray(actual), np.asarray(expected)
    return actual.shape == expected.shape and actual.tobytes() == expected.tobytes()


@pytest.fixture
def rng():
    return np.random.default_rng(20240611)


def random_quaternions(rng, count):
    q = rng.normal(size=(count, 4))
    return q / np.linalg.norm(q, axis=1, keepdims=True)
