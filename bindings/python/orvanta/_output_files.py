"""Writing the batch command's files so that no failure loses data.

A file is written under a temporary name in the folder of its final name,
held under an exclusive lock (flock) while it is written, then flushed,
synced, given the mode of the file it replaces (never a wider one) and
renamed over the final name. What is already there is respected: a
symbolic link has its target replaced, not the link; a link to nothing, and
anything that is not a regular file, is refused; a read-only file is
refused unless overwriting is asked for. A temporary file whose writer is
gone (its lock is free) is stale and removed by the next run.
"""

import fcntl
import os
import re
import stat
import tempfile
from typing import Callable, Optional, TextIO

from ._printable import printable

_TEMPORARY_SUFFIX = ".orvanta-batch.tmp"
# ".<name>.<8 characters of mkstemp><suffix>"
_TEMPORARY_NAME = re.compile(r"\A\..+\.[a-z0-9_]{8}" + re.escape(_TEMPORARY_SUFFIX) + r"\Z",
                             re.DOTALL)


class OutputError(OSError):
    """A file that could not be written, or may not be; the message names the
    file (printable) and the reason, without an "[Errno N]" prefix."""

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.code = code

    def __str__(self) -> str:
        return self.message


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _read_only(status: os.stat_result, path: str) -> bool:
    """Whether the file's mode denies this process writing it; for root,
    whether it has no write permission at all."""
    if os.geteuid() == 0:
        return not status.st_mode & 0o222
    return not os.access(path, os.W_OK, effective_ids=os.access in os.supports_effective_ids)


def output_target(path: str, overwrite: bool = False) -> str:
    """The file that writing `path` replaces: `path`, or the target of the
    symbolic link `path`. Raises OutputError for a link to nothing, for
    anything but a regular file, and for a read-only file unless
    `overwrite`."""
    target = os.path.realpath(path) if os.path.islink(path) else path
    try:
        status = os.stat(target)
    except FileNotFoundError:
        if target != path:
            raise OutputError(f"{printable(path)} is a symbolic link to {printable(target)}, "
                              "which does not exist; not written") from None
        return target
    except OSError as error:
        raise OutputError(f"cannot write {printable(path)}: {error.strerror}", error.errno) from None
    if not stat.S_ISREG(status.st_mode):
        raise OutputError(f"{printable(path)} exists and is not a regular file; not written over")
    if not overwrite and _read_only(status, target):
        raise OutputError(f"{printable(path)} is read-only; not replaced (give --overwrite to "
                          "replace it)")
    return target


def file_mode(path: str) -> Optional[int]:
    """The permission bits of the file `path` names (links followed), or
    None when there is none."""
    try:
        return stat.S_IMODE(os.stat(path).st_mode) & 0o777
    except OSError:
        return None


def _mode_for(target: str, earlier: Optional[int]) -> int:
    """The mode of the file being replaced; else `earlier`, that of the file
    the caller removed before; else that of a new file."""
    mode = file_mode(target)
    if mode is None:
        mode = earlier
    return mode if mode is not None else 0o666 & ~_umask()


def _sync_folder(folder: str) -> None:
    try:
        descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)


def write_atomically(path: str, write: Callable[[TextIO], None], overwrite: bool = False,
                     earlier_mode: Optional[int] = None,
                     abandoned: Callable[[], bool] = lambda: False) -> None:
    """Calls write(stream) on a locked temporary file beside the file that
    `path` names (see output_target), then flushes, syncs and renames it over
    that file, with its mode, or `earlier_mode` when there is none (that of
    a file the caller removed in the meantime); unless abandoned() says,
    just before the rename, that the file is no longer wanted. On any
    failure, and when abandoned, the temporary file is removed and the file
    is left as it was; OutputError names `path`."""
    target = output_target(path, overwrite)
    folder, name = os.path.split(target)
    try:
        descriptor, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=_TEMPORARY_SUFFIX,
                                                 dir=folder or ".")
    except OSError as error:
        raise OutputError(f"cannot write {printable(path)}: creating a temporary file in its "
                          f"folder failed: {error.strerror}", error.errno) from None
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        with os.fdopen(descriptor, "w", newline="", encoding="utf-8") as stream:
            write(stream)
            stream.flush()
            os.fsync(stream.fileno())
            os.fchmod(stream.fileno(), _mode_for(target, earlier_mode))
            if abandoned():
                raise OutputError(f"{printable(path)} not written: its run was given up")
            os.replace(temporary, target)
        _sync_folder(folder or ".")
    except BaseException as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(error, OSError) and not isinstance(error, OutputError):
            raise OutputError(f"cannot write {printable(path)}: {error.strerror or error}",
                              error.errno) from None
        raise


def folds_case(folder: str) -> bool:
    """Whether `folder` holds names that differ only in case as one file (a
    FAT or NTFS disk, a case-folding ext4 folder): found by making a
    temporary file there and looking for it under its name in capitals.
    False when no file can be made (then nothing is written there)."""
    try:
        descriptor, probe = tempfile.mkstemp(prefix=".case.", suffix=_TEMPORARY_SUFFIX,
                                             dir=folder)
    except OSError:
        return False
    os.close(descriptor)
    try:
        head, name = os.path.split(probe)
        capitals = os.path.join(head, name.upper())
        return capitals != probe and os.path.lexists(capitals) and os.path.samefile(probe, capitals)
    except OSError:
        return False
    finally:
        try:
            os.unlink(probe)
        except OSError:
            pass


def remove_stale_temporaries(folder: str) -> None:
    """Removes the temporary files of write_atomically in `folder` whose
    writer is gone: those whose lock can be taken."""
    try:
        entries = [entry for entry in os.scandir(folder) if _TEMPORARY_NAME.match(entry.name)]
    except OSError:
        return
    for entry in entries:
        try:
            descriptor = os.open(entry.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            if stat.S_ISREG(os.fstat(descriptor).st_mode):
                fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
                os.unlink(entry.path)
        except OSError:
            pass  # still being written, or gone already
        finally:
            os.close(descriptor)
