"""Runs the VBA module in a headless LibreOffice Calc, its library calls
served by the real libOrvanta.so.

What differs from Excel, and how the module is adapted here (only its
platform blocks and its calls into the DLL change; every other line runs as
written):
- LibreOffice cannot call a Declare'd function on Linux ("Not implemented").
  The 47 Declares are replaced by Basic functions of the same names that hand
  their arguments, in order, to orvanta_bridge.call, which calls the export
  in libOrvanta.so with the types of the Declare. A call site passes an array
  as its first element, arr(0); Basic cannot reach the rest of an array from
  an element, so those arguments are passed as the whole array instead.
- #If Win64 and #If VBA7 are False: the module takes its 32-bit branch and
  looks for x86/Orvanta.dll (the harness puts the .so there under that name).
  The path separator is "/" instead of "\".
- No Range.Value2: the bridge reads Range.Value, which gives 0 for an error
  cell, and puts the cells' error values back (Excel's Value2 gives them).
  Range.Value gives no Date for a cell formatted as a date or time: the
  bridge finds those cells from their number formats (Excel's Value gives
  them as Dates).
- No LSet between user types (the NaN of blank cells comes from Python), no
  GetSetting/SaveSetting (the setting is kept by the bridge), no version
  resource on Linux (the bridge reads the version from a file beside the
  library, <file>.version), no GetDriveTypeW or QueryDosDeviceW (the tests
  set each drive letter's answers through the bridge), no LoadLibraryExW error codes (the bridge reports
  126 for a missing file and 193 for a file that does not load), no
  FormatMessageW (the bridge's text is "system message <code>"), no
  GetFileAttributesW (the bridge asks os.path), no Timer (the bridge's clock,
  which the tests can move on), no MsgBox (the bridge keeps the messages), no
  Range.CountLarge (Count stands in), no Worksheet.Parent (the workbook
  holding the module stands in).
- Application.Caller is Empty in LibreOffice: the tests name the cell being
  calculated through the bridge (set_caller) before they evaluate its
  formula, and the module's own code builds its key from that Range.
- LibreOffice fails on a member of a Variant argument that holds a number
  (error 91) even on a path not taken, and on a missing Optional argument
  handed to a parameter that is not Optional (error 449); Excel accepts both.
  The module avoids both forms, so it runs unchanged in either.
- An argument left empty, F(a, , c), arrives as 0 rather than missing.
- A cell has no logical type: TRUE is the number 1 with a format, so the
  refusal of a logical cell inside a block (#VALUE! in Excel) is not shown.
- An error value returned by a function shows as the text "Error 2015"
  rather than #VALUE!; array results do not spill: the tests enter array
  formulas over the expected block.
"""
import json
import os
import re
import shutil
import subprocess
import time

import uno
from com.sun.star.beans import PropertyValue

PLATFORM_DECLARATIONS = ("' ==== Platform declarations (begin)", "' ==== Platform declarations (end)")
PLATFORM_PROCEDURES = ("' ==== Platform procedures (begin)", "' ==== Platform procedures (end)")

DECLARE = re.compile(
    r'^Private Declare PtrSafe Function (\w+) Lib "Orvanta\.dll" Alias "(\w+)" \((.*)\) As Long$')
PARAMETER = re.compile(r"^(ByVal|ByRef) (\w+) As (\w+)$")

