"""Finding and loading the shared library.

The library is looked for, in this order:

1. the file named by the ``ORVANTA_LIBRARY`` environment variable (a full
   path; when the variable is set, nothing else is tried, so a wrong path
   is reported instead of silently loading some other copy);
2. ``libOrvanta.so.1`` or ``libOrvanta.so`` (``Orvanta.dll`` on Windows)
   beside this package, that is inside the installed ``orvanta`` folder,
   where building the package puts the library it compiles;
3. the system's library search path (``LD_LIBRARY_PATH``, the ld.so cache,
   ``PATH`` on Windows), as ``libOrvanta.so.1`` or ``libOrvanta.so``.

Loading happens on the first call of an export, not at import, so that the
package imports (and reports its version, documentation and errors) even on a
machine where the library is not yet built.
"""

import ctypes
import os
import sys
import threading
from typing import Any, Callable, List, Optional, Sequence, Tuple, Union

from .errors import LibraryNotFoundError, MissingExportError

ENVIRONMENT_VARIABLE = "ORVANTA_LIBRARY"

_LOADER: Any
if sys.platform == "win32":
    FILE_NAMES: Tuple[str, ...] = ("Orvanta.dll",)
    # The DLL exports use the platform's standard calling convention; on
    # 64-bit Windows that is the one calling convention there is.
    _LOADER = getattr(ctypes, "WinDLL", ctypes.CDLL)
elif sys.platform == "darwin":
    FILE_NAMES = ("libOrvanta.1.dylib", "libOrvanta.dylib")
    _LOADER = ctypes.CDLL
else:
    FILE_NAMES = ("libOrvanta.so.1", "libOrvanta.so")
    _LOADER = ctypes.CDLL

_PACKAGE_DIRECTORY = os.path.dirname(os.path.abspath(__file__))

_lock = threading.Lock()
_loaded: Optional[Tuple[ctypes.CDLL, str]] = None  # (library, where it came from)


def _open(path: str) -> Union[ctypes.CDLL, OSError]:
    try:
        library: ctypes.CDLL = _LOADER(path)
        return library
    except OSError as error:
        return error


def _load() -> Tuple[ctypes.CDLL, str]:
    """Returns (library, origin), or raises LibraryNotFoundError."""
    configured = os.environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        result = _open(configured)
        if isinstance(result, OSError):
            raise LibraryNotFoundError(
                f"{ENVIRONMENT_VARIABLE}={configured!r} could not be loaded: {result}")
        return result, configured

    tried: List[str] = []
    for name in FILE_NAMES:
        beside = os.path.join(_PACKAGE_DIRECTORY, name)
        if os.path.exists(beside):
            result = _open(beside)
            if not isinstance(result, OSError):
                return result, beside
            tried.append(f"{beside}: {result}")
        else:
            tried.append(f"{beside}: no such file")
    for name in FILE_NAMES:
        result = _open(name)
        if not isinstance(result, OSError):
            return result, getattr(result, "_name", name)
        tried.append(f"{name} on the system library path: not found")
    raise LibraryNotFoundError(
        "the Orvanta library was not found. Install the package with"
        " `pip install .` in the repository's root, which builds the library"
        " into it, or set " + ENVIRONMENT_VARIABLE + " to the path of a built"
        " library (for example build/native/src/libOrvanta.so). Tried:\n  "
        + "\n  ".join(tried))


def _loaded_library() -> Tuple[ctypes.CDLL, str]:
    global _loaded
    if _loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = _load()
    return _loaded


def library() -> ctypes.CDLL:
    """The loaded ctypes library, loading it on the first call."""
    return _loaded_library()[0]


def library_path() -> str:
    """Where the library was loaded from (loads it if necessary)."""
    return _loaded_library()[1]


def function(name: str, argtypes: Sequence[Any], restype: Any) -> Callable[..., int]:
    """The export `name` as a ctypes function of its own with these argument
    types; MissingExportError when the loaded library lacks it."""
    try:
        found: Any = library()[name]      # a new function object on each lookup
    except AttributeError:
        raise MissingExportError(name, library_path()) from None
    found.argtypes = list(argtypes)
    found.restype = restype
    bound: Callable[..., int] = found
    return bound


class Bound:
    """An export with plain ctypes argument types, for the single-sample
    calls of the numpy layer, whose own arguments are already checked and
    converted: ``bound.call(...)`` binds on its first use and is from then on
    the ctypes function itself (no checks, no indirection)."""

    def __init__(self, name: str, argtypes: Sequence[Any]):
        self.name = name
        self._argtypes = argtypes

    def call(self, *arguments: Any) -> int:
        function_ = function(self.name, self._argtypes, ctypes.c_int32)
        self.call = function_  # type: ignore[assignment]
        return function_(*arguments)
