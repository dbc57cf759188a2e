"""Builds the orvanta Python package together with the library it calls.

The package is Python over ctypes (bindings/python/orvanta); building it also
builds the shared library from this repository's sources with CMake (a Release
build with the project's own flags, without tests, examples, benchmarks or
fuzzers), installs it stripped into a staging folder and copies it into the
package, beside _library.py, where the loader finds it when ORVANTA_LIBRARY is
not set. The wheel therefore fits one platform (any Python 3: the package
has no extension module).

CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs (default: one per
processor); CMAKE names the cmake program (default: cmake on the PATH);
CMake's own variables (CMAKE_GENERATOR, CC, CXX) apply as usual.
CFLAGS, CXXFLAGS and LDFLAGS do not: the library's results depend on its
floating-point flags, which are the project's.

The version is the CMake project version of CMakeLists.txt; the built
package's orvanta/_version.py holds it as a literal.
"""

import os
import runpy
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70: the wheel package's command
    from wheel.bdist_wheel import bdist_wheel

ROOT = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "orvanta"
VERSION_MODULE = os.path.join(ROOT, "bindings", "python", PACKAGE, "_version.py")
VERSION = runpy.run_path(VERSION_MODULE)["cmake_project_version"](os.path.join(ROOT, "CMakeLists.txt"))

# Where the install puts the library (relative to the staging prefix, with
# CMAKE_INSTALL_LIBDIR=lib), and its name in the package: the first name the
# loader tries.
if sys.platform == "win32":
    STAGED_LIBRARY, PACKAGED_LIBRARY = os.path.join("bin", "Orvanta.dll"), "Orvanta.dll"
elif sys.platform == "darwin":
    STAGED_LIBRARY, PACKAGED_LIBRARY = os.path.join("lib", "libOrvanta.1.dylib"), "libOrvanta.1.dylib"
else:
    STAGED_LIBRARY, PACKAGED_LIBRARY = os.path.join("lib", "libOrvanta.so.1"), "libOrvanta.so.1"


def run(command):
    print(" ".join(command), flush=True)
    try:
        subprocess.run(command, check=True)
    except FileNotFoundError:
        sys.exit(f"building the Orvanta library needs {command[0]}, which was not found"
                 " (Debian: apt-get install cmake build-essential libeigen3-dev)")
    except subprocess.CalledProcessError as error:
        sys.exit(f"building the Orvanta library failed: {' '.join(command)} exited with {error.returncode}")


def build_library(build_dir, stage_dir):
    """Configures, builds and installs the library; returns the staged file."""
    cmake = os.environ.get("CMAKE", "cmake")
    run([cmake, "-S", ROOT, "-B", build_dir,
         "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_FLAGS=", "-DCMAKE_CXX_FLAGS=", "-DCMAKE_SHARED_LINKER_FLAGS=",
         "-DORVANTA_BUILD_TESTS=OFF", "-DORVANTA_BUILD_EXAMPLES=OFF",
         "-DORVANTA_BUILD_BENCHMARKS=OFF", "-DORVANTA_BUILD_FUZZERS=OFF",
         "-DCMAKE_INSTALL_LIBDIR=lib"])
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["--parallel", str(os.cpu_count() or 1)]
    run([cmake, "--build", build_dir, "--config", "Release", "--target", "Orvanta", *jobs])
    shutil.rmtree(stage_dir, ignore_errors=True)
    run([cmake, "--install", build_dir, "--config", "Release", "--prefix", stage_dir, "--strip"])
    staged = os.path.join(stage_dir, STAGED_LIBRARY)
    if not os.path.isfile(staged):
        sys.exit(f"building the Orvanta library: the install did not produce {staged}")
    return staged


class BuildWithLibrary(build_py):
    """Copies the package, then adds the library and the literal version."""

    def run(self):
        # A fresh copy: a module since removed from the sources must not
        # survive in the wheel from an earlier build in the same folder.
        package_dir = os.path.join(self.build_lib, PACKAGE)
        shutil.rmtree(package_dir, ignore_errors=True)
        super().run()
        temp = os.path.join(self.get_finalized_command("build").build_temp, "orvanta-library")
        staged = build_library(os.path.join(temp, "build"), os.path.join(temp, "stage"))
        target = os.path.join(package_dir, PACKAGED_LIBRARY)
        self.copy_file(staged, target, preserve_times=False)  # follows the symbolic link
        self._write(os.path.join(package_dir, "_version.py"),
                    '"""The package\'s version: the library\'s CMake project version."""\n\n'
                    f'__version__ = "{VERSION}"\n')

    def get_outputs(self, include_bytecode=1):
        return super().get_outputs(include_bytecode) + [
            os.path.join(self.build_lib, PACKAGE, PACKAGED_LIBRARY)]

    @staticmethod
    def _write(path, text):
        # A new file, never a write through a link the copy may have made.
        if os.path.exists(path):
            os.remove(path)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


class DistributionWithLibrary(Distribution):
    """Platform specific, as an extension module would make it: installed
    into the platform's library folder, its wheel tagged for the platform."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Tagged for the platform of the library it carries, for any Python 3:
    the library does not depend on the interpreter's version or ABI."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(version=VERSION, distclass=DistributionWithLibrary,
      cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel})
