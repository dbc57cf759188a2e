"""The batch's report: one self-contained HTML page for a whole run.

``report.html`` holds the run's options, the summary table (failed
recordings first, with their messages) and, per recording, a small chart of
yaw, pitch and roll against time drawn by matplotlib as inline SVG, with the
start attitude and the final angles. The page loads nothing: no script, no
font, no image from anywhere, and a Content-Security-Policy says so to the
browser. Names and messages appear as summary.csv has them (bytes that are
not UTF-8 and control characters as the escapes of ``orvanta._printable``),
HTML-escaped; the link to an attitude file is its name as the system has
it, percent-encoded.

matplotlib is an optional dependency (the extra ``orvanta[report]``); only
``render_report`` needs it. ``chart_curve`` runs where the attitude was
computed (a Dask worker) and reduces a recording of any length to what its
chart can show, so that neither the results sent back nor the page grow with
the recordings' lengths: per pixel column of the chart, each angle keeps its
smallest and largest value, in time order, which draws the picture of every
sample to within a pixel.
"""

from __future__ import annotations

import html
import importlib
import io
import math
import os
import re
import urllib.parse
from typing import TYPE_CHECKING, Any, Callable, Iterator, List, Mapping, NamedTuple
from typing import Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

from ._printable import printable

if TYPE_CHECKING:
    from matplotlib.axes import Axes  # type: ignore[import]  # no type information before matplotlib 3.8
    from matplotlib.figure import Figure  # type: ignore[import]  # no type information before matplotlib 3.8
    from matplotlib.lines import Line2D  # type: ignore[import]  # no type information before matplotlib 3.8

EXTRA = "orvanta[report]"
REPORT_NAME = "report.html"

FloatArray = npt.NDArray[np.float64]

# Chart geometry in CSS pixels: the SVG is drawn at 96 pixels per inch, the
# size a browser shows it at, so PLOT_COLUMNS is the plot's width on screen.
CHART_WIDTH = 400
CHART_HEIGHT = 150
PLOT_LEFT, PLOT_RIGHT, PLOT_BOTTOM, PLOT_TOP = 44, 8, 22, 6
PLOT_COLUMNS = CHART_WIDTH - PLOT_LEFT - PLOT_RIGHT

ANGLE_NAMES = ("yaw", "pitch", "roll")
ANGLE_COLOURS = ("#1f77b4", "#ff7f0e", "#2ca02c")
# The smallest span of a chart's angle axis, degrees: a recording that holds
# still shows its noise as noise, not as a swing across the whole chart.
MIN_SPAN_DEG = 10.0


class ReportUnavailable(RuntimeError):
    """The report cannot be drawn: matplotlib is missing."""


def require_matplotlib() -> None:
    """Raises ReportUnavailable, naming the extra, when matplotlib cannot be
    imported; called before a run starts, so that a run asked for a report
    does no work it cannot finish."""
    try:
        importlib.import_module("matplotlib.figure")
    except ImportError as error:
        raise ReportUnavailable(
            f"the report needs matplotlib, which cannot be imported ({error}); install the "
            f"package with its extra {EXTRA} (Debian: apt-get install python3-matplotlib)"
        ) from None


class Curve(NamedTuple):
    """What one recording's chart shows: per angle (yaw, pitch, roll) the
    kept samples' times (s) and values (rad), each (3, m), and the start
    attitude's angles (3,), rad."""

    time: FloatArray
    angles: FloatArray
    start: FloatArray


