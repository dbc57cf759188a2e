"""The batch's report page: the curves reduced to their charts, the names
escaped, and the page as a user sees it, rendered by headless Chromium."""

from __future__ import annotations

import os
import re
import stat
import sys
import urllib.parse
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import numpy as np
import pytest

from orvanta import batch, report
from orvanta._printable import printable

import headless_chromium as chromium
from conftest import requires
from imu_simulation import simulate, write_csv

DT = 0.01


def needs_matplotlib() -> None:
    try:
        report.require_matplotlib()
    except report.ReportUnavailable as error:
        (pytest.fail if os.environ.get("CI") else pytest.skip)(str(error))


@pytest.mark.parametrize("count, columns", [(1, 3), (8, 3), (9, 3), (1000, 7), (100_003, 50)])
def test_the_envelope_keeps_each_columns_extremes_in_time_order(rng, count, columns):
    values = rng.normal(size=count)
    values[count // 3] = 40.0                           # a spike must survive
    kept = report.envelope_indices(values, columns)
    assert kept[0] == 0 and kept[-1] == count - 1 and np.all(np.diff(kept) >= 0)
    assert kept.size <= max(count, 2 * columns + 2)
    per_column = -(-count // columns)
    for start in range(0, count, per_column):
        block = values[start:start + per_column]
        assert {block.min(), block.max()} <= set(values[kept])


def test_a_chart_curve_pairs_each_angle_with_its_own_times(rng):
    time = np.arange(50_000) * DT
    angles = np.column_stack([np.sin(time), np.cos(3 * time), rng.normal(size=time.size)])
    curve = report.chart_curve(time, angles, np.array([0.0, 0.1, -0.2]))
    assert curve.time.shape == curve.angles.shape == (3, 2 * report.PLOT_COLUMNS + 2)
    index = np.rint(curve.time / DT).astype(int)
    assert np.array_equal(curve.angles, angles[index, [[0], [1], [2]]])
    assert curve.angles[2].max() == angles[:, 2].max()


@pytest.mark.parametrize("name, shown", [
    ('say "hi".csv', "say &quot;hi&quot;.csv"),
    ("<script>alert(1)</script>&.csv", "&lt;script&gt;alert(1)&lt;/script&gt;&amp;.csv"),
    (os.fsdecode(b"caf\xe9-\xff.csv"), "caf\\xe9-\\xff.csv"),     # not UTF-8
    ("caf\u00e9.csv", "caf\u00e9.csv"),
    ("tab\tline\nend\x7f.csv", "tab\\x09line\\x0aend\\x7f.csv"),
    ("back\\slash\u0085.csv", "back\\\\slash\\u0085.csv"),     # as summary.csv shows it
    ("\ud800.csv", "\\ud800.csv"),                                  # no file name holds it
])
def test_names_are_shown_escaped(name, shown):
    assert report.text(name) == shown


def test_the_shortest_recordings_are_drawn_too():
    needs_matplotlib()
    curves = [report.chart_curve(np.array([0.0]), np.array([[0.1, 0.0, 0.0]]), np.zeros(3)),
              report.chart_curve(np.array([0.0, DT]), np.array([[3.1, 0, 0], [-3.1, 0, 0]]),
                                 np.zeros(3))]
    rows = [summary_row("one.csv", start="not still"), summary_row("two.csv")]
    page = report.render_report({}, rows, curves)
    assert page.count('<svg class="chart"') == 2
    check_references(page)


def summary_row(name: str, status: str = "ok", start: str = "still") -> Dict[str, str]:
    row = dict.fromkeys(batch.SUMMARY_COLUMNS, "")
    row.update(recording=name, status=status, method="mahony")
    if status == "ok":
        row.update(samples="100000", sample_period_s="0.01", duration_s="1000.0", start=start,
                   final_yaw_rad="0.5", final_pitch_rad="-0.1", final_roll_rad="0.2",
                   mean_acc_norm_mps2="9.81",
                   attitude_file=os.path.splitext(name)[0] + "-attitude.csv")
    return row


def noisy_curve(rng: np.random.Generator, count: int) -> report.Curve:
    """The worst case for the page's size: a long recording, noisy on every
    angle, yaw wrapping, so that every pixel column has distinct extremes."""
    time = np.arange(count) * DT
    angles = np.column_stack([np.cumsum(rng.normal(scale=0.02, size=count)),
                              0.5 * np.sin(time / 30) + rng.normal(scale=0.01, size=count),
                              rng.normal(scale=0.05, size=count)])
    angles[:, 0] = (angles[:, 0] + np.pi) % (2 * np.pi) - np.pi
    return report.chart_curve(time, angles, angles[0])


def look_at(page: Path) -> Tuple[chromium.Element, np.ndarray]:
    """The page's DOM as Chromium built it, and its screenshot (RGB, 0-1),
    which must not be blank."""
    from matplotlib.image import imread

    dom = chromium.parse(chromium.dump_dom(page))
    picture = imread(str(chromium.screenshot(page, page.with_suffix(".png"))))[:, :, :3]
    white = np.all(picture > 0.97, axis=2)
    assert picture.shape[:2] == (chromium.WINDOW[1], chromium.WINDOW[0])
    assert 0.02 < 1 - white.mean() < 0.9, "the screenshot is blank or a single colour"
    return dom, picture


def shows_colour(picture: np.ndarray, colour: str) -> bool:
    rgb = np.array([int(colour[i:i + 2], 16) for i in (1, 3, 5)]) / 255
    return bool(np.any(np.all(np.abs(picture - rgb) < 0.06, axis=2)))


def check_page(dom: chromium.Element, names: List[str], failed: List[str]) -> None:
    """One summary row and one chart per recording, failed ones first and
    marked, a drawing for each processed one, and nothing loaded from
    anywhere."""
    rows = dom.find("tr", "recording")
    figures = dom.find("figure", "recording")
    order = [name for name in names if name in failed] + [n for n in names if n not in failed]
    shown = [printable(name) for name in order]
    assert [row.find("td", "name")[0].all_text() for row in rows] == shown
    assert [figure.find("a", "name")[0].all_text() for figure in figures] == shown
    for element in rows + figures:
        name = element.find("a", "name")[0].all_text()
        assert ("failed" in element.classes) == (name in map(printable, failed))
    for figure in figures:
        charts = [e for e in figure.descendants() if "chart" in e.classes]
        assert len(charts) == 1
        assert charts[0].tag == ("div" if "failed" in figure.classes else "svg")
        if charts[0].tag == "svg":   # a line of each angle
            strokes = [p.attributes.get("style", "") for p in charts[0].find("path")
                       if p.attributes.get("d", "").count("L") >= 2]
            for colour in report.ANGLE_COLOURS:
                assert any(f"stroke: {colour}" in style for style in strokes), colour
    assert not any(e.tag in ("script", "link", "img", "iframe", "object", "embed")
                   for e in dom.descendants())
    for element in dom.descendants():
        for attribute in ("src", "href", "xlink:href", "action"):
            assert ":" not in element.attributes.get(attribute, ""), element.attributes


def check_references(page: str) -> None:
    """The charts' ids are unique in the page and each reference resolves
    inside it; no style fetches anything."""
    assert not re.search(r"url\((?!#)|@import|@font-face", page)
    ids = re.findall(r'\sid="([^"]*)"', page)
    assert len(ids) == len(set(ids))
    assert set(re.findall(r'(?:url\(#|href="#)([^")]*)', page)) <= set(ids)


@pytest.fixture
def run_folder(tmp_path):
    folder = tmp_path / "recordings"
    folder.mkdir()
    for name, phases, seed in (("turn", [(1.0, (0, 0, 0)), (3.0, (0, 0, 2.5))], 1),
                               ("tilt", [(1.0, (0, 0, 0)), (2.0, (0.4, 0.1, 0))], 2)):
        acc, gyro, _ = simulate(phases, DT, noise=0.02, seed=seed)
        write_csv(folder / f"{name}.csv", acc, gyro, dt=DT)
    (folder / "broken.csv").write_text("ax,ay,az,gx,gy,gz\n0,0,9.8,0,0,0\n0,0,9.8,0,zero,0\n")
    return folder


@requires("UpdateQuaternionSeriesByMahony", "IsStableAccWindow", "GetInitialQuaternionFromAcc",
          "GetMeanNorm")
def test_a_run_with_a_failed_file_as_a_browser_shows_it(run_folder, tmp_path):
    needs_matplotlib()
    pytest.importorskip("distributed")
    output = tmp_path / "attitude"
    output.mkdir()
    (output / report.REPORT_NAME).write_text("an earlier run's report\n")
    assert batch.main([str(run_folder), str(output), "--workers", "1", "--report"]) == 1
    page = output / report.REPORT_NAME
    assert sorted(os.listdir(output)) == [".orvanta-batch.lock", "report.html", "summary.csv",
                                          "tilt-attitude.csv", "turn-attitude.csv"]
    check_references(page.read_text(encoding="utf-8"))
    dom, picture = look_at(page)
    check_page(dom, ["broken.csv", "tilt.csv", "turn.csv"], failed=["broken.csv"])
    status = dom.find("tr", "failed")[0].find("td", "status")[0].all_text()
    assert "line 3: column 5: 'zero' is not a number" in status
    options = {item.find("dt")[0].all_text(): item.find("dd")[0].all_text()
               for item in dom.find("dl", "options")[0].find("div")}
    assert options["--method"] == "mahony" and options["--kp"] == "2.0"
    assert "--report" not in options and "--inputs" not in options
    for colour in report.ANGLE_COLOURS + ("#fde8e8",):   # the curves, the failed row
        assert shows_colour(picture, colour), colour
    # Each caption holds its own recording's final angles, in degrees.
    summary = {row["recording"]: row for row in batch_summary(output)}
    for figure in dom.find("figure", "ok"):
        name = figure.find("a", "name")[0].all_text()
        caption = figure.find("figcaption")[0].all_text().replace("\u2212", "-")
        final_yaw = float(re.search(r"final: yaw (\S+)\u00b0", caption).group(1))
        assert final_yaw == pytest.approx(np.degrees(float(summary[name]["final_yaw_rad"])),
                                          abs=0.05)
    assert summary["turn.csv"]["final_yaw_rad"] != summary["tilt.csv"]["final_yaw_rad"]


def batch_summary(output: Path) -> List[Dict[str, str]]:
    import csv

    with open(output / "summary.csv", newline="") as stream:
        return list(csv.DictReader(stream))


def test_two_hundred_recordings_stay_small_and_complete(tmp_path, rng):
    needs_matplotlib()
    names = [f"recording-{index:03d}.csv" for index in range(200)]
    failed = names[7::50]
    rows = [summary_row(name, "error: line 2: column 1: 'x' is not a number" if name in failed
                        else "ok", "not still" if index % 9 == 0 else "still")
            for index, name in enumerate(names)]
    curves: List[Optional[report.Curve]] = [
        None if name in failed else noisy_curve(rng, 100_000) for name in names]
    page = tmp_path / "report.html"
    text = report.render_report({"--method": "mahony"}, rows, curves)
    page.write_text(text, encoding="utf-8")
    # A few MB per hundred recordings, whatever their lengths: 2.8 measured.
    assert len(text.encode("utf-8")) < 2 * 3.2e6
    check_references(text)
    dom, picture = look_at(page)
    check_page(dom, names, failed)
    assert len(dom.find("tr", "unsettled")) == sum(index % 9 == 0 and names[index] not in failed
                                                  for index in range(200))
    assert shows_colour(picture, "#fde8e8")


@requires("UpdateQuaternionSeriesByMahony", "IsStableAccWindow", "GetInitialQuaternionFromAcc",
          "GetMeanNorm")
def test_names_that_need_escaping_reach_the_page_as_the_summary_shows_them(tmp_path):
    """A run on a folder whose name, and whose recordings' names, hold
    quotes, markup, bytes that are not UTF-8 and control characters: the
    page shows each as summary.csv does, as text, and links to the attitude
    file that was written."""
    needs_matplotlib()
    pytest.importorskip("distributed")
    folder = tmp_path / os.fsdecode(b"archiv-\xe9 <b>")
    folder.mkdir()
    names = ['say "hi".csv', "<img src=x onerror=alert(1)>.csv", os.fsdecode(b"caf\xe9-\xff.csv"),
             "a&b <i>.csv", "tab\tand\\.csv"]
    acc, gyro, _ = simulate([(1.0, (0, 0, 0)), (1.0, (0, 0, 1.0))], DT, noise=0.02, seed=3)
    for name in names:
        write_csv(folder / name, acc, gyro, dt=DT)
    (folder / names[1]).write_bytes(b"ax,ay,az,gx,gy,gz\n0,0,9.8\xb0,0,0,0\n")
    output = tmp_path / "out"
    assert batch.main([str(folder), str(output), "--workers", "1", "--report"]) == 1
    summary = {row["recording"]: row for row in batch_summary(output)}
    assert sorted(summary) == sorted(map(printable, names))
    page = output / report.REPORT_NAME
    check_references(page.read_text(encoding="utf-8"))
    dom, _ = look_at(page)
    check_page(dom, sorted(names), failed=[names[1]])
    shown_status = dom.find("tr", "failed")[0].find("td", "status")[0].all_text()
    assert shown_status == summary[printable(names[1])]["status"]
    assert shown_status.endswith("line 2: column 3: '9.8\\xb0' is not a number")
    options = {item.find("dt")[0].all_text(): item.find("dd")[0].all_text()
               for item in dom.find("dl", "options")[0].find("div")}
    assert options["input folder"] == printable(str(folder))
    links = {a.all_text(): a.attributes["href"] for a in dom.find("a", "file")}
    assert sorted(links) == sorted(row["attitude_file"] for row in summary.values()
                                   if row["status"] == "ok")
    assert links["caf\\xe9-\\xff-attitude.csv"] == "caf%E9-%FF-attitude.csv"
    assert links['say "hi"-attitude.csv'] == "say%20%22hi%22-attitude.csv"
    for href in links.values():   # each link reaches the file written beside the page
        assert (output / os.fsdecode(urllib.parse.unquote_to_bytes(href))).is_file()


def test_without_matplotlib_a_report_is_refused_before_any_work(tmp_path, monkeypatch, capsys):
    for module in [name for name in sys.modules if name.split(".")[0] == "matplotlib"]:
        monkeypatch.delitem(sys.modules, module)
    monkeypatch.setitem(sys.modules, "matplotlib", None)   # import raises ImportError
    (tmp_path / "in").mkdir()
    with pytest.raises(SystemExit) as refused:
        batch.main([str(tmp_path / "in"), str(tmp_path / "out"), "--report"])
    assert refused.value.code == 2 and "orvanta[report]" in capsys.readouterr().err
    assert not (tmp_path / "out").exists()


@requires("UpdateQuaternionSeriesByMahony", "IsStableAccWindow", "GetInitialQuaternionFromAcc",
          "GetMeanNorm")
def test_the_report_keeps_the_mode_link_and_protection_of_the_earlier_one(tmp_path, capsys):
    """The report and the summary are removed when a run starts and written
    at its end, yet come back with the earlier files' modes; a report that
    is a link has its target replaced; a read-only one stops the run before
    any work unless --overwrite is given."""
    needs_matplotlib()
    pytest.importorskip("distributed")
    folder, output, elsewhere = tmp_path / "in", tmp_path / "out", tmp_path / "elsewhere"
    for made in (folder, output, elsewhere):
        made.mkdir()
    acc, gyro, _ = simulate([(1.0, (0, 0, 0)), (1.0, (0, 0, 1.0))], DT, seed=5)
    write_csv(folder / "a.csv", acc, gyro, dt=DT)
    (output / "summary.csv").write_text("earlier\n")
    os.chmod(output / "summary.csv", 0o600)
    target = elsewhere / "page.html"
    target.write_text("earlier\n")
    os.chmod(target, 0o640)
    os.symlink(target, output / report.REPORT_NAME)
    arguments = [str(folder), str(output), "--workers", "1", "--report"]
    assert batch.main(arguments) == 0
    assert os.path.islink(output / report.REPORT_NAME)
    assert target.read_text(encoding="utf-8").startswith("<!DOCTYPE html>")
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640
    assert stat.S_IMODE(os.stat(output / "summary.csv").st_mode) == 0o600
    os.chmod(target, 0o444)
    os.unlink(output / "a-attitude.csv")
    before = target.read_bytes()
    capsys.readouterr()
    assert batch.main(arguments) == 1
    assert (f"{output / report.REPORT_NAME} is read-only; not replaced (give --overwrite to "
            "replace it)") in capsys.readouterr().err
    assert target.read_bytes() == before and (output / "summary.csv").exists()
    assert not (output / "a-attitude.csv").exists()
    assert batch.main(arguments + ["--overwrite"]) == 0
    assert target.read_bytes() != before and stat.S_IMODE(os.stat(target).st_mode) == 0o444


def test_a_report_that_is_an_input_is_not_written_over(tmp_path):
    pytest.importorskip("distributed")
    needs_matplotlib()
    folder, output = tmp_path / "in", tmp_path / "out"
    folder.mkdir()
    output.mkdir()
    (output / report.REPORT_NAME).write_text("0,0,9.8,0,0,0\n")
    os.link(output / report.REPORT_NAME, folder / "kept.csv")
    with pytest.raises(batch.Refusal, match="report.html is an input recording of this run"):
        batch.run(str(folder), str(output), {"report": True})
    assert (folder / "kept.csv").read_text() == "0,0,9.8,0,0,0\n"
