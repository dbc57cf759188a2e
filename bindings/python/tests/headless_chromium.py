"""A page as a user sees it: rendered by headless Chromium, with a fresh
profile and its background network traffic off, into a screenshot and the
DOM it built.

The browser is ORVANTA_CHROMIUM when set, else chromium (or
chromium-browser) on the PATH; `browser()` skips the test without one, and
fails it on a CI machine (CI set), which must have it.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
from html.parser import HTMLParser
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

import pytest

ENVIRONMENT_VARIABLE = "ORVANTA_CHROMIUM"
WINDOW = (1300, 1600)


def browser() -> str:
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return named
    found = shutil.which("chromium") or shutil.which("chromium-browser")
    if found is None:
        reason = (f"no chromium on the PATH and {ENVIRONMENT_VARIABLE} not set "
                  "(Debian: apt-get install chromium)")
        if os.environ.get("CI"):
            pytest.fail(reason)
        pytest.skip(reason)
    return found


def _run(page: Path, *arguments: str) -> "subprocess.CompletedProcess[bytes]":
    with tempfile.TemporaryDirectory(prefix="orvanta-chromium-") as profile:
        command = [browser(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={profile}",
                   f"--window-size={WINDOW[0]},{WINDOW[1]}", "--hide-scrollbars"]
        if os.geteuid() == 0:  # Chromium's sandbox refuses to run as root
            command.append("--no-sandbox")
        result = subprocess.run(command + list(arguments) + [page.resolve().as_uri()],
                                capture_output=True, timeout=120, cwd=profile)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result


def screenshot(page: Path, picture: Path) -> Path:
    """A PNG of the page's first WINDOW pixels."""
    _run(page, f"--screenshot={picture}")
    assert picture.stat().st_size > 0
    return picture


def dump_dom(page: Path) -> str:
    """The page's DOM once loaded, serialised as HTML."""
    return _run(page, "--dump-dom").stdout.decode("utf-8")


class Element:
    """One element of a parsed DOM, with its children."""

    def __init__(self, tag: str, attributes: Dict[str, str], parent: Optional[Element]) -> None:
        self.tag, self.attributes, self.parent = tag, attributes, parent
        self.children: List[Element] = []
        self.text = self.tail = ""  # before the first child; after the element

    @property
    def classes(self) -> List[str]:
        return self.attributes.get("class", "").split()

    def descendants(self) -> List[Element]:
        found: List[Element] = []
        for child in self.children:
            found.append(child)
            found.extend(child.descendants())
        return found

    def find(self, tag: str, css_class: Optional[str] = None) -> List[Element]:
        return [element for element in self.descendants() if element.tag == tag
                and (css_class is None or css_class in element.classes)]

    def all_text(self) -> str:
        return self.text + "".join(child.all_text() + child.tail for child in self.children)


_VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
         "track", "wbr"}


class _TreeBuilder(HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", {}, None)
        self.current = self.root

    def handle_starttag(self, tag: str, attrs: Sequence[Tuple[str, Optional[str]]]) -> None:
        element = Element(tag, {name: value or "" for name, value in attrs}, self.current)
        self.current.children.append(element)
        if tag not in _VOID:
            self.current = element

    def handle_startendtag(self, tag: str, attrs: Sequence[Tuple[str, Optional[str]]]) -> None:
        element = Element(tag, {name: value or "" for name, value in attrs}, self.current)
        self.current.children.append(element)

    def handle_endtag(self, tag: str) -> None:
        element: Optional[Element] = self.current
        while element is not None and element.tag != tag:
            element = element.parent
        if element is not None and element.parent is not None:
            self.current = element.parent

    def handle_data(self, data: str) -> None:
        if self.current.children:
            self.current.children[-1].tail += data
        else:
            self.current.text += data


def parse(document: str) -> Element:
    builder = _TreeBuilder()
    builder.feed(document)
    builder.close()
    return builder.root
