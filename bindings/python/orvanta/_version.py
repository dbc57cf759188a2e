"""The package's version: the library's, the CMake project version in the
repository's CMakeLists.txt. Building the package replaces this file by one
holding the version as a literal; in a source checkout it is read from
CMakeLists.txt.
"""

import os
import re

_PROJECT_VERSION = re.compile(
    r"^\s*project\s*\(\s*Orvanta\s+VERSION\s+([0-9]+(?:\.[0-9]+){0,3})[\s)]",
    re.IGNORECASE | re.MULTILINE)


def cmake_project_version(cmake_lists: str) -> str:
    """The VERSION of `project(Orvanta ...)` in the file `cmake_lists`."""
    with open(cmake_lists, encoding="utf-8") as file:
        match = _PROJECT_VERSION.search(file.read())
    if match is None:
        raise RuntimeError(f"{cmake_lists} has no project(Orvanta VERSION x.y.z ...)")
    return match.group(1)


try:
    __version__ = cmake_project_version(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "CMakeLists.txt"))
except OSError:  # a copy of the source package outside the repository
    __version__ = "0+unknown"
