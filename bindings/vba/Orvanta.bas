Attribute VB_Name = "Orvanta"
' Orvanta: IMU orientation, filtering, statistics and six-position calibration
' for 64-bit Excel (VBA7), through Orvanta.dll.
'
' Import this file into a workbook (VBA editor: File > Import File...) and put
' Orvanta.dll in the same folder as the workbook (or the add-in) that holds
' this module, or in a folder on the PATH. The worksheet functions below load
' it from the workbook's folder on their first call; a macro that calls the
' declarations directly calls OrvantaLoadLibrary once first.
'
' Layouts. A quaternion is 4 doubles w, x, y, z (scalar first), body to world.
' A vector is x, y, z; yaw, pitch, roll are radians. A series of count samples
' is count rows back to back, row after row (x0, y0, z0, x1, y1, z1, ...), so
' a worksheet block with one sample per row reads straight into it. Six-column
' rows are accelerometer x, y, z then gyroscope x, y, z. Calibration records
' are 6 (bias x, y, z, scale x, y, z), 9 (accelerometer record, gyroscope bias)
' or 12 doubles (the 9, then gyroscope scale x, y, z).
'
' Calling the declarations: pass an array as its first element, arr(0), of a
' Double array that holds count x stride values; counts and selectors are Long
' by value; flags come back in a Long. Every export returns 1 on success and 0
' on failure, and writes its outputs only when it returns 1.
Option Explicit

' ---- The library's exports

' ---- Finiteness tests
Public Declare PtrSafe Function IsFiniteQuaternion Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef outIsFinite As Long) As Long
Public Declare PtrSafe Function IsFiniteVector3 Lib "Orvanta.dll" ( _
    ByRef vector As Double, ByRef outIsFinite As Long) As Long

' ---- Quaternion core
Public Declare PtrSafe Function IdentityQuaternion Lib "Orvanta.dll" ( _
    ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function NormalizeQuaternion Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function ConjugateQuaternion Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function GetQuaternionFromAxisAngle Lib "Orvanta.dll" ( _
    ByVal axisX As Double, ByVal axisY As Double, ByVal axisZ As Double, ByVal angle As Double, _
    ByRef outQuaternion As Double) As Long

' ---- Yaw, pitch, roll and vector rotation
Public Declare PtrSafe Function GetQuaternionFromYawPitchRoll Lib "Orvanta.dll" ( _
    ByVal yaw As Double, ByVal pitch As Double, ByVal roll As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function GetQuaternionSeriesFromYawPitchRollSeries Lib "Orvanta.dll" ( _
    ByRef yawPitchRollSeries As Double, ByVal count As Long, ByRef outQuaternionSeries As Double) As Long
Public Declare PtrSafe Function QuaternionRotateVector3 Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef vector As Double, ByRef outVector As Double) As Long
Public Declare PtrSafe Function QuaternionSeriesRotateVector3 Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByVal count As Long, ByRef vector As Double, _
    ByRef outVectorSeries As Double) As Long
Public Declare PtrSafe Function GetGravityBody Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef outGravity As Double) As Long
Public Declare PtrSafe Function GetYawPitchRoll Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef outYawPitchRoll As Double) As Long
Public Declare PtrSafe Function GetYawPitchRollSeries Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByVal count As Long, ByRef outYawPitchRollSeries As Double) As Long

' ---- Body and world reference frames
Public Declare PtrSafe Function GetBodyQuaternion Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function GetBodyYawPitchRoll Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outYawPitchRoll As Double) As Long
Public Declare PtrSafe Function GetWorldQuaternion Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function GetWorldYawPitchRoll Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outYawPitchRoll As Double) As Long
Public Declare PtrSafe Function GetBodyQuaternionSeries Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outQuaternionSeries As Double) As Long
Public Declare PtrSafe Function GetBodyYawPitchRollSeries Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outYawPitchRollSeries As Double) As Long
Public Declare PtrSafe Function GetWorldQuaternionSeries Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outQuaternionSeries As Double) As Long
Public Declare PtrSafe Function GetWorldYawPitchRollSeries Lib "Orvanta.dll" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outYawPitchRollSeries As Double) As Long

