"""The ending shared by the Python benchmarks: a verdict line under the
table, the text printed and, when asked, written to a file (through a
temporary name, so that a report is never half written), and the exit
status of a run that missed a target (3)."""
import os
from typing import List, Optional


def finish(lines: List[str], missed: int, report: Optional[str]) -> int:
    lines.append("")
    lines.append("Every target met." if missed == 0 else f"{missed} target(s) missed.")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if report:
        with open(report + ".tmp", "w") as f:
            f.write(text)
        os.replace(report + ".tmp", report)
    return 3 if missed else 0
