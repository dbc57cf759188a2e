"""The batch command's hold on its output folder: an exclusive lock (flock)
on the file ``.orvanta-batch.lock`` in it, taken for the whole run, so that
two runs never write one folder's files and summary at once. The system
releases the lock when the process ends in any way; the file keeps, while it
is held, who holds it."""

import datetime
import fcntl
import os
import socket
import stat
from contextlib import contextmanager
from typing import Callable, Iterator

from ._output_files import OutputError
from ._printable import printable

LOCK_NAME = ".orvanta-batch.lock"


class FolderInUse(Exception):
    """Another run holds the output folder; the message names it."""


def _holder(descriptor: int) -> str:
    try:
        text = os.pread(descriptor, 4096, 0).decode("utf-8", errors="replace").strip()
    except OSError:
        text = ""
    return printable(text) if text else "another run"


def _describe_self() -> str:
    started = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
    return f"orvanta-batch, process {os.getpid()} on {socket.gethostname()}, since {started}"


def _check_own(descriptor: int, path: str) -> None:
    """Refuses a lock file that is not a regular file of its own: one with a
    second name (a hard link to a recording, say) would have that file's
    contents replaced by the holder's description."""
    status = os.fstat(descriptor)
    if not stat.S_ISREG(status.st_mode) or status.st_nlink > 1:
        raise OutputError(f"{printable(path)} is not a lock file of its own (another name links "
                          "to it, or it is no regular file); not written, remove it or choose "
                          "another output folder")


@contextmanager
def folder_lock(folder: str, wait: bool = False,
                waiting: Callable[[str], None] = lambda holder: None) -> Iterator[None]:
    """Holds the lock of `folder` for the body of the with statement. Raises
    FolderInUse when another run holds it, unless `wait`: then calls
    waiting(holder) once and waits for it."""
    path = os.path.join(folder, LOCK_NAME)
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    except OSError as error:
        raise OutputError(f"cannot lock the output folder {printable(folder)}: "
                          f"{printable(path)}: {error.strerror}", error.errno) from None
    try:
        _check_own(descriptor, path)
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            holder = _holder(descriptor)
            if not wait:
                raise FolderInUse(f"the output folder {printable(folder)} is in use by {holder}; "
                                  "wait for it to end, or give --wait") from None
            waiting(holder)
            fcntl.flock(descriptor, fcntl.LOCK_EX)
        os.ftruncate(descriptor, 0)
        os.pwrite(descriptor, (_describe_self() + "\n").encode(), 0)
        try:
            yield
        finally:
            os.ftruncate(descriptor, 0)
    finally:
        os.close(descriptor)