' ---- Gyroscope integration
Public Declare PtrSafe Function UpdateQuaternionByGyro Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal dt As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionByGyroRK4 Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal dt As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionSeriesByGyro Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outQuaternions As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionSeriesByGyroRK4 Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outQuaternions As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollSeriesByGyro Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outYawPitchRolls As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollSeriesByGyroRK4 Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outYawPitchRolls As Double) As Long

' ---- Mahony filter
Public Declare PtrSafe Function UpdateQuaternionByMahony Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kp As Double, ByVal gravity As Double, ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollByMahony Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kp As Double, ByVal gravity As Double, ByRef outYawPitchRoll As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionByMahonyAdaptive Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, ByVal outerHigh As Double, _
    ByVal innerLow As Double, ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outQuaternion As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollByMahonyAdaptive Lib "Orvanta.dll" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, ByVal outerHigh As Double, _
    ByVal innerLow As Double, ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outYawPitchRoll As Double) As Long
Public Declare PtrSafe Function ComputeAdaptiveKp Lib "Orvanta.dll" ( _
    ByVal accNorm As Double, ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, _
    ByVal outerHigh As Double, ByVal innerLow As Double, ByVal outerLow As Double, _
    ByVal gravity As Double, ByRef outKp As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionSeriesByMahony Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kp As Double, ByVal ki As Double, _
    ByVal gravity As Double, ByRef outQuaternions As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollSeriesByMahony Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kp As Double, ByVal ki As Double, _
    ByVal gravity As Double, ByRef outYawPitchRolls As Double) As Long
Public Declare PtrSafe Function UpdateQuaternionSeriesByMahonyAdaptive Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kpMax As Double, ByVal kpMin As Double, _
    ByVal innerHigh As Double, ByVal outerHigh As Double, ByVal innerLow As Double, _
    ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outQuaternions As Double) As Long
Public Declare PtrSafe Function UpdateYawPitchRollSeriesByMahonyAdaptive Lib "Orvanta.dll" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kpMax As Double, ByVal kpMin As Double, _
    ByVal innerHigh As Double, ByVal outerHigh As Double, ByVal innerLow As Double, _
    ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outYawPitchRolls As Double) As Long

' ---- Window statistics, stillness, initial attitude
Public Declare PtrSafe Function GetMeanVector3 Lib "Orvanta.dll" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outMean As Double) As Long
Public Declare PtrSafe Function GetVarianceVector3 Lib "Orvanta.dll" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outVariance As Double) As Long
Public Declare PtrSafe Function GetMeanNorm Lib "Orvanta.dll" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outMeanNorm As Double) As Long
Public Declare PtrSafe Function IsStableAccWindow Lib "Orvanta.dll" ( _
    ByRef acc As Double, ByVal count As Long, ByVal maxVariance As Double, ByVal minNorm As Double, _
    ByVal maxNorm As Double, ByRef outIsStable As Long) As Long
Public Declare PtrSafe Function GetInitialQuaternionFromAcc Lib "Orvanta.dll" ( _
    ByRef acc As Double, ByVal count As Long, ByVal maxVariance As Double, ByVal minNorm As Double, _
    ByVal maxNorm As Double, ByRef outQuaternion As Double) As Long