BRIDGE_PROCEDURES = r'''
Private Function Bridge(ByVal procedure As String, ByVal arguments As Variant) As Variant
    Dim provider As Object, script As Object
    Set provider = CreateUnoService("com.sun.star.script.provider.MasterScriptProviderFactory").createScriptProvider("")
    Set script = provider.getScript("vnd.sun.star.script:orvanta_bridge.py$" & procedure & "?language=Python&location=user")
    Bridge = script.invoke(arguments, Array(), Array())
End Function

Private Function PlatformLoadLibrary(ByVal file As String) As Long
    PlatformLoadLibrary = Bridge("load", Array(file))
End Function

Private Function PlatformLoadedLibrary() As String
    PlatformLoadedLibrary = Bridge("loaded", Array())
End Function

Private Function PlatformPathKind(ByVal path As String) As Long
    PlatformPathKind = Bridge("path_kind", Array(path))
End Function

Private Function PlatformDriveType(ByVal letter As String) As Long
    PlatformDriveType = Bridge("drive_type", Array(letter))
End Function

Private Function PlatformDriveTarget(ByVal letter As String) As String
    PlatformDriveTarget = Bridge("drive_target", Array(letter))
End Function

Private Function PlatformSystemMessage(ByVal code As Long) As String
    PlatformSystemMessage = Bridge("system_message", Array(code))
End Function

Private Function PlatformFileVersion(ByVal file As String) As String
    PlatformFileVersion = Bridge("file_version", Array(file))
End Function

Private Function PlatformSeconds() As Double
    PlatformSeconds = Bridge("seconds", Array())
End Function

Private Function PlatformCaller(ByRef key As String, ByRef cellCount As Double) As Boolean
    Dim found As Variant, caller As Object
    found = Bridge("caller", Array())
    If found(0) = "" Then Exit Function
    Set caller = ThisWorkbook.Worksheets(found(0)).Range(found(1))
    key = CellKey(caller)
    cellCount = caller.Count
    PlatformCaller = True
End Function

Private Function PlatformWorkbookName(ByVal sheet As Object) As String
    PlatformWorkbookName = ThisWorkbook.Name
End Function

Private Function PlatformCellCount(ByVal cells As Object) As Double
    PlatformCellCount = cells.Count
End Function

Private Sub PlatformNotify(ByVal message As String)
    Bridge "notify", Array(message)
End Sub

Private Function RangeValues(ByVal cells As Object) As Variant
    Dim v As Variant, found As Variant, i As Long
    v = cells.Value
    found = Bridge("errors", Array(cells.Worksheet.Name, cells.Address(False, False)))
    For i = 0 To UBound(found) Step 3
        If IsArray(v) Then
            v(found(i), found(i + 1)) = CVErr(found(i + 2))
        Else
            v = CVErr(found(i + 2))
        End If
    Next i
    RangeValues = v
End Function

Private Function RangeTypedValues(ByVal cells As Object) As Variant
    Dim v As Variant, found As Variant, i As Long
    v = cells.Value
    found = Bridge("date_cells", Array(cells.Worksheet.Name, cells.Address(False, False)))
    For i = 0 To UBound(found) Step 2
        If IsArray(v) Then
            v(found(i), found(i + 1)) = CDate(v(found(i), found(i + 1)))
        Else
            v = CDate(v)
        End If
    Next i
    RangeTypedValues = v
End Function

Private Function MissingSample() As Double
    MissingSample = Bridge("nan", Array())
End Function

Private Function StoredFolder() As String
    StoredFolder = Bridge("get_setting", Array())
End Function

Private Sub StoreFolder(ByVal folder As String)
    Bridge "save_setting", Array(folder)
End Sub

' Test hooks: a fresh Excel session, and the module's conversions timed.
Public Sub BridgeRestart()
    Bridge "forget", Array()
    libraryFile = ""
    loadFailure = ""
    failedAt = 0
    lastFailure = ""
    lastFailureKey = ""
    messageCount = 0
End Sub

' The module's private decisions, called from the tests.
Public Function BridgeSearchPlan(ByVal storedSetting As String, ByVal environmentFolder As String, _
                                 ByVal moduleFolder As String, ByVal roots As Variant, _
                                 ByVal networkDrives As String) As Variant
    Dim plan As Variant, flat() As Variant, i As Long, j As Long
    plan = LibrarySearchPlan(storedSetting, environmentFolder, moduleFolder, roots, networkDrives)
    If UBound(plan) < 0 Then
        BridgeSearchPlan = Array()
        Exit Function
    End If
    ReDim flat(0 To 4 * (UBound(plan) + 1) - 1)
    For i = 0 To UBound(plan)
        For j = 0 To 3
            flat(4 * i + j) = plan(i)(j)
        Next j
    Next i
    BridgeSearchPlan = flat
End Function

Public Function BridgeDecision(ByVal name As String, ByVal a As Variant, ByVal b As Variant) As Variant
    Select Case name
    Case "RetryDue"
        BridgeDecision = RetryDue(a, b)
    Case "VersionRefusal"
        BridgeDecision = VersionRefusal(a)
    Case "HeldLibraryRefusal"
        BridgeDecision = HeldLibraryRefusal(a, b)
    Case "LoadErrorText"
        BridgeDecision = LoadErrorText(a, b)
    Case "OneDriveLocalFolder"
        BridgeDecision = OneDriveLocalFolder(a, b)
    Case "IsNetworkFolder"
        BridgeDecision = IsNetworkFolder(a, b)
    Case "IsNetworkDrive"
        BridgeDecision = IsNetworkDrive(a, b)
    Case "NetworkDriveLetters"
        BridgeDecision = NetworkDriveLetters(a, b)
    Case "SwapVerdict"
        BridgeDecision = SwapVerdict(a(0), a(1), b(0), b(1))
    End Select
End Function

Public Function BridgeConversionTimes(ByVal source As Variant) As Variant
    Dim block As Variant, values() As Double, gaps() As Long, stride As Long, n As Long, t0 As Long, t1 As Long
    Dim t2 As Long, t3 As Long, result As Variant
    t0 = GetSystemTicks()
    block = RangeValues(source)
    t1 = GetSystemTicks()
    n = ReadBlock(block, "source", values, gaps, stride)
    t2 = GetSystemTicks()
    result = ToCells(values, n, stride)
    t3 = GetSystemTicks()
    BridgeConversionTimes = n & " " & stride & " " & (t1 - t0) / 1000 & " " & (t2 - t1) / 1000 & " " & _
                            (t3 - t2) / 1000
End Function
'''


