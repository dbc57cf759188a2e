"""One version and one licence everywhere.

The CMake project version in the root CMakeLists.txt is the version of the
library; the Python package (its metadata and ``orvanta.__version__``), the
installed pkg-config file and CMake package, and the VBA module all carry
it. The licence is the root LICENSE, named (MIT) and shipped by each of them.
"""

import importlib.metadata
import os
import re
import shutil
import subprocess

import pytest

import orvanta

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def only_match(pattern, text, where):
    matches = re.findall(pattern, text, re.MULTILINE)
    assert len(matches) == 1, f"{where}: {len(matches)} matches of {pattern!r}"
    return matches[0]


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600,
                          **options).stdout.strip()


@pytest.fixture(scope="module")
def installed_tree(tmp_path_factory):
    """The library of this repository, built and installed into a fresh prefix."""
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.skip("cmake is not installed")
    work = tmp_path_factory.mktemp("install")
    build, prefix = work / "build", work / "prefix"
    run(cmake, "-S", ROOT, "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
        "-DORVANTA_BUILD_TESTS=OFF", "-DORVANTA_BUILD_EXAMPLES=OFF", "-DCMAKE_INSTALL_LIBDIR=lib")
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["--parallel", "4"]
    run(cmake, "--build", str(build), "--target", "Orvanta", *jobs)
    run(cmake, "--install", str(build), "--prefix", str(prefix))
    return prefix


@pytest.fixture(scope="module")
def distribution():
    """The installed distribution that `import orvanta` came from."""
    try:
        found = importlib.metadata.distribution("orvanta")
    except importlib.metadata.PackageNotFoundError:
        found = None
    if found is None or os.path.realpath(found.locate_file("orvanta/__init__.py")) \
            != os.path.realpath(orvanta.__file__):
        pytest.skip("orvanta is imported from a source tree, not from an installed distribution")
    return found


def cmake_package(prefix, *variables):
    """find_package(Orvanta) in an outside project; the values of `variables`."""
    project = prefix.parent / "consumer"
    project.mkdir(exist_ok=True)
    (project / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.25)\nproject(consumer LANGUAGES NONE)\n"
        "find_package(Orvanta REQUIRED CONFIG)\n"
        + "".join(f'message(NOTICE "{name}=${{{name}}}")\n' for name in variables))
    completed = subprocess.run(
        ["cmake", "-S", str(project), "-B", str(project / "build"), f"-DCMAKE_PREFIX_PATH={prefix}"],
        check=True, capture_output=True, text=True, timeout=120)
    return dict(re.findall(r"^(Orvanta_\w+)=(.*)$", completed.stderr, re.MULTILINE))


def pkg_config(prefix, *arguments):
    tool = shutil.which("pkg-config") or shutil.which("pkgconf")
    if tool is None:
        pytest.skip("pkg-config is not installed")
    environment = dict(os.environ, PKG_CONFIG_PATH=str(prefix / "lib" / "pkgconfig"))
    return run(tool, *arguments, "orvanta", env=environment)


def test_every_part_carries_the_cmake_project_version(installed_tree, distribution):
    cmake_lists = read(os.path.join(ROOT, "CMakeLists.txt"))
    found = {
        "CMakeLists.txt": only_match(r"^\s*project\(\s*Orvanta\s+VERSION\s+(\S+)", cmake_lists,
                                     "CMakeLists.txt"),
        "orvanta.__version__": orvanta.__version__,
        "Python metadata": distribution.version,
        "pkg-config": pkg_config(installed_tree, "--modversion"),
        "CMake package": cmake_package(installed_tree, "Orvanta_VERSION")["Orvanta_VERSION"],
        "VBA module": only_match(r'^Public Const OrvantaVersion As String = "([^"]*)"\r?$',
                                 read(os.path.join(ROOT, "bindings", "vba", "Orvanta.bas")),
                                 "Orvanta.bas"),
    }
    assert len(set(found.values())) == 1, found


def test_every_part_names_and_ships_the_licence(installed_tree, distribution):
    licence = read(os.path.join(ROOT, "LICENSE"))
    assert licence.startswith("MIT License")
    package = cmake_package(installed_tree, "Orvanta_LICENSE", "Orvanta_LICENSE_FILE")
    assert package["Orvanta_LICENSE"] == "MIT"
    assert read(package["Orvanta_LICENSE_FILE"]) == licence
    assert pkg_config(installed_tree, "--variable=license") == "MIT"
    assert read(os.path.join(pkg_config(installed_tree, "--variable=docdir"), "LICENSE")) == licence

    assert distribution.metadata["License"] == "MIT"
    shipped = [file for file in distribution.files or () if file.name == "LICENSE"]
    assert [file.read_text(encoding="utf-8") for file in shipped] == [licence]


def test_the_metadata_describes_the_package(distribution):
    metadata = distribution.metadata
    assert metadata["Summary"].startswith("IMU orientation, attitude filtering")
    assert metadata["Description-Content-Type"] == "text/markdown"
    assert metadata.get_payload().strip() == read(os.path.join(ROOT, "README.md")).strip()
    shipped = {str(file) for file in distribution.files or ()}
    assert "orvanta/py.typed" in shipped