' ---- Six-position calibration and applying calibrations
Public Declare PtrSafe Function GetBiasCalibrationParameters Lib "Orvanta.dll" ( _
    ByRef acc As Double, ByRef gyro As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Public Declare PtrSafe Function GetIMUCalibrationParameters Lib "Orvanta.dll" ( _
    ByRef acc As Double, ByRef gyro As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Public Declare PtrSafe Function GetBiasCalibrationParameters6 Lib "Orvanta.dll" ( _
    ByRef rows As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Public Declare PtrSafe Function GetIMUCalibrationParameters6 Lib "Orvanta.dll" ( _
    ByRef rows As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Public Declare PtrSafe Function ApplyCalibration Lib "Orvanta.dll" ( _
    ByRef samples As Double, ByVal count As Long, ByRef calibration As Double, _
    ByRef outSamples As Double) As Long
Public Declare PtrSafe Function ApplyIMUCalibration Lib "Orvanta.dll" ( _
    ByRef samples As Double, ByVal count As Long, ByVal columns As Long, ByRef calibration As Double, _
    ByVal calibrationCount As Long, ByRef outSamples As Double) As Long

' ---- Loading the library

Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As LongPtr) As LongPtr

Public Const OrvantaVersion As String = "1.0.0"
Private Const kStandardGravity As Double = 9.80665
Private Const kBadInput As Long = vbObjectError + 513

Private libraryLoadAttempted As Boolean

' Loads Orvanta.dll from folder (default: the folder of the workbook that holds
' this module). Once it is loaded, the declarations above use it whatever the
' current folder. Returns True when the DLL was found there and loaded.
Public Function OrvantaLoadLibrary(Optional ByVal folder As String = "") As Boolean
    On Error GoTo Done
    If folder = "" Then folder = ThisWorkbook.Path
    If folder = "" Then Exit Function
    Dim file As String
    file = folder & "\Orvanta.dll"
    If Dir(file) = "" Then Exit Function
    OrvantaLoadLibrary = (LoadLibraryW(StrPtr(file)) <> 0)
Done:
End Function

Private Sub EnsureLibrary()
    If Not libraryLoadAttempted Then
        libraryLoadAttempted = True
        OrvantaLoadLibrary
    End If
End Sub

' ---- Reading cells and writing results

' The number of dimensions of an array; 0 for a single value.
Private Function DimensionCount(ByRef values As Variant) As Long
    Dim d As Long, probe As Long
    On Error Resume Next
    Do
        probe = UBound(values, d + 1)
        If Err.Number <> 0 Then Exit Do
        d = d + 1
    Loop
    Err.Clear
    DimensionCount = d
End Function

' The cells of source as a 2-D array: source is a Range of one area, a 2-D
' array, a 1-D array (one row, as Array(1, 0, 0, 0) or {1,0,0,0}) or a number.
Private Function CellBlock(ByVal source As Variant) As Variant
    Dim values As Variant
    If IsObject(source) Then
        If TypeName(source) <> "Range" Then Err.Raise kBadInput, "Orvanta", "expected a range"
        If source.Areas.Count <> 1 Then Err.Raise kBadInput, "Orvanta", "expected a range of one area"
        values = source.Value2
    Else
        values = source
    End If
    Select Case DimensionCount(values)
    Case 0
        Dim one(1 To 1, 1 To 1) As Variant
        one(1, 1) = values
        CellBlock = one
    Case 1
        Dim oneRow() As Variant, i As Long
        ReDim oneRow(1 To 1, 1 To UBound(values) - LBound(values) + 1)
        For i = LBound(values) To UBound(values)
            oneRow(1, i - LBound(values) + 1) = values(i)
        Next i
        CellBlock = oneRow
    Case 2
        CellBlock = values
    Case Else
        Err.Raise kBadInput, "Orvanta", "expected a block of cells"
    End Select
End Function

' A cell that holds a number; text, logical values, errors and empty cells are
' refused rather than read as 0.
Private Function CellNumber(ByVal cell As Variant) As Double
    Select Case VarType(cell)
    Case vbDouble, vbSingle, vbLong, vbInteger, vbByte, vbCurrency, vbDecimal, 20 ' 20 = vbLongLong
        CellNumber = CDbl(cell)
    Case Else
        Err.Raise kBadInput, "Orvanta", "a cell does not hold a number"
    End Select
End Function

' Reads source into values() row after row (element r * stride + c holds row r,
' column c), sets stride to the number of columns and returns the row count.
Private Function ReadBlock(ByVal source As Variant, ByRef values() As Double, ByRef stride As Long) As Long
    Dim block As Variant, rowCount As Long, r As Long, c As Long, r0 As Long, c0 As Long
    block = CellBlock(source)
    r0 = LBound(block, 1)
    c0 = LBound(block, 2)
    rowCount = UBound(block, 1) - r0 + 1
    stride = UBound(block, 2) - c0 + 1
    ReDim values(0 To rowCount * stride - 1)
    For r = 0 To rowCount - 1
        For c = 0 To stride - 1
            values(r * stride + c) = CellNumber(block(r0 + r, c0 + c))
        Next c
    Next r
    ReadBlock = rowCount
End Function

' Reads source, which must be expectedStride columns wide, into values() and
' returns the row count.
Private Function ReadRows(ByVal source As Variant, ByVal expectedStride As Long, ByRef values() As Double) As Long
    Dim stride As Long
    ReadRows = ReadBlock(source, values, stride)
    If stride <> expectedStride Then
        Err.Raise kBadInput, "Orvanta", "expected " & expectedStride & " columns"
    End If
End Function

' Reads exactly expected cells of source, in any shape, into values().
Private Sub ReadFixed(ByVal source As Variant, ByVal expected As Long, ByRef values() As Double)
    Dim stride As Long
    If ReadBlock(source, values, stride) * stride <> expected Then
        Err.Raise kBadInput, "Orvanta", "expected " & expected & " cells"
    End If
End Sub

' An optional number: fallback when it is missing.
Private Function NumberOr(Optional ByVal value As Variant, Optional ByVal fallback As Double = 0) As Double
    If IsMissing(value) Then
        NumberOr = fallback
    Else
        Dim one() As Double
        ReadFixed value, 1, one
        NumberOr = one(0)
    End If
End Function

' values() (rowCount rows of stride values, row after row) as a rowCount x
' stride array, which a worksheet formula spills into as many rows and columns.
Private Function ToCells(ByRef values() As Double, ByVal rowCount As Long, ByVal stride As Long) As Variant
    Dim block() As Variant, r As Long, c As Long
    ReDim block(1 To rowCount, 1 To stride)
    For r = 0 To rowCount - 1
        For c = 0 To stride - 1
            block(r + 1, c + 1) = values(r * stride + c)
        Next c
    Next r
    ToCells = block
End Function

' ---- Worksheet functions
' Each returns an array that spills over the cells below and to the right of
' the formula (one row per sample), or #VALUE! when the input has the wrong
' shape, a cell is not a number, or the library returns 0.

' =OrvantaYawPitchRoll(quaternions): rows w, x, y, z to rows yaw, pitch, roll (rad).
Public Function OrvantaYawPitchRoll(ByVal quaternions As Variant) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim q() As Double, angles() As Double, n As Long
    n = ReadRows(quaternions, 4, q)
    ReDim angles(0 To 3 * n - 1)
    If GetYawPitchRollSeries(q(0), n, angles(0)) = 0 Then GoTo Fail
    OrvantaYawPitchRoll = ToCells(angles, n, 3)
    Exit Function
Fail:
    OrvantaYawPitchRoll = CVErr(xlErrValue)
End Function

' =OrvantaQuaternion(yawPitchRolls): rows yaw, pitch, roll (rad) to rows w, x, y, z.
Public Function OrvantaQuaternion(ByVal yawPitchRolls As Variant) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim angles() As Double, q() As Double, n As Long
    n = ReadRows(yawPitchRolls, 3, angles)
    ReDim q(0 To 4 * n - 1)
    If GetQuaternionSeriesFromYawPitchRollSeries(angles(0), n, q(0)) = 0 Then GoTo Fail
    OrvantaQuaternion = ToCells(q, n, 4)
    Exit Function
Fail:
    OrvantaQuaternion = CVErr(xlErrValue)
End Function

' =OrvantaGyroSeries(initialQuaternion, gyro, dt, [rk4], [asAngles])
' Integrates the rows gx, gy, gz (rad/s) of gyro, one every dt seconds, from
' initialQuaternion (4 cells w, x, y, z). One row per gyro row: the attitude
' after that sample, as w, x, y, z, or as yaw, pitch, roll (rad) when asAngles
' is TRUE. rk4 = TRUE takes fourth-order Runge-Kutta steps instead of
' first-order ones.
Public Function OrvantaGyroSeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
                                  ByVal dt As Double, Optional ByVal rk4 As Boolean = False, _
                                  Optional ByVal asAngles As Boolean = False) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim q0() As Double, g() As Double, outRows() As Double, n As Long, stride As Long, ok As Long
    ReadFixed initialQuaternion, 4, q0
    n = ReadRows(gyro, 3, g)
    stride = IIf(asAngles, 3, 4)
    ReDim outRows(0 To stride * n - 1)
    If asAngles And rk4 Then
        ok = UpdateYawPitchRollSeriesByGyroRK4(q0(0), g(0), n, dt, outRows(0))
    ElseIf asAngles Then
        ok = UpdateYawPitchRollSeriesByGyro(q0(0), g(0), n, dt, outRows(0))
    ElseIf rk4 Then
        ok = UpdateQuaternionSeriesByGyroRK4(q0(0), g(0), n, dt, outRows(0))
    Else
        ok = UpdateQuaternionSeriesByGyro(q0(0), g(0), n, dt, outRows(0))
    End If
    If ok = 0 Then GoTo Fail
    OrvantaGyroSeries = ToCells(outRows, n, stride)
    Exit Function
Fail:
    OrvantaGyroSeries = CVErr(xlErrValue)
End Function

' =OrvantaMahonySeries(initialQuaternion, gyro, acc, dt, [kp], [ki], [asAngles])
' Mahony filter with the fixed proportional gain kp (default 2) and integral
' gain ki (default 0) over the rows gx, gy, gz (rad/s) of gyro and the rows
' ax, ay, az (m/s^2) of acc taken at the same instants, one every dt seconds,
' from initialQuaternion (4 cells w, x, y, z). One row per sample: the
' attitude after it, as w, x, y, z or, when asAngles is TRUE, yaw, pitch, roll.
Public Function OrvantaMahonySeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
                                    ByVal acc As Variant, ByVal dt As Double, _
                                    Optional ByVal kp As Double = 2, Optional ByVal ki As Double = 0, _
                                    Optional ByVal asAngles As Boolean = False) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim q0() As Double, g() As Double, a() As Double, outRows() As Double
    Dim n As Long, stride As Long, ok As Long
    ReadFixed initialQuaternion, 4, q0
    n = ReadRows(gyro, 3, g)
    If ReadRows(acc, 3, a) <> n Then GoTo Fail
    stride = IIf(asAngles, 3, 4)
    ReDim outRows(0 To stride * n - 1)
    If asAngles Then
        ok = UpdateYawPitchRollSeriesByMahony(q0(0), g(0), a(0), n, dt, kp, ki, kStandardGravity, outRows(0))
    Else
        ok = UpdateQuaternionSeriesByMahony(q0(0), g(0), a(0), n, dt, kp, ki, kStandardGravity, outRows(0))
    End If
    If ok = 0 Then GoTo Fail
    OrvantaMahonySeries = ToCells(outRows, n, stride)
    Exit Function
Fail:
    OrvantaMahonySeries = CVErr(xlErrValue)
End Function

' =OrvantaMahonyAdaptiveSeries(initialQuaternion, gyro, acc, dt, [kpMax], [kpMin],
'     [ki], [asAngles], [gravity], [innerHigh], [outerHigh], [innerLow], [outerLow])
' As OrvantaMahonySeries, with a proportional gain that follows the
' accelerometer norm: kpMax (default 2) inside [innerLow, innerHigh], kpMin
' (default 0.05) at or beyond outerLow and outerHigh. The four norms are in
' m/s^2 and default to 1.05, 1.5, 0.95 and 0.5 times gravity (default 9.80665).
Public Function OrvantaMahonyAdaptiveSeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
        ByVal acc As Variant, ByVal dt As Double, _
        Optional ByVal kpMax As Double = 2, Optional ByVal kpMin As Double = 0.05, _
        Optional ByVal ki As Double = 0, Optional ByVal asAngles As Boolean = False, _
        Optional ByVal gravity As Double = kStandardGravity, _
        Optional ByVal innerHigh As Variant, Optional ByVal outerHigh As Variant, _
        Optional ByVal innerLow As Variant, Optional ByVal outerLow As Variant) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim q0() As Double, g() As Double, a() As Double, outRows() As Double
    Dim n As Long, stride As Long, ok As Long
    Dim iHigh As Double, oHigh As Double, iLow As Double, oLow As Double
    iHigh = NumberOr(innerHigh, 1.05 * gravity)
    oHigh = NumberOr(outerHigh, 1.5 * gravity)
    iLow = NumberOr(innerLow, 0.95 * gravity)
    oLow = NumberOr(outerLow, 0.5 * gravity)
    ReadFixed initialQuaternion, 4, q0
    n = ReadRows(gyro, 3, g)
    If ReadRows(acc, 3, a) <> n Then GoTo Fail
    stride = IIf(asAngles, 3, 4)
    ReDim outRows(0 To stride * n - 1)
    If asAngles Then
        ok = UpdateYawPitchRollSeriesByMahonyAdaptive(q0(0), g(0), a(0), n, dt, kpMax, kpMin, _
                                                      iHigh, oHigh, iLow, oLow, ki, gravity, outRows(0))
    Else
        ok = UpdateQuaternionSeriesByMahonyAdaptive(q0(0), g(0), a(0), n, dt, kpMax, kpMin, _
                                                    iHigh, oHigh, iLow, oLow, ki, gravity, outRows(0))
    End If
    If ok = 0 Then GoTo Fail
    OrvantaMahonyAdaptiveSeries = ToCells(outRows, n, stride)
    Exit Function