def envelope_indices(values: FloatArray, columns: int) -> npt.NDArray[np.intp]:
    """Indices of the samples that draw `values` on `columns` pixel columns:
    the first and last sample and, per column, the smallest and largest
    value in time order. Short series keep every sample."""
    count = values.shape[0]
    if count <= 2 * columns + 2:
        return np.arange(count)
    per_column = -(-count // columns)
    used = -(-count // per_column)
    # The last column is padded with the last value, which it already holds.
    padded = np.concatenate([values, np.full(used * per_column - count, values[-1])])
    blocks = padded.reshape(used, per_column)
    base = np.arange(used) * per_column
    low = base + np.argmin(blocks, axis=1)
    high = base + np.argmax(blocks, axis=1)
    pairs = np.column_stack([np.minimum(low, high), np.maximum(low, high)]).ravel()
    return np.concatenate([[0], np.minimum(pairs, count - 1), [count - 1]])


def chart_curve(time: FloatArray, angles: FloatArray, start: FloatArray,
                columns: int = PLOT_COLUMNS) -> Curve:
    """The Curve of a recording with `time` (n,) s, yaw, pitch, roll `angles`
    (n, 3) rad after each sample and the start attitude's angles (3,)."""
    kept = [envelope_indices(angles[:, axis], columns) for axis in range(3)]
    return Curve(time=np.array([time[index] for index in kept], dtype=np.float64),
                 angles=np.array([angles[index, axis] for axis, index in enumerate(kept)],
                                 dtype=np.float64),
                 start=np.array(start, dtype=np.float64))


def broken_at_wraps(time: FloatArray, degrees: FloatArray) -> Tuple[FloatArray, FloatArray]:
    """The series with a gap (NaN) wherever the angle jumps by more than half
    a turn, so that a yaw passing +-180 deg is not drawn as a line across the
    chart."""
    jumps = np.flatnonzero(np.abs(np.diff(degrees)) > 180.0) + 1
    return np.insert(time, jumps, np.nan), np.insert(degrees, jumps, np.nan)


def angle_limits(curve: Curve) -> Tuple[float, float]:
    """The angle axis of a chart, degrees: the data and the start, at least
    MIN_SPAN_DEG wide, within a little more than half a turn either way."""
    values = np.degrees(np.concatenate([curve.angles.ravel(), curve.start]))
    low, high = float(np.min(values)), float(np.max(values))
    middle, half = (low + high) / 2, max(high - low, MIN_SPAN_DEG) / 2 * 1.08
    return max(middle - half, -190.0), min(middle + half, 190.0)


class ChartRenderer:
    """One matplotlib figure, reused for every chart of a page: only the
    lines' data and the limits change from one recording to the next."""

    def __init__(self) -> None:
        import matplotlib.figure  # type: ignore[import]  # no type information before matplotlib 3.8

        self.figure: Figure = matplotlib.figure.Figure(
            figsize=(CHART_WIDTH / 96, CHART_HEIGHT / 96), dpi=96)
        self.axes: Axes = self.figure.add_axes((
            PLOT_LEFT / CHART_WIDTH, PLOT_BOTTOM / CHART_HEIGHT,
            PLOT_COLUMNS / CHART_WIDTH, (CHART_HEIGHT - PLOT_BOTTOM - PLOT_TOP) / CHART_HEIGHT))
        self.axes.tick_params(labelsize=8, length=3, pad=2)
        self.axes.grid(True, color="#e4e4e4", linewidth=0.6)
        self.axes.set_axisbelow(True)
        self.lines: List[Line2D] = []
        self.starts: List[Line2D] = []
        for colour in ANGLE_COLOURS:
            (line,) = self.axes.plot([], [], color=colour, linewidth=1.0)
            (start,) = self.axes.plot([], [], color=colour, marker="o", markersize=4,
                                      linestyle="none", clip_on=False)
            self.lines.append(line)
            self.starts.append(start)

    def svg(self, curve: Curve, prefix: str) -> str:
        """The chart of `curve` as an <svg> element for inline use, its ids
        starting with `prefix` so that the charts of one page do not share
        any."""
        degrees = np.degrees(curve.angles)
        first = float(np.min(curve.time[:, 0]))
        last = float(np.max(curve.time[:, -1]))
        for axis in range(3):
            self.lines[axis].set_data(*broken_at_wraps(curve.time[axis], degrees[axis]))
            self.starts[axis].set_data([first], [math.degrees(float(curve.start[axis]))])
        self.axes.set_xlim(first, last if last > first else first + 1.0)
        self.axes.set_ylim(*angle_limits(curve))
        import matplotlib

        stream = io.StringIO()
        with matplotlib.rc_context({"svg.fonttype": "none", "svg.hashsalt": "orvanta",
                                    "font.family": "sans-serif"}):
            self.figure.savefig(stream, format="svg", metadata={"Date": None, "Creator": None,
                                                                "Format": None, "Type": None})
        return inline_svg(stream.getvalue(), prefix)


_SVG_START = re.compile(r"<svg\b")
_METADATA = re.compile(r"\s*<metadata>.*?</metadata>", re.S)
# matplotlib's one style rule, which the page's style holds once for all charts.
_STYLE = re.compile(r"<defs>\s*<style[^>]*>[^<]*</style>\s*</defs>")
_BETWEEN_TAGS = re.compile(r">\s+<")
_NO_ROTATION = re.compile(r'\stransform="rotate\(-?0 [^)"]*\)"')
_FONT_FAMILIES = re.compile(r"(font: [0-9.]+px) [^;\"]+")
_ID_DEFINITION = re.compile(r'\sid="([^"]*)"')
_ID_REFERENCE = re.compile(r'(url\(#|href="#)([^")]*)')
_PATH_DATA = re.compile(r'\sd="([^"]*)"')
_NUMBER = re.compile(r"-?[0-9]+(?:\.[0-9]+)?")
_COMMAND = re.compile(r" ?([A-Za-z]) ?")


def _tenth(match: re.Match[str]) -> str:
    number = f"{float(match.group(0)):.1f}".rstrip("0").rstrip(".")
    return "0" if number == "-0" else number


def compact_path(data: str) -> str:
    """Path data with its numbers to a tenth of a unit (the chart's units
    are points, finer than its pixels) and no blanks beside the commands."""
    return _COMMAND.sub(r"\1", _NUMBER.sub(_tenth, " ".join(data.split())))


def inline_svg(document: str, prefix: str) -> str:
    """matplotlib's SVG document as an element of an HTML page, made small
    (the curves' numbers are most of the page): without the XML prologue,
    metadata and blanks between tags, paths compacted, text in the page's
    sans-serif font, ids that nothing refers to dropped and the others
    prefixed with `prefix`."""
    start = _SVG_START.search(document)
    if start is None:
        raise ValueError("matplotlib wrote no <svg> element")
    element = _METADATA.sub("", document[start.start():]).strip()
    element = _STYLE.sub("", _BETWEEN_TAGS.sub("><", element))
    element = _NO_ROTATION.sub("", element)
    element = _FONT_FAMILIES.sub(r"\1 sans-serif", element)
    element = _PATH_DATA.sub(lambda m: f' d="{compact_path(m.group(1))}"', element)
    referenced = {match.group(2) for match in _ID_REFERENCE.finditer(element)}

    def definition(match: re.Match[str]) -> str:
        name = match.group(1)
        return f' id="{prefix}{name}"' if name in referenced else ""
    element = _ID_DEFINITION.sub(definition, element)
    return _ID_REFERENCE.sub(lambda m: f"{m.group(1)}{prefix}{m.group(2)}", element)


def text(value: object) -> str:
    """A value that is not yet printable text (an option, a folder name from
    the system) as HTML text: shown by the rule of ``orvanta._printable``,
    then escaped."""
    return html_text(printable(str(value)))


def html_text(shown: str) -> str:
    """Printable text (a value of a summary row) as HTML text, escaped."""
    return html.escape(shown, quote=True)


def _href(name: str) -> str:
    """A relative link to the file `name` beside the page: `name` as the
    system has it (bytes that are not UTF-8 as surrogate escapes),
    percent-encoded."""
    try:
        raw = os.fsencode(name)
    except UnicodeEncodeError:  # a surrogate that no file name holds
        raw = name.encode("utf-8", "backslashreplace")
    return html.escape(urllib.parse.quote(raw, safe=""), quote=True)


def _number(value: str, scale: float = 1.0, digits: int = 2) -> str:
    try:
        number = float(value) * scale
    except ValueError:
        return html_text(value)
    return (f"{number:.{digits}f}".replace("-", "\u2212") if math.isfinite(number)
            else html_text(value))


def _degrees(value: str) -> str:
    return _number(value, 180 / math.pi, 1)


def _start_text(curve: Optional[Curve]) -> str:
    if curve is None:
        return ""
    pitch, roll = (math.degrees(float(curve.start[axis])) for axis in (1, 2))
    return f"pitch {pitch:.1f}\u00b0, roll {roll:.1f}\u00b0".replace("-", "\u2212")


def failed(row: Mapping[str, str]) -> bool:
    return row.get("status") != "ok"


def unsettled(row: Mapping[str, str]) -> bool:
    """Processed, but its start was not still: the start attitude is the
    identity, not gravity's."""
    return not failed(row) and row.get("start") != "still"


def page_order(rows: Sequence[Mapping[str, str]]) -> List[int]:
    """Indices of the rows in the page's order: failed first, then the
    others, each in the run's (name) order."""
    return sorted(range(len(rows)), key=lambda index: not failed(rows[index]))


def _row_class(row: Mapping[str, str]) -> str:
    return "recording failed" if failed(row) else (
        "recording unsettled" if unsettled(row) else "recording ok")


STYLE = """
body { font-family: sans-serif; font-size: 14px; margin: 16px 24px; color: #222; }
h1 { font-size: 20px; margin: 0 0 4px; } h2 { font-size: 16px; margin: 20px 0 6px; }
table { border-collapse: collapse; } td, th { padding: 2px 8px; text-align: left; }
table.summary td, table.summary th { border-bottom: 1px solid #ddd; }
table.summary td.number { text-align: right; font-variant-numeric: tabular-nums; }
table.summary td.number, table.summary td.start,
table.summary td.name { white-space: nowrap; }
tr.failed td, figure.failed figcaption { background: #fde8e8; }
tr.failed td.status { color: #b00020; font-weight: bold; }
table.summary td.status { min-width: 16em; }
tr.unsettled td.start { color: #8a5a00; background: #fff4d6; }
dl.options { display: flex; flex-wrap: wrap; gap: 2px 18px; margin: 0; }
dl.options dt { display: inline; font-weight: bold; } dl.options dd { display: inline; margin: 0 0 0 6px; }
.verdict { font-size: 15px; } .verdict .failed { color: #b00020; font-weight: bold; }
.charts { display: flex; flex-wrap: wrap; gap: 10px; }
figure { margin: 0; border: 1px solid #ccc; width: 400px; }
figure.failed { border-color: #b00020; } figure.unsettled { border-color: #d9a400; }
figcaption { font-size: 12px; padding: 3px 6px; overflow-wrap: anywhere; }
figcaption .name { font-weight: bold; } figcaption .file { float: right; color: #555; }
div.chart { height: 150px; display: flex; align-items: center; padding: 0 12px;
  color: #b00020; font-size: 12px; overflow-wrap: anywhere; }
svg.chart { display: block; }
svg.chart * { stroke-linejoin: round; stroke-linecap: butt; }
.swatch { display: inline-block; width: 18px; height: 3px; vertical-align: middle; }
"""

_CSP = "default-src 'none'; style-src 'unsafe-inline'; img-src data:"


def _option_text(value: object) -> str:
    if value is None:
        return "not given"
    if isinstance(value, float):
        return text(repr(value))
    return text(value)


def _verdict(rows: Sequence[Mapping[str, str]]) -> str:
    if not rows:
        return ('<span class="failed">No recordings: the input folder holds no *.csv file '
                "(hidden files skipped).</span>")
    failures = sum(failed(row) for row in rows)
    settled = sum(unsettled(row) for row in rows)
    parts = [f"{len(rows)} recording{'s' if len(rows) != 1 else ''}",
             f"{len(rows) - failures} processed"]
    if failures:
        parts.append(f'<span class="failed">{failures} failed</span>')
    if settled:
        parts.append(f"{settled} without a still start")
    return ", ".join(parts) + "."


def _options_list(options: Mapping[str, object]) -> Iterator[str]:
    yield '<dl class="options">'
    for name, value in options.items():
        yield f"<div><dt>{text(name)}</dt><dd>{_option_text(value)}</dd></div>"
    yield "</dl>"


SUMMARY_HEADINGS = ("recording", "status", "samples", "duration [s]", "sample period [s]",
                    "start", "final yaw [\u00b0]", "final pitch [\u00b0]", "final roll [\u00b0]",
                    "mean |acc| [m/s\u00b2]")


def _summary_row(index: int, row: Mapping[str, str], curve: Optional[Curve]) -> str:
    start = html_text(row.get("start", ""))
    cells = [
        f'<td class="name"><a class="name" href="#chart-{index}">'
        f'{html_text(row.get("recording", ""))}</a></td>',
        f'<td class="status">{html_text(row.get("status", ""))}</td>',
        f'<td class="number">{html_text(row.get("samples", ""))}</td>',
        f'<td class="number">{_number(row.get("duration_s", ""), digits=2)}</td>',
        f'<td class="number">{_number(row.get("sample_period_s", ""), digits=6)}</td>',
        f'<td class="start">{start}</td>',
        *(f'<td class="number">{_degrees(row.get(key, ""))}</td>'
          for key in ("final_yaw_rad", "final_pitch_rad", "final_roll_rad")),
        f'<td class="number">{_number(row.get("mean_acc_norm_mps2", ""), digits=3)}</td>',
    ]
    return f'<tr class="{_row_class(row)}" id="row-{index}">{"".join(cells)}</tr>'


def _figure(index: int, row: Mapping[str, str], curve: Optional[Curve], attitude_file: str,
            draw: Callable[[Curve, str], str]) -> str:
    name = f'<a class="name" href="#row-{index}">{html_text(row.get("recording", ""))}</a>'
    if failed(row) or curve is None:
        reason = row.get("status", "") if failed(row) else "no attitude to draw"
        return (f'<figure class="{_row_class(row)}" id="chart-{index}"><figcaption>{name}'
                f'</figcaption><div class="chart">{html_text(reason)}</div></figure>')
    finals = ", ".join(f"{label} {_degrees(row.get(f'final_{label}_rad', ''))}\u00b0"
                       for label in ANGLE_NAMES)
    shown_file = row.get("attitude_file", "")
    link = (f' <a class="file" href="{_href(attitude_file)}">{html_text(shown_file)}</a>'
            if shown_file and attitude_file else "")
    caption = (f"{name}{link}<br>start: {html_text(row.get('start', ''))}, {_start_text(curve)}"
               f"<br>final: {finals}")
    chart = draw(curve, f"c{index}-").replace("<svg ", '<svg class="chart" ', 1)
    return (f'<figure class="{_row_class(row)}" id="chart-{index}">'
            f"<figcaption>{caption}</figcaption>{chart}</figure>")


def render_report(options: Mapping[str, object], rows: Sequence[Mapping[str, str]],
                  curves: Sequence[Optional[Curve]], attitude_files: Optional[Sequence[str]] = None,
                  title: str = "Orvanta batch report") -> str:
    """The page, as text. `rows` are the summary rows in the run's order,
    their texts printable (``orvanta._printable``), shown as they are;
    `curves` the Curve of each (None where there is nothing to draw);
    `attitude_files` the name of each row's attitude file beside the page as
    the system has it, which its chart's caption links to (no links when
    None); `options` the run's settings, shown by the printable rule. Needs
    matplotlib."""
    files = [""] * len(rows) if attitude_files is None else list(attitude_files)
    if not len(curves) == len(files) == len(rows):
        raise ValueError(f"{len(rows)} summary rows but {len(curves)} curves and {len(files)} "
                         "attitude files")
    renderer = ChartRenderer()
    order = page_order(rows)
    legend = " ".join(f'<span class="swatch" style="background:{colour}"></span> {name}'
                      for name, colour in zip(ANGLE_NAMES, ANGLE_COLOURS))
    parts: List[str] = [
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        f'<meta http-equiv="Content-Security-Policy" content="{_CSP}">',
        f"<title>{text(title)}</title><style>{STYLE}</style></head><body>",
        f"<h1>{text(title)}</h1>", f'<p class="verdict">{_verdict(rows)}</p>',
        "<h2>Options</h2>", *_options_list(options),
        "<h2>Summary</h2>",
        '<table class="summary"><thead><tr>'
        + "".join(f"<th>{text(heading)}</th>" for heading in SUMMARY_HEADINGS)
        + "</tr></thead><tbody>",
        *(_summary_row(index, rows[index], curves[index]) for index in order),
        "</tbody></table>",
        "<h2>Yaw, pitch and roll against time</h2>",
        f'<p class="legend">{legend}; degrees against seconds; a dot: the start attitude.</p>',
        '<div class="charts">',
        *(_figure(index, rows[index], curves[index], files[index], renderer.svg)
          for index in order),
        "</div></body></html>", "",
    ]
    return "\n".join(parts)


def describe_options(options: Mapping[str, Any], input_dir: str) -> Mapping[str, object]:
    """The run's settings as the page lists them: the input folder, then each
    option under its command-line name."""
    shown: dict[str, object] = {"input folder": input_dir}
    for name, value in options.items():
        shown["--" + name.replace("_", "-")] = value
    return shown
