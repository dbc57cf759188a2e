"""Single-sample exports called on a prepared block of doubles.

A ctypes call that converts its arguments one by one (a Python float to a C
double, a list to an array) spends several times as long converting as the
export spends computing. Here each thread lays the arguments of an export
out once, as ctypes views into one block of doubles; a call packs the input
values into the block in one step, calls the export on the views (ctypes
passes them without conversion) and copies the output out of the block. The
block belongs to one thread, so threads never share one.

The trailing inputs are the parameters (gains, thresholds, gravity), which a
loop over samples passes unchanged: they are packed only when they differ
from the ones the thread's previous call packed. Equal values are not
always equal bits: 0.0 == -0.0, so parameters holding a zero of either sign
are packed on every call unless they are the very tuple packed last (the
defaults are one module-level tuple); NaN never gets here, since the
callers check their parameters first.
"""

import ctypes
import functools
import struct
import threading
from typing import Any, Callable, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

from . import _library
from .errors import OrvantaError


class _Block:
    """One thread's argument block."""

    def __init__(self, doubles: "ctypes.Array[ctypes.c_double]", run: Callable[[], int],
                 result: npt.NDArray[np.float64]):
        self.doubles = doubles
        self.run = run                  # the export on the block's views
        self.result = result            # a view of the block's output
        self.parameters: Optional[Tuple[float, ...]] = None   # the ones packed last


class _Blocks(threading.local):
    """The block of the current thread (set in each thread anew)."""

    block: _Block


class PreparedCall:
    """An export whose arguments are doubles: pointers to groups of them and
    doubles by value, then one output group.

    `layout` gives each input argument in order: a count k > 1 is a pointer
    to k doubles, 1 a double by value; the last `parameters` doubles of the
    layout are the parameters; `width` is the output's count."""

    def __init__(self, name: str, layout: Sequence[int], width: int, parameters: int):
        self.name = name
        self._layout = tuple(layout)
        inputs = sum(self._layout)
        self._samples = inputs - parameters
        self._width = width
        self._pack_samples = struct.Struct(f"={self._samples}d").pack_into
        self._pack_parameters = struct.Struct(f"={parameters}d").pack_into
        self._function: Optional[Callable[..., int]] = None
        self._blocks = _Blocks()

    def _prepare(self) -> _Block:
        if self._function is None:
            # No argument types: ctypes passes the views as they are.
            function: Any = _library.function(self.name, (), ctypes.c_int32)
            function.argtypes = None
            self._function = function
        inputs = sum(self._layout)
        doubles = (ctypes.c_double * (inputs + self._width))()
        arguments: List[Any] = []
        offset = 0
        for count in (*self._layout, self._width):
            # A pointer as a ready-made reference, which ctypes passes as it
            # is; a double as a view, which it reads at each call.
            arguments.append(ctypes.c_double.from_buffer(doubles, 8 * offset) if count == 1
                             else ctypes.byref(doubles, 8 * offset))
            offset += count
        result = np.frombuffer(  # type: ignore[call-overload]
            doubles, dtype=np.float64, count=self._width, offset=8 * inputs)
        block = _Block(doubles, functools.partial(self._function, *arguments), result)
        self._blocks.block = block
        return block

    def call(self, samples: Tuple[float, ...],
             parameters: Tuple[float, ...]) -> npt.NDArray[np.float64]:
        """The output of the export, as a new array, for these leading input
        values and parameters (Python floats, in the order of the layout);
        OrvantaError when the export returns 0."""
        try:
            block = self._blocks.block
        except AttributeError:
            block = self._prepare()
        self._pack_samples(block.doubles, 0, *samples)
        if parameters is not block.parameters and (
                parameters != block.parameters or 0.0 in parameters):
            self._pack_parameters(block.doubles, 8 * self._samples, *parameters)
            block.parameters = parameters
        if block.run() != 1:
            raise OrvantaError(self.name)
        return np.array(block.result)          # a copy (quicker than .copy())