Fail:
    OrvantaMahonyAdaptiveSeries = CVErr(xlErrValue)
End Function

' =OrvantaMean(samples): the mean x, y, z of the rows x, y, z, in one row.
Public Function OrvantaMean(ByVal samples As Variant) As Variant
    OrvantaMean = WindowVector(samples, False)
End Function

' =OrvantaVariance(samples): the population variance per axis (one row),
' in the samples' unit squared.
Public Function OrvantaVariance(ByVal samples As Variant) As Variant
    OrvantaVariance = WindowVector(samples, True)
End Function

Private Function WindowVector(ByVal samples As Variant, ByVal variance As Boolean) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim s() As Double, result() As Double, n As Long, ok As Long
    n = ReadRows(samples, 3, s)
    ReDim result(0 To 2)
    If variance Then
        ok = GetVarianceVector3(s(0), n, result(0))
    Else
        ok = GetMeanVector3(s(0), n, result(0))
    End If
    If ok = 0 Then GoTo Fail
    WindowVector = ToCells(result, 1, 3)
    Exit Function
Fail:
    WindowVector = CVErr(xlErrValue)
End Function

' =OrvantaMeanNorm(samples): the mean length of the rows x, y, z.
Public Function OrvantaMeanNorm(ByVal samples As Variant) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim s() As Double, meanNorm As Double, n As Long
    n = ReadRows(samples, 3, s)
    If GetMeanNorm(s(0), n, meanNorm) = 0 Then GoTo Fail
    OrvantaMeanNorm = meanNorm
    Exit Function
