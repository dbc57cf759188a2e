"""Where the package finds the library, in fresh interpreters."""

import ctypes.util
import os
import shutil
import subprocess
import sys

import orvanta

PACKAGE_DIR = os.path.dirname(orvanta.__file__)

_PROBE = """
import orvanta
try:
    print(orvanta.library_path())
except orvanta.LibraryNotFoundError as error:
    print("ERROR", error)
"""


def probe(environment_changes, python_path):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("ORVANTA_LIBRARY", "LD_LIBRARY_PATH")}
    environment.update(environment_changes)
    environment["PYTHONPATH"] = python_path
    result = subprocess.run([sys.executable, "-c", _PROBE], env=environment, cwd=python_path,
                            check=True,
                            capture_output=True, text=True, timeout=60)
    return result.stdout.strip()


def copy_package(tmp_path):
    shutil.copytree(PACKAGE_DIR, tmp_path / "orvanta",
                    ignore=shutil.ignore_patterns("__pycache__", "libOrvanta*", "Orvanta.dll"))
    return tmp_path / "orvanta"


def test_the_environment_variable_wins_and_a_wrong_path_is_reported(tmp_path):
    package = copy_package(tmp_path)
    shutil.copy(orvanta.library_path(), package / "libOrvanta.so")
    missing = tmp_path / "nowhere" / "libOrvanta.so"
    output = probe({"ORVANTA_LIBRARY": str(missing)}, str(tmp_path))
    assert output.startswith("ERROR ORVANTA_LIBRARY=")
    assert str(missing) in output


def test_a_library_beside_the_package_is_found(tmp_path):
    package = copy_package(tmp_path)
    shutil.copy(orvanta.library_path(), package / "libOrvanta.so")
    assert probe({}, str(tmp_path)) == str(package / "libOrvanta.so")


def test_without_a_library_the_import_works_and_the_call_explains(tmp_path):
    copy_package(tmp_path)
    output = probe({}, str(tmp_path))
    if ctypes.util.find_library("Orvanta") is None:
        assert output.startswith("ERROR the Orvanta library was not found")
        assert "ORVANTA_LIBRARY" in output