def _logical_lines(text):
    """The module's lines with continuations joined, each with its span."""
    lines, start, current = [], 0, ""
    offset = 0
    for raw in text.split("\n"):
        end = offset + len(raw) + 1
        stripped = raw.rstrip()
        if not current:
            start = offset
        if stripped.endswith(" _"):
            current += stripped[:-2].strip() + " "
        else:
            current += stripped.strip()
            lines.append((start, end, current))
            current = ""
        offset = end
    return lines


def parse_declares(text):
    """{export: [(mode, type, parameter name), ...]} and {vba name: export}."""
    signatures, names = {}, {}
    for _, _, line in _logical_lines(text):
        match = DECLARE.match(line)
        if not match:
            continue
        vba_name, export, parameters = match.groups()
        parsed = []
        for piece in [p.strip() for p in parameters.split(",") if p.strip()]:
            m = PARAMETER.match(piece)
            if not m:
                raise ValueError("cannot read parameter %r of %s" % (piece, vba_name))
            parsed.append((m.group(1), m.group(3), m.group(2)))
        signatures[export] = parsed
        names[vba_name] = export
    return signatures, names


def _stub(vba_name, export, parameters):
    names = [p[2] for p in parameters]
    lines = ["Private Function %s(%s)" % (vba_name, ", ".join(names)), "    Dim r As Variant, v As Variant, i As Long",
             '    r = Bridge("call", Array("%s", Array(%s)))' % (export, ", ".join(names))]
    for i, (mode, _, name) in enumerate(parameters):
        if mode == "ByRef" and name.lower().startswith("out"):
            # Element by element: the caller's array keeps its type (Double).
            lines += ["    If r(0) <> 0 Then", "        v = r(%d)" % (i + 1), "        If IsArray(v) Then",
                      "            For i = 0 To UBound(v)", "                %s(i) = v(i)" % name,
                      "            Next i", "        Else", "            %s = v" % name, "        End If",
                      "    End If"]
    lines += ["    %s = r(0)" % vba_name, "End Function"]
    return "\n".join(lines)


def _split_arguments(text):
    pieces, depth, current = [], 0, ""
    for ch in text:
        if ch == "," and depth == 0:
            pieces.append(current)
            current = ""
            continue
        depth += ch == "("
        depth -= ch == ")"
        current += ch
    pieces.append(current)
    return pieces


def _pass_whole_arrays(text, signatures, names):
    """At each call of a declared export, an array passed as arr(0) becomes arr."""
    pattern = re.compile(r"\b(%s)\(" % "|".join(sorted(names, key=len, reverse=True)))
    out, position = [], 0
    for match in pattern.finditer(text):
        if match.start() < position:
            continue
        depth, i = 1, match.end()
        while depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        inner = text[match.end():i - 1]
        parameters = signatures[names[match.group(1)]]
        arguments = _split_arguments(inner)
        if len(arguments) != len(parameters):
            raise ValueError("%s called with %d arguments" % (match.group(1), len(arguments)))
        rewritten = []
        for argument, (mode, _, _) in zip(arguments, parameters):
            element = re.match(r"^(\s*(?:_\s*\n\s*)?)(\w+)\(0\)(\s*)$", argument)
            if mode == "ByRef" and element:  # else a single value, such as gains(i)
                argument = element.group(1) + element.group(2) + element.group(3)
            rewritten.append(argument)
        out.append(text[position:match.end()] + ",".join(rewritten) + ")")
        position = i
    out.append(text[position:])
    return "".join(out)