Fail:
    OrvantaMeanNorm = CVErr(xlErrValue)
End Function

' =OrvantaIsStill(acc, maxVariance, minNorm, maxNorm): TRUE when the
' accelerometer rows ax, ay, az lay still: every per-axis variance at most
' maxVariance ((m/s^2)^2) and the mean norm within [minNorm, maxNorm] (m/s^2).
Public Function OrvantaIsStill(ByVal acc As Variant, ByVal maxVariance As Double, _
                               ByVal minNorm As Double, ByVal maxNorm As Double) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim a() As Double, isStable As Long, n As Long
    n = ReadRows(acc, 3, a)
    If IsStableAccWindow(a(0), n, maxVariance, minNorm, maxNorm, isStable) = 0 Then GoTo Fail
    OrvantaIsStill = (isStable = 1)
    Exit Function
Fail:
    OrvantaIsStill = CVErr(xlErrValue)
End Function

' =OrvantaInitialQuaternion(acc, maxVariance, minNorm, maxNorm): the attitude
' w, x, y, z (one row) with yaw 0 whose pitch and roll match gravity in a
' still accelerometer window; #VALUE! when the window is not still.
Public Function OrvantaInitialQuaternion(ByVal acc As Variant, ByVal maxVariance As Double, _
                                         ByVal minNorm As Double, ByVal maxNorm As Double) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim a() As Double, q() As Double, n As Long
    n = ReadRows(acc, 3, a)
    ReDim q(0 To 3)
    If GetInitialQuaternionFromAcc(a(0), n, maxVariance, minNorm, maxNorm, q(0)) = 0 Then GoTo Fail
    OrvantaInitialQuaternion = ToCells(q, 1, 4)
    Exit Function
