"""The batch command's progress on standard error, as recordings finish: a
bar when standard error is a terminal (tqdm, when installed), one line per
recording otherwise. A recording that failed is named as it fails."""

import sys
from typing import Any, Dict, Optional, TextIO


class Progress:
    def __init__(self, total: int, stream: Optional[TextIO] = None) -> None:
        # sys.stderr is None when the command started with it closed.
        self._stream: Optional[TextIO] = stream if stream is not None else sys.stderr
        self._total = total
        self._done = 0
        self._bar: Any = None
        if self._stream is not None and self._stream.isatty():
            try:
                from tqdm import tqdm  # type: ignore[import]
            except ImportError:
                pass
            else:
                self._bar = tqdm(total=total, file=self._stream, unit="file", leave=True)

    def finished(self, row: Dict[str, str]) -> None:
        """One recording done; `row` is its summary row."""
        self._done += 1
        failed = row["status"] != "ok"
        if self._bar is not None:
            if failed:
                self._bar.write(f"{row['recording']}: {row['status']}", file=self._stream)
            self._bar.update(1)
            return
        if self._stream is None:
            return
        try:
            self._stream.write(f"[{self._done}/{self._total}] {row['recording']}: {row['status']}\n")
            self._stream.flush()
        except (OSError, ValueError):
            pass  # progress is a courtesy; the summary holds every result

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
            self._bar = None