def _between(text, marks):
    begin = text.index(marks[0])
    end = text.index("\n", text.index(marks[1])) + 1
    return begin, end


def adapt_module(source):
    """The module as LibreOffice runs it, and the export signatures."""
    text = source.replace("\r\n", "\n")
    signatures, names = parse_declares(text)
    if len(signatures) != 47:
        raise ValueError("%d declared exports, expected 47" % len(signatures))
    text = "\n".join(l for l in text.split("\n") if not l.startswith("Attribute VB_"))
    # Declarations block: Declares out, everything else (the #If branches) kept.
    begin, end = _between(text, PLATFORM_DECLARATIONS)
    kept = []
    for start, stop, line in _logical_lines(text[begin:end]):
        if re.match(r"^(Private |Public )?Declare ", line):
            continue
        kept.append(text[begin + start:begin + stop])
    block = "".join(kept).replace('kPathSeparator As String = "\\"', 'kPathSeparator As String = "/"')
    text = text[:begin] + block + text[end:]
    begin, end = _between(text, PLATFORM_PROCEDURES)
    stubs = "\n\n".join(_stub(v, e, signatures[e]) for v, e in names.items())
    text = text[:begin] + BRIDGE_PROCEDURES + "\n" + stubs + "\n" + text[end:]
    before, after = text.split(BRIDGE_PROCEDURES)
    after_stubs = after.index(stubs) + len(stubs)
    after = after[:after_stubs] + _pass_whole_arrays(after[after_stubs:], signatures, names)
    text = _pass_whole_arrays(before, signatures, names) + BRIDGE_PROCEDURES + after
    return "Option VBASupport 1\n" + text, signatures


def _property(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


class CalcSession:
    """A private headless soffice with one Calc document holding the module."""

    def __init__(self, module_path, work_dir, timeout=60):
        self.work = work_dir
        self.profile = os.path.join(work_dir, "profile")
        shutil.rmtree(self.profile, ignore_errors=True)
        scripts = os.path.join(self.profile, "user", "Scripts", "python")
        os.makedirs(scripts)
        shutil.copy(os.path.join(os.path.dirname(__file__), "orvanta_bridge.py"), scripts)
        with open(os.path.join(self.profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/'
                    'registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">\n<item oor:path="/org.openoffice.'
                    'Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>0'
                    '</value></prop></item>\n</oor:items>\n')
        with open(module_path, encoding="utf-8", newline="") as f:
            self.module_text, signatures = adapt_module(f.read())
        self.signatures_file = os.path.join(work_dir, "signatures.json")
        with open(self.signatures_file, "w") as f:
            json.dump(signatures, f)
        pipe = "orvanta_calc_%d" % os.getpid()
        env = dict(os.environ, ORVANTA_BRIDGE_SIGNATURES=self.signatures_file, SAL_USE_VCLPLUGIN="svp")
        env.pop("ORVANTA_DLL_FOLDER", None)
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
             "--accept=pipe,name=%s;urp;" % pipe],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        # The process group of this soffice, for a caller that must stop it.
        with open(os.path.join(work_dir, "soffice.pgid"), "w") as f:
            f.write("%d\n" % self.process.pid)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise RuntimeError("soffice did not start")
                time.sleep(0.2)
        try:
            self._open_document()
        except Exception:
            self.close()
            raise

    def _open_document(self):
        self.desktop = self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                             self.context)
        self.document = self.desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, (_property("Hidden", True), _property("MacroExecutionMode", 4)))
        libraries = self.document.BasicLibraries
        if not libraries.hasByName("Standard"):
            libraries.createLibrary("Standard")
        libraries.loadLibrary("Standard")
        libraries.getByName("Standard").insertByName("Orvanta", self.module_text)
        libraries.VBACompatibilityMode = True

    def basic(self, procedure, *arguments):
        script = self.document.getScriptProvider().getScript(
            "vnd.sun.star.script:Standard.Orvanta.%s?language=Basic&location=document" % procedure)
        return script.invoke(arguments, (), ())[0]

    def bridge(self, procedure, *arguments):
        script = self.document.getScriptProvider().getScript(
            "vnd.sun.star.script:orvanta_bridge.py$%s?language=Python&location=user" % procedure)
        return script.invoke(arguments, (), ())[0]

    def close(self):
        try:
            if getattr(self, "document", None) is not None:
                self.document.close(True)
        except Exception:
            pass
        try:
            if getattr(self, "desktop", None) is not None:
                self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)  # our own soffice's process group only
            self.process.wait(timeout=10)