Fail:
    OrvantaInitialQuaternion = CVErr(xlErrValue)
End Function

' =OrvantaCalibrateSixPosition(rows, samplePeriod, windowDuration, stepDuration,
'     maxTiltAngle, maxVariance, [gravity], [minScale], [maxScale])
' Six-position calibration of a recording whose rows are accelerometer x, y, z
' then gyroscope x, y, z, one every samplePeriod, with the sensor held still
' with each axis up and down. The durations share one time unit, maxTiltAngle
' is in radians, maxVariance in the accelerometer's unit squared, gravity
' (default 9.80665) in its unit; accepted scales lie in [minScale, maxScale]
' (default 0.9 to 1.1). Returns the 12-value IMU record in one row:
' accelerometer bias x, y, z, scale x, y, z, gyroscope bias x, y, z, scale
' 1, 1, 1; #VALUE! when six still poses are not found or the fit fails.
Public Function OrvantaCalibrateSixPosition(ByVal rows As Variant, ByVal samplePeriod As Double, _
        ByVal windowDuration As Double, ByVal stepDuration As Double, _
        ByVal maxTiltAngle As Double, ByVal maxVariance As Double, _
        Optional ByVal gravity As Double = kStandardGravity, _
        Optional ByVal minScale As Double = 0.9, Optional ByVal maxScale As Double = 1.1) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim r() As Double, record() As Double, n As Long
    n = ReadRows(rows, 6, r)
    ReDim record(0 To 11)
    If GetIMUCalibrationParameters6(r(0), n, samplePeriod, windowDuration, stepDuration, _
                                    maxTiltAngle, maxVariance, gravity, minScale, maxScale, _
                                    record(0)) = 0 Then GoTo Fail
    OrvantaCalibrateSixPosition = ToCells(record, 1, 12)
    Exit Function
