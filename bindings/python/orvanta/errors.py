"""Exceptions raised by the Python binding."""

from typing import Optional


class OrvantaError(RuntimeError):
    """An export returned 0 (failure); its outputs were left untouched.

    ``function`` is the name of the export that failed.
    """

    def __init__(self, function: str, reason: Optional[str] = None):
        self.function = function
        message = f"{function} returned 0 (failure)"
        if reason:
            message += f": {reason}"
        super().__init__(message)


class LibraryNotFoundError(OSError):
    """The shared library could not be found or loaded."""


class MissingExportError(LibraryNotFoundError):
    """The loaded library does not export the function that was called.

    Raised on call, not at import: a library built from an older tree lacks
    the newer exports, and everything else keeps working.
    """

    def __init__(self, function: str, path: str):
        self.function = function
        super().__init__(
            f"{function} is not exported by the library loaded from {path}; "
            "rebuild the library from a tree that provides it")