Fail:
    OrvantaCalibrateSixPosition = CVErr(xlErrValue)
End Function

' =OrvantaApplyCalibration(samples, calibration)
' Corrects each sample, (raw - bias) x scale per axis, and returns the block in
' the shape of samples. Samples of 3 columns (one sensor) take a 6-value
' record, or the first six values (the accelerometer's) of a 9- or 12-value
' record; to correct gyroscope columns alone, pass values 7 to 12 of the IMU
' record. Rows of 6 columns (accelerometer, gyroscope) take the 12-value IMU
' record.
Public Function OrvantaApplyCalibration(ByVal samples As Variant, ByVal calibration As Variant) As Variant
    On Error GoTo Fail
    EnsureLibrary
    Dim s() As Double, record() As Double, outRows() As Double
    Dim n As Long, stride As Long, recordCount As Long, recordStride As Long
    n = ReadBlock(samples, s, stride)
    recordCount = ReadBlock(calibration, record, recordStride) * recordStride
    If stride = 3 And (recordCount = 9 Or recordCount = 12) Then recordCount = 6
    ReDim outRows(0 To stride * n - 1)
    If ApplyIMUCalibration(s(0), n, stride, record(0), recordCount, outRows(0)) = 0 Then GoTo Fail
    OrvantaApplyCalibration = ToCells(outRows, n, stride)
    Exit Function
Fail:
    OrvantaApplyCalibration = CVErr(xlErrValue)
End Function
