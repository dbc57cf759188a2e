Attribute VB_Name = "Orvanta"
' Orvanta: IMU orientation, filtering, statistics and six-position calibration
' as Excel worksheet functions, through Orvanta.dll (64-bit or 32-bit Office,
' VBA7: Office 2010 or later).
'
' Installing: import this file into a workbook or add-in (VBA editor: File >
' Import File...) and put the two DLLs in folders x64\ and x86\ (the same file
' name, Orvanta.dll, in both) under one folder. The module loads the DLL of
' Office's bitness from the first of these folders that holds it:
'   1. the folder given once with OrvantaSetLibraryFolder (kept per user);
'   2. the folder named by the environment variable ORVANTA_DLL_FOLDER;
'   3. the folder of the workbook or add-in that holds this module (not a
'      network folder or network drive unless it is set as 1 or 2).
' The folder of a workbook that merely calls a function is never searched. A
' failed search is repeated after a few seconds, so copying the DLL or saving
' a new workbook is enough; =OrvantaInfo() searches at once and shows which
' DLL is loaded or why none could be, =OrvantaLastError() the message of the
' last failure (=OrvantaLastError(A1): of cell A1). Run the
' macro OrvantaRegisterFunctions once to give Insert Function a description
' of every function and argument.
'
' Results are arrays that spill one row per sample. Failures are error values:
'   #VALUE!  a bad argument: wrong shape, a text cell (the message names it);
'   #NUM!    the library found no result (a window not still, no six poses);
'   #NULL!   no library could be loaded (a single cell shows a text that
'            points to =OrvantaInfo() instead), unlike the #N/A of a gap;
' and an error value in an input cell is handed on as it is. Blank cells
' inside a block are missing samples; rows after the last one that holds a
' number are left out, so whole-column references such as B:D work.
'
' Layouts. A quaternion is 4 doubles w, x, y, z (scalar first), body to world.
' A vector is x, y, z; yaw, pitch, roll are radians. Six-column rows are
' accelerometer x, y, z then gyroscope x, y, z. Calibration records are 6
' (bias x, y, z, scale x, y, z), 9 (accelerometer record, gyroscope bias) or 12
' doubles (the 9, then gyroscope scale x, y, z). Units are SI: m/s^2, rad/s,
' seconds, radians.
Option Explicit

Public Const OrvantaVersion As String = "1.0.0"

' Defaults shared with the library and its other bindings.
Private Const kStandardGravity As Double = 9.80665
Private Const kDefaultMinScale As Double = 0.8
Private Const kDefaultMaxScale As Double = 1.2
Private Const kInnerLowFraction As Double = 0.95
Private Const kInnerHighFraction As Double = 1.05
Private Const kOuterLowFraction As Double = 0.5
Private Const kOuterHighFraction As Double = 1.5
Private Const kDefaultKp As Double = 2
Private Const kDefaultKpMin As Double = 0.05

' Excel's error values, as CVErr codes.
Private Const kErrValue As Long = 2015
Private Const kErrNum As Long = 2036
Private Const kErrNA As Long = 2042
Private Const kErrNull As Long = 2000

' The module's own failures, raised inside and turned into error values:
' vbObjectError + 513 to 517, written out as a Const cannot use vbObjectError
' in every VBA host.
Private Const kBadArgument As Long = &H80040201
Private Const kNoResult As Long = &H80040202
Private Const kNoLibrary As Long = &H80040203
Private Const kCellError As Long = &H80040204
Private Const kMissingSample As Long = &H80040205

' The gap mask of a row of samples: bit c for a missing sample in column c
' (below 30), and this bit for any.
Private Const kAnyGap As Long = &H40000000

' The plausibility of a gyroscope and accelerometer pair: the blocks look
' swapped when the accelerometer's mean norm is below kSwapFarBelow or above
' kSwapFarAbove times the norm that gravity gives it, and the gyroscope's
' within kSwapNearBelow to kSwapNearAbove times that norm.
Private Const kSwapFarBelow As Double = 0.5
Private Const kSwapFarAbove As Double = 1.5
Private Const kSwapNearBelow As Double = 0.75
Private Const kSwapNearAbove As Double = 1.25

' Why a calibration function found no result.
Private Const kNoCalibration As String = "no calibration: six still poses (each axis up and down) were " & _
    "not found with these thresholds, or the fitted scales left [minScale, maxScale]"

Private Const kLibraryFile As String = "Orvanta.dll"
Private Const kWidestBlock As Long = 12  ' columns of the widest argument, an IMU calibration record
Private Const kFolderVariable As String = "ORVANTA_DLL_FOLDER"
' How long a failed search is remembered before the next call searches again.
Private Const kRetrySeconds As Double = 5
' What a formula of one cell shows when no library could be loaded.
Private Const kNoLibraryText As String = "no Orvanta.dll loaded: see =OrvantaInfo()"

' ==== Platform declarations (begin): everything below up to the end mark
' is what ties the module to Windows and Excel.
#If Win64 Then
Private Const kBitnessFolder As String = "x64"
Private Const kBitness As String = "64-bit"
#Else
Private Const kBitnessFolder As String = "x86"
Private Const kBitness As String = "32-bit"
#End If
Private Const kPathSeparator As String = "\"

' The library's exports. Private, under a prefix, so that they cannot clash
' with procedures of the user's own modules; each one's Alias is the export.
' An array is passed as its first element, arr(0), of a 0-based Double array
' holding count x stride values; counts and selectors are Long by value.
' ---- Finiteness tests
Private Declare PtrSafe Function dllIsFiniteQuaternion Lib "Orvanta.dll" Alias "IsFiniteQuaternion" ( _
    ByRef quaternion As Double, ByRef outIsFinite As Long) As Long
Private Declare PtrSafe Function dllIsFiniteVector3 Lib "Orvanta.dll" Alias "IsFiniteVector3" ( _
    ByRef vector As Double, ByRef outIsFinite As Long) As Long

' ---- Quaternion core
Private Declare PtrSafe Function dllIdentityQuaternion Lib "Orvanta.dll" Alias "IdentityQuaternion" ( _
    ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllNormalizeQuaternion Lib "Orvanta.dll" Alias "NormalizeQuaternion" ( _
    ByRef quaternion As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllConjugateQuaternion Lib "Orvanta.dll" Alias "ConjugateQuaternion" ( _
    ByRef quaternion As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllGetQuaternionFromAxisAngle Lib "Orvanta.dll" Alias "GetQuaternionFromAxisAngle" ( _
    ByVal axisX As Double, ByVal axisY As Double, ByVal axisZ As Double, ByVal angle As Double, _
    ByRef outQuaternion As Double) As Long

' ---- Yaw, pitch, roll and vector rotation
Private Declare PtrSafe Function dllGetQuaternionFromYawPitchRoll Lib "Orvanta.dll" Alias "GetQuaternionFromYawPitchRoll" ( _
    ByVal yaw As Double, ByVal pitch As Double, ByVal roll As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllGetQuaternionSeriesFromYawPitchRollSeries Lib "Orvanta.dll" Alias "GetQuaternionSeriesFromYawPitchRollSeries" ( _
    ByRef yawPitchRollSeries As Double, ByVal count As Long, ByRef outQuaternionSeries As Double) As Long
Private Declare PtrSafe Function dllQuaternionRotateVector3 Lib "Orvanta.dll" Alias "QuaternionRotateVector3" ( _
    ByRef quaternion As Double, ByRef vector As Double, ByRef outVector As Double) As Long
Private Declare PtrSafe Function dllQuaternionSeriesRotateVector3 Lib "Orvanta.dll" Alias "QuaternionSeriesRotateVector3" ( _
    ByRef quaternionSeries As Double, ByVal count As Long, ByRef vector As Double, _
    ByRef outVectorSeries As Double) As Long
Private Declare PtrSafe Function dllGetGravityBody Lib "Orvanta.dll" Alias "GetGravityBody" ( _
    ByRef quaternion As Double, ByRef outGravity As Double) As Long
Private Declare PtrSafe Function dllGetYawPitchRoll Lib "Orvanta.dll" Alias "GetYawPitchRoll" ( _
    ByRef quaternion As Double, ByRef outYawPitchRoll As Double) As Long
Private Declare PtrSafe Function dllGetYawPitchRollSeries Lib "Orvanta.dll" Alias "GetYawPitchRollSeries" ( _
    ByRef quaternionSeries As Double, ByVal count As Long, ByRef outYawPitchRollSeries As Double) As Long

' ---- Body and world reference frames
Private Declare PtrSafe Function dllGetBodyQuaternion Lib "Orvanta.dll" Alias "GetBodyQuaternion" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllGetBodyYawPitchRoll Lib "Orvanta.dll" Alias "GetBodyYawPitchRoll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outYawPitchRoll As Double) As Long
Private Declare PtrSafe Function dllGetWorldQuaternion Lib "Orvanta.dll" Alias "GetWorldQuaternion" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllGetWorldYawPitchRoll Lib "Orvanta.dll" Alias "GetWorldYawPitchRoll" ( _
    ByRef quaternion As Double, ByRef referenceQuaternion As Double, ByRef outYawPitchRoll As Double) As Long
Private Declare PtrSafe Function dllGetBodyQuaternionSeries Lib "Orvanta.dll" Alias "GetBodyQuaternionSeries" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outQuaternionSeries As Double) As Long
Private Declare PtrSafe Function dllGetBodyYawPitchRollSeries Lib "Orvanta.dll" Alias "GetBodyYawPitchRollSeries" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outYawPitchRollSeries As Double) As Long
Private Declare PtrSafe Function dllGetWorldQuaternionSeries Lib "Orvanta.dll" Alias "GetWorldQuaternionSeries" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outQuaternionSeries As Double) As Long
Private Declare PtrSafe Function dllGetWorldYawPitchRollSeries Lib "Orvanta.dll" Alias "GetWorldYawPitchRollSeries" ( _
    ByRef quaternionSeries As Double, ByRef referenceQuaternion As Double, ByVal count As Long, _
    ByRef outYawPitchRollSeries As Double) As Long

' ---- Gyroscope integration
Private Declare PtrSafe Function dllUpdateQuaternionByGyro Lib "Orvanta.dll" Alias "UpdateQuaternionByGyro" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal dt As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionByGyroRK4 Lib "Orvanta.dll" Alias "UpdateQuaternionByGyroRK4" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal dt As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionSeriesByGyro Lib "Orvanta.dll" Alias "UpdateQuaternionSeriesByGyro" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outQuaternions As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionSeriesByGyroRK4 Lib "Orvanta.dll" Alias "UpdateQuaternionSeriesByGyroRK4" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outQuaternions As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollSeriesByGyro Lib "Orvanta.dll" Alias "UpdateYawPitchRollSeriesByGyro" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outYawPitchRolls As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollSeriesByGyroRK4 Lib "Orvanta.dll" Alias "UpdateYawPitchRollSeriesByGyroRK4" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByVal count As Long, _
    ByVal dt As Double, ByRef outYawPitchRolls As Double) As Long

' ---- Mahony filter
Private Declare PtrSafe Function dllUpdateQuaternionByMahony Lib "Orvanta.dll" Alias "UpdateQuaternionByMahony" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kp As Double, ByVal gravity As Double, ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollByMahony Lib "Orvanta.dll" Alias "UpdateYawPitchRollByMahony" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kp As Double, ByVal gravity As Double, ByRef outYawPitchRoll As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionByMahonyAdaptive Lib "Orvanta.dll" Alias "UpdateQuaternionByMahonyAdaptive" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, ByVal outerHigh As Double, _
    ByVal innerLow As Double, ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outQuaternion As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollByMahonyAdaptive Lib "Orvanta.dll" Alias "UpdateYawPitchRollByMahonyAdaptive" ( _
    ByRef quaternion As Double, ByVal gx As Double, ByVal gy As Double, ByVal gz As Double, _
    ByVal ax As Double, ByVal ay As Double, ByVal az As Double, ByVal dt As Double, _
    ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, ByVal outerHigh As Double, _
    ByVal innerLow As Double, ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outYawPitchRoll As Double) As Long
Private Declare PtrSafe Function dllComputeAdaptiveKp Lib "Orvanta.dll" Alias "ComputeAdaptiveKp" ( _
    ByVal accNorm As Double, ByVal kpMax As Double, ByVal kpMin As Double, ByVal innerHigh As Double, _
    ByVal outerHigh As Double, ByVal innerLow As Double, ByVal outerLow As Double, _
    ByVal gravity As Double, ByRef outKp As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionSeriesByMahony Lib "Orvanta.dll" Alias "UpdateQuaternionSeriesByMahony" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kp As Double, ByVal ki As Double, _
    ByVal gravity As Double, ByRef outQuaternions As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollSeriesByMahony Lib "Orvanta.dll" Alias "UpdateYawPitchRollSeriesByMahony" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kp As Double, ByVal ki As Double, _
    ByVal gravity As Double, ByRef outYawPitchRolls As Double) As Long
Private Declare PtrSafe Function dllUpdateQuaternionSeriesByMahonyAdaptive Lib "Orvanta.dll" Alias "UpdateQuaternionSeriesByMahonyAdaptive" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kpMax As Double, ByVal kpMin As Double, _
    ByVal innerHigh As Double, ByVal outerHigh As Double, ByVal innerLow As Double, _
    ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outQuaternions As Double) As Long
Private Declare PtrSafe Function dllUpdateYawPitchRollSeriesByMahonyAdaptive Lib "Orvanta.dll" Alias "UpdateYawPitchRollSeriesByMahonyAdaptive" ( _
    ByRef initialQuaternion As Double, ByRef gyroSamples As Double, ByRef accSamples As Double, _
    ByVal count As Long, ByVal dt As Double, ByVal kpMax As Double, ByVal kpMin As Double, _
    ByVal innerHigh As Double, ByVal outerHigh As Double, ByVal innerLow As Double, _
    ByVal outerLow As Double, ByVal ki As Double, ByVal gravity As Double, _
    ByRef outYawPitchRolls As Double) As Long

' ---- Window statistics, stillness, initial attitude
Private Declare PtrSafe Function dllGetMeanVector3 Lib "Orvanta.dll" Alias "GetMeanVector3" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outMean As Double) As Long
Private Declare PtrSafe Function dllGetVarianceVector3 Lib "Orvanta.dll" Alias "GetVarianceVector3" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outVariance As Double) As Long
Private Declare PtrSafe Function dllGetMeanNorm Lib "Orvanta.dll" Alias "GetMeanNorm" ( _
    ByRef samples As Double, ByVal count As Long, ByRef outMeanNorm As Double) As Long
Private Declare PtrSafe Function dllIsStableAccWindow Lib "Orvanta.dll" Alias "IsStableAccWindow" ( _
    ByRef acc As Double, ByVal count As Long, ByVal maxVariance As Double, ByVal minNorm As Double, _
    ByVal maxNorm As Double, ByRef outIsStable As Long) As Long
Private Declare PtrSafe Function dllGetInitialQuaternionFromAcc Lib "Orvanta.dll" Alias "GetInitialQuaternionFromAcc" ( _
    ByRef acc As Double, ByVal count As Long, ByVal maxVariance As Double, ByVal minNorm As Double, _
    ByVal maxNorm As Double, ByRef outQuaternion As Double) As Long

' ---- Six-position calibration and applying calibrations
Private Declare PtrSafe Function dllGetBiasCalibrationParameters Lib "Orvanta.dll" Alias "GetBiasCalibrationParameters" ( _
    ByRef acc As Double, ByRef gyro As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Private Declare PtrSafe Function dllGetIMUCalibrationParameters Lib "Orvanta.dll" Alias "GetIMUCalibrationParameters" ( _
    ByRef acc As Double, ByRef gyro As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Private Declare PtrSafe Function dllGetBiasCalibrationParameters6 Lib "Orvanta.dll" Alias "GetBiasCalibrationParameters6" ( _
    ByRef rows As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Private Declare PtrSafe Function dllGetIMUCalibrationParameters6 Lib "Orvanta.dll" Alias "GetIMUCalibrationParameters6" ( _
    ByRef rows As Double, ByVal count As Long, _
    ByVal samplePeriod As Double, ByVal windowDuration As Double, ByVal stepDuration As Double, _
    ByVal maxTiltAngle As Double, ByVal maxVariance As Double, ByVal gravity As Double, _
    ByVal minScale As Double, ByVal maxScale As Double, ByRef outParameters As Double) As Long
Private Declare PtrSafe Function dllApplyCalibration Lib "Orvanta.dll" Alias "ApplyCalibration" ( _
    ByRef samples As Double, ByVal count As Long, ByRef calibration As Double, _
    ByRef outSamples As Double) As Long
Private Declare PtrSafe Function dllApplyIMUCalibration Lib "Orvanta.dll" Alias "ApplyIMUCalibration" ( _
    ByRef samples As Double, ByVal count As Long, ByVal columns As Long, ByRef calibration As Double, _
    ByVal calibrationCount As Long, ByRef outSamples As Double) As Long

' Loading the DLL, naming its file and version, explaining Windows errors.
' The handles and pointers are LongPtr, so that the same lines compile in
' 32-bit and 64-bit Office.
Private Declare PtrSafe Function LoadLibraryExW Lib "kernel32" ( _
    ByVal fileName As LongPtr, ByVal reserved As LongPtr, ByVal flags As Long) As LongPtr
Private Declare PtrSafe Function GetModuleHandleW Lib "kernel32" (ByVal moduleName As LongPtr) As LongPtr
Private Declare PtrSafe Function GetModuleFileNameW Lib "kernel32" ( _
    ByVal module As LongPtr, ByVal buffer As LongPtr, ByVal size As Long) As Long
Private Declare PtrSafe Function GetFileAttributesW Lib "kernel32" (ByVal fileName As LongPtr) As Long
Private Declare PtrSafe Function GetDriveTypeW Lib "kernel32" (ByVal rootPath As LongPtr) As Long
Private Declare PtrSafe Function QueryDosDeviceW Lib "kernel32" ( _
    ByVal deviceName As LongPtr, ByVal targetPath As LongPtr, ByVal size As Long) As Long
Private Declare PtrSafe Function FormatMessageW Lib "kernel32" ( _
    ByVal flags As Long, ByVal source As LongPtr, ByVal messageId As Long, ByVal languageId As Long, _
    ByVal buffer As LongPtr, ByVal size As Long, ByVal arguments As LongPtr) As Long
Private Declare PtrSafe Function GetFileVersionInfoSizeW Lib "version" ( _
    ByVal fileName As LongPtr, ByRef handle As Long) As Long
Private Declare PtrSafe Function GetFileVersionInfoW Lib "version" ( _
    ByVal fileName As LongPtr, ByVal handle As Long, ByVal size As Long, ByRef data As Byte) As Long
Private Declare PtrSafe Function VerQueryValueW Lib "version" ( _
    ByRef block As Byte, ByVal subBlock As LongPtr, ByRef buffer As LongPtr, ByRef length As Long) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" ( _
    ByRef destination As Any, ByVal source As LongPtr, ByVal length As LongPtr)

' LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR Or LOAD_LIBRARY_SEARCH_SYSTEM32: the DLL's
' own imports come from its folder and System32 only, never from the current
' folder or PATH.
Private Const kLoadFlags As Long = &H900
Private Const kInvalidAttributes As Long = -1   ' INVALID_FILE_ATTRIBUTES
Private Const kDirectoryAttribute As Long = &H10
Private Const kMessageFlags As Long = &H1200    ' FORMAT_MESSAGE_FROM_SYSTEM Or _IGNORE_INSERTS
Private Const kLongestPath As Long = 32768
Private Const kRemoteDrive As Long = 4         ' DRIVE_REMOTE

' A quiet NaN is made from its bits: VBA arithmetic cannot produce one.
Private Type DoubleBits
    value As Double
End Type
Private Type DoubleWords
    low As Long
    high As Long
End Type
' ==== Platform declarations (end)

Private libraryFile As String      ' the Orvanta.dll in use; "" until one is loaded
Private loadFailure As String      ' why the last search found none
Private passedOver As String       ' the folders a successful search passed over, and why
Private failedAt As Double         ' when it failed, PlatformSeconds
Private lastFailure As String      ' the message of the last failure, for calls from macros
Private lastFailureKey As String   ' the cell it came from ("" for a macro)
Private messageKeys() As String    ' the cells whose last call failed, by CellKey
Private messageTexts() As String   ' and their messages
Private messageCount As Long
Private callerKey As String        ' the cell being calculated, "" in a call from a macro
Private callerCells As Double      ' the cell count of its formula's block
Private currentFunction As String  ' the worksheet function being evaluated
Private registerFailure As String  ' why OrvantaRegisterFunctions could not describe a function
Private cellErrorValue As Variant  ' the error value of an input cell, handed on

' ==== Platform procedures (begin)
' Each one is a single Windows or Excel call with no decision of its own; the
' decisions are made by the procedures after the end mark.

' Loads file (a full path) into Excel; returns 0, or the Windows error code.
Private Function PlatformLoadLibrary(ByVal file As String) As Long
    If LoadLibraryExW(StrPtr(file), 0, kLoadFlags) <> 0 Then Exit Function
    PlatformLoadLibrary = Err.LastDllError
    If PlatformLoadLibrary = 0 Then PlatformLoadLibrary = -1
End Function

' The full path of the Orvanta.dll that Excel has already loaded, or "".
Private Function PlatformLoadedLibrary() As String
    Dim module As LongPtr, buffer As String, length As Long
    module = GetModuleHandleW(StrPtr(kLibraryFile))
    If module = 0 Then Exit Function
    buffer = String$(kLongestPath, vbNullChar)
    length = GetModuleFileNameW(module, StrPtr(buffer), kLongestPath)
    PlatformLoadedLibrary = Left$(buffer, length)
End Function

' 0 when nothing is at path, 1 for a file, 2 for a folder. Unlike Dir, it
' takes any Unicode path and leaves the caller's own Dir loop alone.
Private Function PlatformPathKind(ByVal path As String) As Long
    Dim attributes As Long
    attributes = GetFileAttributesW(StrPtr(path))
    If attributes = kInvalidAttributes Then Exit Function
    If (attributes And kDirectoryAttribute) <> 0 Then PlatformPathKind = 2 Else PlatformPathKind = 1
End Function

' GetDriveTypeW of the drive letter's root, "Z:\": 4 for a mapped network
' drive (DRIVE_REMOTE), 3 for a local disk, 1 when there is no such drive.
Private Function PlatformDriveType(ByVal letter As String) As Long
    Dim root As String
    root = letter & ":\"
    PlatformDriveType = GetDriveTypeW(StrPtr(root))
End Function

' What the drive letter stands for (QueryDosDeviceW of "Z:"): a SUBST drive
' gives \??\ and its folder, a mapped drive its redirector's device; "" if
' Windows tells nothing.
Private Function PlatformDriveTarget(ByVal letter As String) As String
    Dim device As String, buffer As String, length As Long
    device = letter & ":"
    buffer = String$(kLongestPath, vbNullChar)
    length = QueryDosDeviceW(StrPtr(device), StrPtr(buffer), kLongestPath)
    If length = 0 Then Exit Function
    PlatformDriveTarget = Left$(buffer, InStr(buffer, vbNullChar) - 1)
End Function

' Windows' own text for an error code, in the user's language; "" if none.
Private Function PlatformSystemMessage(ByVal code As Long) As String
    Dim buffer As String, length As Long
    buffer = String$(1024, vbNullChar)
    length = FormatMessageW(kMessageFlags, 0, code, 0, StrPtr(buffer), 1024, 0)
    PlatformSystemMessage = Left$(buffer, length)
End Function

' The file version a.b.c.d from the version resource of file, or "".
Private Function PlatformFileVersion(ByVal file As String) As String
    Dim size As Long, handle As Long, data() As Byte, info As LongPtr, length As Long
    Dim words(0 To 3) As Long
    size = GetFileVersionInfoSizeW(StrPtr(file), handle)
    If size = 0 Then Exit Function
    ReDim data(0 To size - 1)
    If GetFileVersionInfoW(StrPtr(file), 0, size, data(0)) = 0 Then Exit Function
    If VerQueryValueW(data(0), StrPtr("\"), info, length) = 0 Then Exit Function
    If length < 16 Then Exit Function
    RtlMoveMemory words(0), info, 16  ' signature, structure version, file version high, low
    PlatformFileVersion = HighWord(words(2)) & "." & LowWord(words(2)) & "." & _
                          HighWord(words(3)) & "." & LowWord(words(3))
End Function

Private Function HighWord(ByVal value As Long) As Long
    HighWord = (value And &H7FFF0000) \ &H10000
    If value < 0 Then HighWord = HighWord Or &H8000&
End Function

Private Function LowWord(ByVal value As Long) As Long
    LowWord = value And &HFFFF&
End Function

' Seconds since midnight, for the pause between two searches.
Private Function PlatformSeconds() As Double
    PlatformSeconds = Timer
End Function

' The cell whose formula is being calculated: key names it as
' [workbook]sheet!address and cellCount is the size of its formula's block;
' False for a call from a macro.
Private Function PlatformCaller(ByRef key As String, ByRef cellCount As Double) As Boolean
    Dim caller As Object
    If TypeName(Application.Caller) <> "Range" Then Exit Function
    Set caller = Application.Caller
    key = CellKey(caller)
    cellCount = caller.CountLarge
    PlatformCaller = True
End Function

' The name of the workbook of a worksheet.
Private Function PlatformWorkbookName(ByVal sheet As Object) As String
    PlatformWorkbookName = sheet.Parent.Name
End Function

' The number of cells of a range: CountLarge, as a whole sheet overflows Count.
Private Function PlatformCellCount(ByVal cells As Object) As Double
    PlatformCellCount = cells.CountLarge
End Function

' Tells the user something after a macro run from Excel's macro list.
Private Sub PlatformNotify(ByVal message As String)
    MsgBox message, vbInformation, "Orvanta"
End Sub

' The cells of a range as Value2 gives them: one Variant array read in a
' single call, numbers (dates and currency too) as Double, text as String,
' error cells as error values, blank cells Empty; a single cell as one value.
Private Function RangeValues(ByVal cells As Object) As Variant
    RangeValues = cells.Value2
End Function

' The cells of a range as Value gives them: as Value2, except that a cell
' formatted as a date or a time is a Date, which tells a timestamp (a count
' of days) from a number.
Private Function RangeTypedValues(ByVal cells As Object) As Variant
    RangeTypedValues = cells.Value
End Function

' A quiet NaN: the library's missing value.
Private Function MissingSample() As Double
    Dim words As DoubleWords, bits As DoubleBits
    words.high = &H7FF80000
    LSet bits = words
    MissingSample = bits.value
End Function

' The folder given with OrvantaSetLibraryFolder, kept in the user's registry.
Private Function StoredFolder() As String
    StoredFolder = GetSetting("Orvanta", "Library", "Folder", "")
End Function

Private Sub StoreFolder(ByVal folder As String)
    If folder = "" Then
        On Error Resume Next  ' nothing to delete
        DeleteSetting "Orvanta", "Library", "Folder"
    Else
        SaveSetting "Orvanta", "Library", "Folder", folder
    End If
End Sub

' ==== Platform procedures (end)

' ---- Finding and loading the library

' Sets the folder that holds x64\Orvanta.dll and x86\Orvanta.dll, kept for
' this user in every workbook; "" forgets it. Run it once, for example from
' the Immediate window: OrvantaSetLibraryFolder "D:\Orvanta". Excel keeps a
' DLL loaded until it closes, so a new folder takes effect when no
' Orvanta.dll is loaded yet. A network folder is used only when set here (or
' in ORVANTA_DLL_FOLDER).
Public Sub OrvantaSetLibraryFolder(ByVal folder As String)
    StoreFolder folder
    loadFailure = ""
End Sub

' The macro form of OrvantaSetLibraryFolder: asks for the folder.
Public Sub OrvantaChooseLibraryFolder()
    With Application.FileDialog(4)  ' msoFileDialogFolderPicker
        .Title = "The folder holding x64\" & kLibraryFile & " and x86\" & kLibraryFile
        If .Show = -1 Then OrvantaSetLibraryFolder .SelectedItems(1)
    End With
End Sub

' Raises kNoLibrary, with the reasons, unless a library is loaded or can be
' loaded now. A failed search is remembered for kRetrySeconds, so that a
' sheet of many formulas (or an unreachable network folder) does not search
' once per cell; =OrvantaInfo() and a new folder search at once.
Private Sub RequireLibrary()
    If libraryFile <> "" Then Exit Sub
    If loadFailure <> "" And Not RetryDue(failedAt, PlatformSeconds()) Then
        Err.Raise kNoLibrary, "Orvanta", loadFailure
    End If
    If Not FindLibrary() Then Err.Raise kNoLibrary, "Orvanta", loadFailure
End Sub

' True when a search that failed at failedSeconds may run again at
' nowSeconds (seconds since midnight, so a clock that went back is midnight).
Private Function RetryDue(ByVal failedSeconds As Double, ByVal nowSeconds As Double) As Boolean
    Dim elapsed As Double
    elapsed = nowSeconds - failedSeconds
    If elapsed < 0 Then elapsed = elapsed + 86400
    RetryDue = (elapsed >= kRetrySeconds)
End Function

' Searches the folders of LibrarySearchPlan in order and loads the first
' Orvanta.dll of this module's version found there; keeps the reasons in
' loadFailure when there is none.
Private Function FindLibrary() As Boolean
    Dim plan As Variant, entry As Variant, report As String, held As String, reason As String, i As Long
    Dim roots As Variant
    roots = OneDriveRoots()
    plan = LibrarySearchPlan(StoredFolder(), Environ(kFolderVariable), ThisWorkbook.Path, roots, _
                             NetworkDriveLetters(ThisWorkbook.Path, roots))
    held = PlatformLoadedLibrary()
    For i = 0 To UBound(plan)
        entry = plan(i)
        If entry(3) <> "" Then
            AddNote report, entry(0) & ": " & entry(3)
        ElseIf PlatformPathKind(entry(2)) <> 1 Then
            AddNote report, entry(0) & ": " & entry(2) & " not found"
        Else
            reason = VersionRefusal(PlatformFileVersion(entry(2)))
            If reason <> "" Then
                AddNote report, entry(0) & ": " & entry(2) & " " & reason
            ElseIf held <> "" Then
                reason = HeldLibraryRefusal(held, entry(2))
                If reason = "" Then
                    libraryFile = held
                    passedOver = report
                    FindLibrary = True
                    Exit Function
                End If
                AddNote report, reason
                Exit For
            Else
                reason = LoadLibraryFile(entry(2))
                If reason = "" Then
                    passedOver = report
                    FindLibrary = True
                    Exit Function
                End If
                AddNote report, entry(0) & ": " & entry(2) & " did not load, " & reason
            End If
        End If
    Next i
    If report = "" Then
        report = "no folder to look in: save the workbook holding the module beside x64\ and x86\, " & _
                 "or set the folder with OrvantaSetLibraryFolder"
    ElseIf held <> "" And reason = "" Then
        AddNote report, "Excel holds " & held & ", which is in none of these folders"
    End If
    loadFailure = "no " & kBitness & " " & kLibraryFile & " could be loaded: " & report
    failedAt = PlatformSeconds()
End Function

' Loads file; "" when it loaded, else why not.
Private Function LoadLibraryFile(ByVal file As String) As String
    Dim code As Long
    code = PlatformLoadLibrary(file)
    If code = 0 Then
        libraryFile = file
    Else
        LoadLibraryFile = LoadErrorText(code, PlatformSystemMessage(code))
    End If
End Function

' The local sync folders of OneDrive that exist, as (variable, folder) pairs.
Private Function OneDriveRoots() As Variant
    Dim names As Variant, roots() As Variant, count As Long, i As Long, folder As String
    names = Array("OneDriveCommercial", "OneDriveConsumer", "OneDrive")
    ReDim roots(0 To UBound(names))
    For i = 0 To UBound(names)
        folder = Environ(names(i))
        If folder <> "" Then
            If PlatformPathKind(folder) = 2 Then
                roots(count) = Array(names(i), folder)
                count = count + 1
            End If
        End If
    Next i
    If count = 0 Then
        OneDriveRoots = Array()
    Else
        ReDim Preserve roots(0 To count - 1)
        OneDriveRoots = roots
    End If
End Function

' The folders to search, in order, from the module's three sources: the
' folder set with OrvantaSetLibraryFolder, the environment variable
' ORVANTA_DLL_FOLDER and the folder of the workbook or add-in holding this
' module (a OneDrive address mapped to its local sync folder with roots, the
' pairs of OneDriveRoots). The folder of a workbook that merely calls a
' function is never searched: opening a workbook must not load a DLL that
' came with it. networkDrives holds the letters of the drives that reach
' a network (NetworkDriveLetters): a folder on one counts as a network folder.
' One entry per source that names a folder: Array(source, folder, file,
' refusal), refusal "" for a file to try, else why not.
Private Function LibrarySearchPlan(ByVal storedSetting As String, ByVal environmentFolder As String, _
                                   ByVal moduleFolder As String, ByVal roots As Variant, _
                                   ByVal networkDrives As String) As Variant
    Dim sources As Variant, folders As Variant, plan() As Variant, count As Long, i As Long, j As Long
    Dim folder As String, source As String, refusal As String, mapped As String
    sources = Array("the folder set by OrvantaSetLibraryFolder", "the environment variable " & kFolderVariable, _
                    "the folder of the workbook holding the Orvanta module")
    folders = Array(Trim$(storedSetting), Trim$(environmentFolder), Trim$(moduleFolder))
    ReDim plan(0 To 2)
    For i = 0 To 2
        folder = folders(i)
        source = sources(i)
        refusal = ""
        If folder <> "" Then
            If i = 2 And IsWebAddress(folder) Then
                mapped = OneDriveLocalFolder(folder, roots)
                If mapped <> "" Then
                    source = source & " (" & folder & ", synced to " & mapped & ")"
                    folder = mapped
                End If
            End If
            folders(i) = folder
            If IsWebAddress(folder) Then
                refusal = "a web address, " & folder & " (a workbook on OneDrive or SharePoint that is not " & _
                          "synced to this computer), from which Windows loads no DLL: set a local folder with " & _
                          "OrvantaSetLibraryFolder or " & kFolderVariable
            ElseIf Not IsFullPath(folder) Then
                refusal = folder & " is not a full path (such as D:\Orvanta)"
            ElseIf i = 2 And IsNetworkFolder(folder, networkDrives) Then
                refusal = folder & " is a network folder, from which the module loads a DLL only when told " & _
                          "to: OrvantaSetLibraryFolder """ & folder & """ allows it"
            Else
                For j = 0 To i - 1
                    If SameFolder(folders(j), folder) Then refusal = "the same folder as " & sources(j)
                Next j
            End If
            plan(count) = Array(source, folder, JoinPath(JoinPath(folder, kBitnessFolder), kLibraryFile), refusal)
            count = count + 1
        End If
    Next i
    If count = 0 Then
        LibrarySearchPlan = Array()
    Else
        ReDim Preserve plan(0 To count - 1)
        LibrarySearchPlan = plan
    End If
End Function

' The local folder of a OneDrive address: personal OneDrive
' (https://d.docs.live.net/<id>/...) under OneDriveConsumer or OneDrive, work
' or school OneDrive (https://<tenant>-my.sharepoint.com/personal/<user>/
' Documents/...) under OneDriveCommercial or OneDrive; "" for any other
' address (a SharePoint site's library is synced under a name that the
' address does not give) or when no such sync folder is in roots.
Private Function OneDriveLocalFolder(ByVal address As String, ByVal roots As Variant) As String
    Dim lower As String, rest As String, wanted As Variant, parts As Variant, i As Long, j As Long, k As Long
    Dim skip As Long
    lower = LCase$(address)
    If lower Like "https://d.docs.live.net/*" Then
        rest = Mid$(address, Len("https://d.docs.live.net/") + 1)
        skip = 1  ' the drive's id
        wanted = Array("OneDriveConsumer", "OneDrive")
    ElseIf lower Like "https://*-my.sharepoint.com/personal/*/documents*" Then
        rest = Mid$(address, InStr(lower, "/personal/") + Len("/personal/"))
        skip = 2  ' the user, "Documents"
        wanted = Array("OneDriveCommercial", "OneDrive")
    Else
        Exit Function
    End If
    parts = Split(rest, "/")
    If UBound(parts) < skip - 1 Then Exit Function
    If skip = 2 Then
        If LCase$(parts(1)) <> "documents" Then Exit Function
    End If
    For k = 0 To UBound(wanted)
        For i = 0 To UBound(roots)
            If StrComp(roots(i)(0), wanted(k), vbTextCompare) = 0 Then
                OneDriveLocalFolder = roots(i)(1)
                For j = skip To UBound(parts)
                    If parts(j) <> "" Then OneDriveLocalFolder = JoinPath(OneDriveLocalFolder, UrlDecoded(parts(j)))
                Next j
                Exit Function
            End If
        Next i
    Next k
End Function

' A path element of an address with its %XX escapes of ASCII characters decoded.
Private Function UrlDecoded(ByVal text As String) As String
    Dim i As Long, code As String
    i = 1
    Do While i <= Len(text)
        code = Mid$(text, i + 1, 2)
        If Mid$(text, i, 1) = "%" And code Like "[0-7][0-9A-Fa-f]" Then
            UrlDecoded = UrlDecoded & Chr$(CLng("&H" & code))
            i = i + 3
        Else
            UrlDecoded = UrlDecoded & Mid$(text, i, 1)
            i = i + 1
        End If
    Loop
End Function

' Why the file of version fileVersion ("a.b.c.d", "" without a version
' resource) is not the library of this module; "" when it is.
Private Function VersionRefusal(ByVal fileVersion As String) As String
    If fileVersion = "" Then
        VersionRefusal = "has no version, so it is not an Orvanta.dll of release " & OrvantaVersion
    ElseIf fileVersion <> OrvantaVersion And Left$(fileVersion, Len(OrvantaVersion) + 1) <> OrvantaVersion & "." Then
        VersionRefusal = "is version " & fileVersion & ", this module is " & OrvantaVersion & _
                         ": use the DLLs of the module's own release"
    End If
End Function

' Why the Orvanta.dll that Excel already holds, held, cannot serve when the
' module would load file; "" when they are the same file.
Private Function HeldLibraryRefusal(ByVal held As String, ByVal file As String) As String
    If SameFolder(held, file) Then Exit Function
    HeldLibraryRefusal = "Excel already holds another " & kLibraryFile & ", " & held & ", not " & file & _
                         ": close every Excel window and open the workbook again"
End Function

Private Function IsWebAddress(ByVal folder As String) As Boolean
    IsWebAddress = LCase$(folder) Like "http*://*"
End Function

' A drive path (D:\...), a network path (\\server\share), or on a system
' whose separator is "/", a path from the root.
Private Function IsFullPath(ByVal folder As String) As Boolean
    IsFullPath = (folder Like "[A-Za-z]:[\/]*") Or (Left$(folder, 2) = "\\") Or (Left$(folder, 2) = "//")
    If kPathSeparator = "/" And Left$(folder, 1) = "/" Then IsFullPath = True
End Function

' A UNC path (\\server\share, //server/share, \\?\UNC\...), a WebDAV one
' (\\host@SSL\...), or a folder on one of networkDrives (letters such as
' "Z"): anything under \\ except a drive in the \\?\D:\ form, which counts as
' its drive does.
Private Function IsNetworkFolder(ByVal folder As String, ByVal networkDrives As String) As Boolean
    Dim letter As String
    letter = DriveLetter(folder)
    If letter <> "" Then
        IsNetworkFolder = (InStr(1, networkDrives, letter, vbTextCompare) > 0)
    Else
        IsNetworkFolder = (Replace(Left$(folder, 2), "/", "\") = "\\")
    End If
End Function

' The drive letter of D:\... or \\?\D:\... (\\.\D:\...); "" for any other path.
Private Function DriveLetter(ByVal folder As String) As String
    Dim path As String
    path = Replace(folder, "/", "\")
    If path Like "\\[?.]\[A-Za-z]:*" Then path = Mid$(path, 5)
    If path Like "[A-Za-z]:*" Then DriveLetter = UCase$(Left$(path, 1))
End Function

' The letters of the drives under folder and the OneDrive sync folders of
' roots that reach a network: mapped drives, and SUBST drives that stand for
' a network folder or for a folder on such a drive (followed drive by drive).
Private Function NetworkDriveLetters(ByVal folder As String, ByVal roots As Variant) As String
    Dim folders() As String, letter As String, i As Long
    ReDim folders(0 To UBound(roots) + 1)
    folders(0) = folder
    For i = 0 To UBound(roots)
        folders(i + 1) = roots(i)(1)
    Next i
    For i = 0 To UBound(folders)
        letter = DriveLetter(folders(i))
        If letter <> "" Then
            If InStr(NetworkDriveLetters, letter) = 0 Then
                If DriveReachesNetwork(letter) Then NetworkDriveLetters = NetworkDriveLetters & letter
            End If
        End If
    Next i
End Function

Private Function DriveReachesNetwork(ByVal letter As String) As Boolean
    Dim hops As Long, target As String
    For hops = 1 To 26  ' a SUBST chain visits each letter once at most
        target = PlatformDriveTarget(letter)
        If IsNetworkDrive(PlatformDriveType(letter), target) Then
            DriveReachesNetwork = True
            Exit Function
        End If
        letter = SubstitutedDrive(target)
        If letter = "" Then Exit Function
    Next hops
End Function

' A drive of type driveType (GetDriveTypeW) standing for target
' (QueryDosDeviceW) reaches a network: a mapped drive, or a SUBST of a UNC
' folder, which Windows may report as a local disk.
Private Function IsNetworkDrive(ByVal driveType As Long, ByVal target As String) As Boolean
    Dim device As String
    device = LCase$(Replace(target, "/", "\"))
    IsNetworkDrive = (driveType = kRemoteDrive) Or (device Like "\[?][?]\unc\*") Or _
                     (device Like "\device\lanmanredirector\*") Or (device Like "\device\mup\*") Or _
                     (device Like "\device\webdavredirector\*")
End Function

' The drive that a SUBST drive standing for target (\??\D:\...) is on; "" for
' any other target.
Private Function SubstitutedDrive(ByVal target As String) As String
    If Replace(target, "/", "\") Like "\[?][?]\[A-Za-z]:*" Then SubstitutedDrive = UCase$(Mid$(target, 5, 1))
End Function

' Two paths name the same folder or file: case ignored, as Windows does, and
' a trailing separator too.
Private Function SameFolder(ByVal a As String, ByVal b As String) As Boolean
    SameFolder = (StrComp(TrimSeparator(a), TrimSeparator(b), vbTextCompare) = 0)
End Function

Private Function TrimSeparator(ByVal path As String) As String
    TrimSeparator = path
    Do While Len(TrimSeparator) > 1 And (Right$(TrimSeparator, 1) = kPathSeparator Or Right$(TrimSeparator, 1) = "/")
        TrimSeparator = Left$(TrimSeparator, Len(TrimSeparator) - 1)
    Loop
End Function

Private Function JoinPath(ByVal folder As String, ByVal name As String) As String
    If Right$(folder, 1) = kPathSeparator Or Right$(folder, 1) = "/" Then
        JoinPath = folder & name
    Else
        JoinPath = folder & kPathSeparator & name
    End If
End Function

' A load failure explained: Windows' own text for the code (systemText), and
' what it means for this DLL where the code has a usual cause here.
Private Function LoadErrorText(ByVal code As Long, ByVal systemText As String) As String
    Dim hint As String
    Select Case code
    Case 193
        hint = "not a DLL for " & kBitness & " Office (the other bitness?)"
    Case 126
        hint = "a DLL that it needs is missing"
    Case 5
        hint = "access denied (an antivirus or the file's permissions)"
    Case 1260
        hint = "blocked by a company policy (AppLocker or Software Restriction): ask IT to allow the folder"
    Case 87
        hint = "this Windows lacks the safe DLL search of update KB2533623"
    Case 225
        hint = "an antivirus found a threat in the file"
    Case 4551
        hint = "blocked by Windows' application control (WDAC): ask IT to allow the file"
    End Select
    LoadErrorText = "Windows error " & code
    systemText = Trim$(Replace(Replace(systemText, vbCr, " "), vbLf, " "))
    If systemText <> "" Then LoadErrorText = LoadErrorText & ", " & systemText
    If hint <> "" Then LoadErrorText = LoadErrorText & " (" & hint & ")"
End Function

Private Sub AddNote(ByRef report As String, ByVal note As String)
    If report <> "" Then report = report & "; "
    report = report & note
End Sub

' ---- Diagnostics

' =OrvantaInfo(): the module's version and Office's bitness, then the DLL in
' use and its version, or why none could be loaded (searching again now).
Public Function OrvantaInfo() As Variant
    On Error GoTo Failed
    Dim text As String, version As String
    text = "Orvanta module " & OrvantaVersion & " in " & kBitness & " Office; "
    If libraryFile = "" Then FindLibrary
    If libraryFile = "" Then
        text = text & loadFailure
    Else
        text = text & "library " & libraryFile
        version = PlatformFileVersion(libraryFile)
        If version <> "" Then text = text & ", version " & version
        If passedOver <> "" Then text = text & " (passed over: " & passedOver & ")"
    End If
    OrvantaInfo = text
    Exit Function
Failed:
    OrvantaInfo = "Orvanta module " & OrvantaVersion & ": " & Err.Description
End Function

' =OrvantaLastError([cell]): the message of the last call of the Orvanta
' function in cell ("" when it succeeded), naming the function. Without an
' argument, the last failure of any call, which is what a macro reads after
' a worksheet function returned an error value; it is volatile, so F9 brings
' it up to date.
Public Function OrvantaLastError(Optional ByVal cell As Variant) As Variant
    On Error Resume Next
    Dim cells As Object
    If IsMissing(cell) Then
        Application.Volatile
        OrvantaLastError = lastFailure
    ElseIf IsObject(cell) Then
        Set cells = cell
        OrvantaLastError = CellMessage(CellKey(cells))
    Else
        OrvantaLastError = CVErr(kErrValue)
    End If
End Function

' The key of a cell for the messages: [workbook]sheet!address of its top left cell.
Private Function CellKey(ByVal cells As Object) As String
    CellKey = "[" & PlatformWorkbookName(cells.Worksheet) & "]" & cells.Worksheet.Name & "!" & _
              cells.Cells(1, 1).Address(False, False)
End Function

' The cells' messages are kept in two plain arrays rather than a
' Collection: a Collection's keys cannot be tested without raising an error,
' and errors raised from within an error handler are not handled alike by
' every VBA host. Only failed cells are kept, so the list stays short.
Private Function CellMessage(ByVal key As String) As String
    Dim i As Long
    i = MessageIndex(key)
    If i >= 0 Then CellMessage = messageTexts(i)
End Function

Private Function MessageIndex(ByVal key As String) As Long
    Dim i As Long
    For i = 0 To messageCount - 1
        If messageKeys(i) = key Then
            MessageIndex = i
            Exit Function
        End If
    Next i
    MessageIndex = -1
End Function

' Keeps message for the cell key; "" forgets the cell's message.
Private Sub KeepCellMessage(ByVal key As String, ByVal message As String)
    Dim i As Long
    i = MessageIndex(key)
    If message = "" Then
        If i < 0 Then Exit Sub
        messageCount = messageCount - 1
        messageKeys(i) = messageKeys(messageCount)
        messageTexts(i) = messageTexts(messageCount)
    ElseIf i >= 0 Then
        messageTexts(i) = message
    Else
        If messageCount = 0 Then
            ReDim messageKeys(0 To 15)
            ReDim messageTexts(0 To 15)
        ElseIf messageCount > UBound(messageKeys) Then
            ReDim Preserve messageKeys(0 To 2 * messageCount - 1)
            ReDim Preserve messageTexts(0 To 2 * messageCount - 1)
        End If
        messageKeys(messageCount) = key
        messageTexts(messageCount) = message
        messageCount = messageCount + 1
    End If
End Sub

' Every worksheet function starts with this: it names the call for the
' messages, forgets the caller's previous message (a call that succeeds
' leaves none) and makes sure a library is loaded.
Private Sub BeginCall(ByVal functionName As String)
    currentFunction = functionName
    callerKey = ""
    callerCells = 0
    If Not PlatformCaller(callerKey, callerCells) Then callerKey = ""
    If callerKey <> "" Then KeepCellMessage callerKey, ""
    If lastFailureKey = callerKey Then lastFailure = ""
    RequireLibrary
End Sub

' The error value for the error being handled, its message kept for
' OrvantaLastError. With no library, a formula of one cell shows a text that
' says so, and other calls get #NULL!, so that neither looks like an #N/A
' handed on from the data.
Private Function Failure() As Variant
    Dim message As String
    Select Case Err.Number
    Case kCellError
        Failure = cellErrorValue
    Case kNoResult
        Failure = CVErr(kErrNum)
    Case kMissingSample
        Failure = CVErr(kErrNA)
    Case kNoLibrary
        If callerKey <> "" And callerCells = 1 Then
            Failure = kNoLibraryText
        Else
            Failure = CVErr(kErrNull)
        End If
    Case Else
        Failure = CVErr(kErrValue)
    End Select
    If Err.Number = kBadArgument Or Err.Number = kNoResult Or Err.Number = kNoLibrary Or _
       Err.Number = kCellError Or Err.Number = kMissingSample Then
        message = currentFunction & ": " & Err.Description
    Else
        message = currentFunction & ": VBA error " & Err.Number & ", " & Err.Description
    End If
    If callerKey <> "" Then
        KeepCellMessage callerKey, message
        lastFailure = callerKey & ": " & message
    Else
        lastFailure = message
    End If
    lastFailureKey = callerKey
End Function

Private Sub BadArgument(ByVal message As String)
    Err.Raise kBadArgument, "Orvanta", message
End Sub

' Raises kNoResult with reason unless the library answered 1.
Private Sub Check(ByVal result As Long, ByVal reason As String)
    If result = 0 Then Err.Raise kNoResult, "Orvanta", reason
End Sub


' ---- Reading cells and writing results

' The number of dimensions of an array; 0 for a single value.
Private Function DimensionCount(ByRef values As Variant) As Long
    Dim d As Long, probe As Long
    If Not IsArray(values) Then Exit Function
    On Error Resume Next
    Do
        probe = UBound(values, d + 1)
        If Err.Number <> 0 Then Exit Do
        d = d + 1
    Loop
    Err.Clear
    DimensionCount = d
End Function

Private Function IsNumberType(ByVal kind As Long) As Boolean
    Select Case kind
    Case vbDouble, vbSingle, vbLong, vbInteger, vbByte, vbCurrency, vbDecimal, vbDate, 20  ' 20: LongLong
        IsNumberType = True
    End Select
End Function

Private Function RowHoldsNumber(ByRef block As Variant, ByVal r As Long) As Boolean
    Dim c As Long
    For c = LBound(block, 2) To UBound(block, 2)
        If IsNumberType(VarType(block(r, c))) Then
            RowHoldsNumber = True
            Exit Function
        End If
    Next c
End Function

' The name of a cell of the block for messages: its address for a range,
' else its row and column within the array.
Private Function CellName(ByVal cells As Object, ByRef block As Variant, ByVal r As Long, ByVal c As Long, _
                          ByVal argumentName As String) As String
    If cells Is Nothing Then
        CellName = argumentName & ": row " & (r - LBound(block, 1) + 1) & ", column " & _
                   (c - LBound(block, 2) + 1)
    Else
        CellName = argumentName & ": cell " & _
                   cells.Cells(r - LBound(block, 1) + 1, c - LBound(block, 2) + 1).Address(False, False)
    End If
End Function

' Reads source (a range of one area, a 1- or 2-D array, or one number) as a
' 2-D array, block, with cells the range (Nothing for an array), top the
' sheet row of its first row (for an array 1) and unbounded True for a
' whole-column reference, of which only the used rows are read: the rows
' beyond them are blank.
Private Sub LoadBlock(ByVal source As Variant, ByVal argumentName As String, ByRef block As Variant, _
                      ByRef cells As Object, ByRef top As Long, ByRef unbounded As Boolean)
    Set cells = Nothing
    top = 1
    unbounded = False
    ' A range is reached through an Object variable only: LibreOffice fails
    ' on a member of a Variant that holds a number even where not executed.
    If IsObject(source) Then
        If TypeName(source) <> "Range" Then BadArgument argumentName & ": not a range of cells"
        Set cells = source
        If cells.Areas.Count <> 1 Then BadArgument argumentName & ": a range of several areas"
        unbounded = (cells.Rows.Count = cells.Worksheet.Rows.Count)
        If unbounded Then
            Set cells = Application.Intersect(cells, cells.Worksheet.UsedRange)
            If cells Is Nothing Then BadArgument argumentName & ": no number in the cells"
        End If
        ' Refused before it is read: a range such as A2:XFD1048576 would be
        ' billions of cells.
        If cells.Columns.Count > kWidestBlock Then
            BadArgument argumentName & ": " & cells.Columns.Count & " columns, more than the " & kWidestBlock & _
                        " of any Orvanta argument"
        End If
        top = cells.Row
        block = RangeValues(cells)
    Else
        block = source
    End If
    Select Case DimensionCount(block)
    Case 0
        Dim one(1 To 1, 1 To 1) As Variant
        one(1, 1) = block
        block = one
    Case 1
        Dim oneRow() As Variant, i As Long
        ReDim oneRow(1 To 1, 1 To UBound(block) - LBound(block) + 1)
        For i = LBound(block) To UBound(block)
            oneRow(1, i - LBound(block) + 1) = block(i)
        Next i
        block = oneRow
    Case 2
    Case Else
        BadArgument argumentName & ": not a block of cells"
    End Select
End Sub

Private Function RowHoldsText(ByRef block As Variant, ByVal r As Long) As Boolean
    Dim c As Long
    For c = LBound(block, 2) To UBound(block, 2)
        If VarType(block(r, c)) = vbString Then
            If Len(block(r, c)) > 0 Then
                RowHoldsText = True
                Exit Function
            End If
        End If
    Next c
End Function

' The rows of a block that hold its samples, as row numbers counted from
' first, the number of its first row: headings (rows above the first number
' that hold text) are left out, and for a whole-column reference the blank
' rows above the first number too; the blank rows between the headings and
' the first number are missing samples. startRow is the first sample row,
' lastRow the last row that holds a number; False when no row does.
Private Function SampleRows(ByRef block As Variant, ByVal first As Long, ByVal unbounded As Boolean, _
                            ByRef startRow As Long, ByRef lastRow As Long) As Boolean
    Dim r As Long, found As Boolean, firstNumber As Long, afterHeadings As Long
    afterHeadings = LBound(block, 1)
    For r = LBound(block, 1) To UBound(block, 1)
        If RowHoldsNumber(block, r) Then
            found = True
            firstNumber = r
            Exit For
        End If
        If RowHoldsText(block, r) Then afterHeadings = r + 1
    Next r
    If Not found Then Exit Function
    For r = UBound(block, 1) To firstNumber Step -1
        If RowHoldsNumber(block, r) Then Exit For
    Next r
    If unbounded And afterHeadings = LBound(block, 1) Then afterHeadings = firstNumber
    startRow = first + afterHeadings - LBound(block, 1)
    lastRow = first + r - LBound(block, 1)
    SampleRows = True
End Function

' Raises unless a block whose rows are first to first + rowCount - 1 holds
' the rows fromRow to toRow that the call reads (a whole-column reference
' holds every row).
Private Sub RequireRows(ByVal argumentName As String, ByVal first As Long, ByVal rowCount As Long, _
                        ByVal unbounded As Boolean, ByVal fromRow As Long, ByVal toRow As Long, _
                        ByVal otherName As String, ByVal bySheetRow As Boolean)
    Dim unit As String
    If unbounded Then Exit Sub
    If first <= fromRow And first + rowCount - 1 >= toRow Then Exit Sub
    If bySheetRow Then unit = "sheet rows " Else unit = "rows "
    BadArgument argumentName & ": " & unit & first & " to " & (first + rowCount - 1) & ", but " & otherName & _
                " has samples in " & unit & fromRow & " to " & toRow & ": samples of the same instants " & _
                "are paired row by row, so both blocks must cover the same rows"
End Sub

' Copies the rows fromRow to toRow (counted as in SampleRows) of a block into
' values() and gaps(), one row after the other: element i * stride + c of
' values holds row i, column c, times scale; a blank cell, a cell holding ""
' or a row beyond a whole-column reference's used rows is a missing sample,
' NaN, with bit c set in gaps(i) (bit 30 for any column). Text and logical
' cells raise kBadArgument, error cells kCellError, naming the cell.
Private Sub CopyRows(ByRef block As Variant, ByVal cells As Object, ByVal first As Long, ByVal fromRow As Long, _
                     ByVal toRow As Long, ByVal argumentName As String, ByVal scale As Double, _
                     ByRef values() As Double, ByRef gaps() As Long)
    Dim stride As Long, c0 As Long, r As Long, c As Long, k As Long, i As Long, nan As Double, item As Variant
    c0 = LBound(block, 2)
    stride = UBound(block, 2) - c0 + 1
    ReDim values(0 To (toRow - fromRow + 1) * stride - 1)
    ReDim gaps(0 To toRow - fromRow)
    nan = MissingSample()
    For i = 0 To toRow - fromRow
        r = LBound(block, 1) + fromRow - first + i
        If r < LBound(block, 1) Or r > UBound(block, 1) Then
            For c = 0 To stride - 1
                values(k) = nan
                k = k + 1
            Next c
            gaps(i) = GapBits(stride)
        Else
            For c = c0 To c0 + stride - 1
                item = block(r, c)
                If VarType(item) = vbDouble Then  ' what Value2 gives for every number
                    If scale = 1 Then values(k) = item Else values(k) = item * scale
                ElseIf IsMissingCell(item) Then
                    values(k) = nan
                    gaps(i) = gaps(i) Or GapBit(c - c0)
                Else
                    values(k) = OtherCell(item, cells, block, r, c, argumentName) * scale
                End If
                k = k + 1
            Next c
        End If
    Next i
End Sub

Private Function GapBit(ByVal column As Long) As Long
    If column < 30 Then GapBit = kAnyGap Or (2 ^ column) Else GapBit = kAnyGap
End Function

Private Function GapBits(ByVal columns As Long) As Long
    Dim c As Long
    For c = 0 To columns - 1
        GapBits = GapBits Or GapBit(c)
    Next c
End Function

' A blank cell or one holding "" (the empty text of a formula such as
' =IF(..., "", ...)): a missing sample.
Private Function IsMissingCell(ByRef item As Variant) As Boolean
    Select Case VarType(item)
    Case vbEmpty
        IsMissingCell = True
    Case vbString
        IsMissingCell = (Len(item) = 0)
    End Select
End Function

' The value of a cell that is neither a Double nor missing: the number of
' another numeric type; text, logical values and error values raise.
Private Function OtherCell(ByRef item As Variant, ByVal cells As Object, ByRef block As Variant, _
                           ByVal r As Long, ByVal c As Long, ByVal argumentName As String) As Double
    Select Case VarType(item)
    Case vbError
        cellErrorValue = item
        Err.Raise kCellError, "Orvanta", CellName(cells, block, r, c, argumentName) & " holds an error value"
    Case vbString
        BadArgument CellName(cells, block, r, c, argumentName) & " holds text, """ & Left$(item, 40) & _
                    """, not a number"
    Case Else
        If Not IsNumberType(VarType(item)) Then
            BadArgument CellName(cells, block, r, c, argumentName) & " holds " & TypeName(item) & ", not a number"
        End If
        OtherCell = CDbl(item)
    End Select
End Function

' Raises when a cell of sheet row sheetRow of cells (Nothing for an array) is
' formatted as a date or a time: a timestamp column taken into a block, or a
' time difference given as dt, is a count of days, where a reading or seconds
' are expected. One row is enough, as a column is formatted as a whole.
Private Sub RequireNoDates(ByVal cells As Object, ByVal sheetRow As Long, ByVal argumentName As String)
    Dim rowCells As Object, typed As Variant, c As Long
    If cells Is Nothing Then Exit Sub
    Set rowCells = cells.Rows(sheetRow - cells.Row + 1)
    typed = RangeTypedValues(rowCells)
    If Not IsArray(typed) Then
        If VarType(typed) = vbDate Then DateCellRefusal rowCells, 1, argumentName
        Exit Sub
    End If
    For c = LBound(typed, 2) To UBound(typed, 2)
        If VarType(typed(LBound(typed, 1), c)) = vbDate Then DateCellRefusal rowCells, c - LBound(typed, 2) + 1, argumentName
    Next c
End Sub

Private Sub DateCellRefusal(ByVal rowCells As Object, ByVal c As Long, ByVal argumentName As String)
    BadArgument argumentName & ": cell " & rowCells.Cells(1, c).Address(False, False) & " is formatted as a date or " & _
                "a time, a count of days, not a reading or a number of seconds (leave a time column out; " & _
                "give a time step in seconds, as =(A3-A2)*86400, in a cell formatted as a number)"
End Sub

' Reads the samples of source into values() and gaps() (as CopyRows), each
' value times scale; returns the row count and sets stride to the column
' count. Rows after the last one that holds a number are left out.
Private Function ReadBlock(ByVal source As Variant, ByVal argumentName As String, ByRef values() As Double, _
                           ByRef gaps() As Long, ByRef stride As Long, Optional ByVal scale As Double = 1) As Long
    Dim block As Variant, cells As Object, top As Long, unbounded As Boolean, fromRow As Long, toRow As Long
    LoadBlock source, argumentName, block, cells, top, unbounded
    stride = UBound(block, 2) - LBound(block, 2) + 1
    If Not SampleRows(block, top, unbounded, fromRow, toRow) Then BadArgument argumentName & ": no number in the cells"
    RequireNoDates cells, toRow, argumentName
    CopyRows block, cells, top, fromRow, toRow, argumentName, scale, values, gaps
    ReadBlock = toRow - fromRow + 1
End Function

' ReadBlock of a block that must be expectedStride columns wide.
Private Function ReadRows(ByVal source As Variant, ByVal expectedStride As Long, ByRef values() As Double, _
                          ByRef gaps() As Long, ByVal argumentName As String, Optional ByVal scale As Double = 1) As Long
    Dim stride As Long
    ReadRows = ReadBlock(source, argumentName, values, gaps, stride, scale)
    RequireColumns argumentName, stride, expectedStride
End Function

Private Sub RequireColumns(ByVal argumentName As String, ByVal stride As Long, ByVal expectedStride As Long)
    If stride <> expectedStride Then
        BadArgument argumentName & ": " & stride & " columns, expected " & expectedStride
    End If
End Sub

' Reads two blocks of samples taken at the same instants (firstStride and
' secondStride columns) and returns their common row count. Rows are paired
' by sheet row, so that row 7 of one block always meets row 7 of the other
' (for arrays, by their position): the rows read are those from the first
' sample row of either block to the last row where either holds a number,
' and each block must cover them (a whole-column reference always does, its
' rows beyond the data being missing samples).
Private Function ReadPair(ByVal first As Variant, ByVal second As Variant, ByVal firstStride As Long, _
                          ByVal secondStride As Long, ByRef firstValues() As Double, _
                          ByRef secondValues() As Double, ByRef firstGaps() As Long, ByRef secondGaps() As Long, _
                          ByVal firstName As String, ByVal secondName As String, _
                          Optional ByVal firstScale As Double = 1, Optional ByVal secondScale As Double = 1) As Long
    Dim block1 As Variant, cells1 As Object, top1 As Long, unbounded1 As Boolean, start1 As Long, last1 As Long
    Dim block2 As Variant, cells2 As Object, top2 As Long, unbounded2 As Boolean, start2 As Long, last2 As Long
    Dim bySheetRow As Boolean, fromRow As Long, toRow As Long
    LoadBlock first, firstName, block1, cells1, top1, unbounded1
    LoadBlock second, secondName, block2, cells2, top2, unbounded2
    RequireColumns firstName, UBound(block1, 2) - LBound(block1, 2) + 1, firstStride
    RequireColumns secondName, UBound(block2, 2) - LBound(block2, 2) + 1, secondStride
    ' Arrays have no sheet rows: then both blocks count rows from their own first.
    bySheetRow = Not (cells1 Is Nothing Or cells2 Is Nothing)
    If Not bySheetRow Then
        If Not unbounded1 Then top1 = 1
        If Not unbounded2 Then top2 = 1
    End If
    If Not SampleRows(block1, top1, unbounded1, start1, last1) Then BadArgument firstName & ": no number in the cells"
    If Not SampleRows(block2, top2, unbounded2, start2, last2) Then BadArgument secondName & ": no number in the cells"
    RequireNoDates cells1, last1, firstName
    RequireNoDates cells2, last2, secondName
    fromRow = start1
    If start2 < fromRow Then fromRow = start2
    toRow = last1
    If last2 > toRow Then toRow = last2
    RequireRows firstName, top1, UBound(block1, 1) - LBound(block1, 1) + 1, unbounded1, fromRow, toRow, _
                secondName, bySheetRow
    RequireRows secondName, top2, UBound(block2, 1) - LBound(block2, 1) + 1, unbounded2, fromRow, toRow, _
                firstName, bySheetRow
    CopyRows block1, cells1, top1, fromRow, toRow, firstName, firstScale, firstValues, firstGaps
    CopyRows block2, cells2, top2, fromRow, toRow, secondName, secondScale, secondValues, secondGaps
    ReadPair = toRow - fromRow + 1
End Function

' Reads exactly expected cells of source, in any shape, into values(), a
' blank cell as NaN; returns True when there is one.
Private Function ReadFixed(ByVal source As Variant, ByVal expected As Long, ByRef values() As Double, _
                           ByVal argumentName As String) As Boolean
    Dim block As Variant, cells As Object, top As Long, unbounded As Boolean, r As Long, c As Long, k As Long
    Dim item As Variant, count As Double
    LoadBlock source, argumentName, block, cells, top, unbounded
    If unbounded Then BadArgument argumentName & ": a whole column, expected " & expected & " cells"
    count = CDbl(UBound(block, 1) - LBound(block, 1) + 1) * (UBound(block, 2) - LBound(block, 2) + 1)
    If count <> expected Then BadArgument argumentName & ": " & count & " cells, expected " & expected
    For r = 0 To UBound(block, 1) - LBound(block, 1)
        RequireNoDates cells, top + r, argumentName
    Next r
    ReDim values(0 To expected - 1)
    For r = LBound(block, 1) To UBound(block, 1)
        For c = LBound(block, 2) To UBound(block, 2)
            item = block(r, c)
            If VarType(item) = vbDouble Then
                values(k) = item
            ElseIf IsMissingCell(item) Then
                values(k) = MissingSample()
                ReadFixed = True
            Else
                values(k) = OtherCell(item, cells, block, r, c, argumentName)
            End If
            k = k + 1
        Next c
    Next r
End Function

' ReadFixed of an argument that must not have a blank cell (an attitude, an
' axis, a record).
Private Sub ReadComplete(ByVal source As Variant, ByVal expected As Long, ByRef values() As Double, _
                         ByVal argumentName As String)
    If ReadFixed(source, expected, values, argumentName) Then BadArgument argumentName & ": a blank cell"
End Sub

' ReadFixed of one sample: a blank cell makes the result a missing sample too.
Private Sub ReadSample(ByVal source As Variant, ByVal expected As Long, ByRef values() As Double, _
                       ByVal argumentName As String)
    If ReadFixed(source, expected, values, argumentName) Then
        Err.Raise kMissingSample, "Orvanta", argumentName & ": a blank cell, a missing sample"
    End If
End Sub

' One number: a value or a single cell. A missing or blank optional argument
' takes fallback. The helpers' parameters are Optional so that a worksheet
' function can hand on an argument that was left out.
Private Function NumberArgument(Optional ByVal value As Variant, Optional ByVal argumentName As String, _
                                Optional ByVal fallback As Variant) As Double
    Dim item As Variant
    If IsMissing(value) Then
        If IsMissing(fallback) Then BadArgument argumentName & ": missing"
        NumberArgument = fallback
        Exit Function
    End If
    item = OneValue(value, argumentName)
    Select Case VarType(item)
    Case vbEmpty
        If IsMissing(fallback) Then BadArgument argumentName & ": blank"
        NumberArgument = fallback
    Case vbString, vbBoolean
        BadArgument argumentName & ": """ & Left$(CStr(item), 40) & """ is not a number"
    Case Else
        If Not IsNumberType(VarType(item)) Then BadArgument argumentName & ": not a number"
        NumberArgument = CDbl(item)
    End Select
End Function

' A TRUE/FALSE argument (a number counts as TRUE unless 0); missing or blank
' is FALSE.
Private Function FlagArgument(Optional ByVal value As Variant, Optional ByVal argumentName As String) As Boolean
    Dim item As Variant
    If IsMissing(value) Then Exit Function
    item = OneValue(value, argumentName)
    Select Case VarType(item)
    Case vbEmpty
    Case vbBoolean
        FlagArgument = item
    Case Else
        If Not IsNumberType(VarType(item)) Then BadArgument argumentName & ": not TRUE or FALSE"
        FlagArgument = (CDbl(item) <> 0)
    End Select
End Function

' The one value of a single cell, a one-element array or a value; an error
' value raises kCellError.
Private Function OneValue(ByVal value As Variant, ByVal argumentName As String) As Variant
    Dim item As Variant, cells As Object
    If IsObject(value) Then
        If TypeName(value) <> "Range" Then BadArgument argumentName & ": not a value or a cell"
        Set cells = value
        If PlatformCellCount(cells) <> 1 Then BadArgument argumentName & ": " & PlatformCellCount(cells) & " cells, expected one"
        item = RangeValues(cells)
        If VarType(item) = vbDouble Then RequireNoDates cells, cells.Row, argumentName
    ElseIf IsArray(value) Then
        If DimensionCount(value) = 1 Then
            If UBound(value) <> LBound(value) Then BadArgument argumentName & ": several values, expected one"
            item = value(LBound(value))
        ElseIf DimensionCount(value) = 2 Then
            If UBound(value, 1) <> LBound(value, 1) Or UBound(value, 2) <> LBound(value, 2) Then
                BadArgument argumentName & ": several values, expected one"
            End If
            item = value(LBound(value, 1), LBound(value, 2))
        Else
            BadArgument argumentName & ": several values, expected one"
        End If
    Else
        item = value
    End If
    If VarType(item) = vbError Then
        cellErrorValue = item
        Err.Raise kCellError, "Orvanta", argumentName & ": an error value"
    End If
    OneValue = item
End Function

' values() (rowCount rows of stride values, row after row) as a rowCount x
' stride array of Double, which spills into as many rows and columns. With
' gaps (a mask per row, as ReadBlock gives), every row whose input had a
' missing sample shows #N/A instead of the library's fallback for it; with
' halves, a six-column row only in the three columns of the sensor that
' missed it.
Private Function ToCells(ByRef values() As Double, ByVal rowCount As Long, ByVal stride As Long, _
                         Optional ByVal gaps As Variant, Optional ByVal halves As Boolean) As Variant
    Dim block() As Double, r As Long, c As Long, k As Long
    If Not IsMissing(gaps) Then
        If HasGap(gaps, rowCount) Then
            ToCells = ToCellsWithGaps(values, rowCount, stride, gaps, halves)
            Exit Function
        End If
    End If
    ReDim block(1 To rowCount, 1 To stride)
    For r = 1 To rowCount
        For c = 1 To stride
            block(r, c) = values(k)
            k = k + 1
        Next c
    Next r
    ToCells = block
End Function

Private Function HasGap(ByRef gaps As Variant, ByVal rowCount As Long) As Boolean
    Dim r As Long
    For r = 0 To rowCount - 1
        If gaps(r) <> 0 Then
            HasGap = True
            Exit Function
        End If
    Next r
End Function

Private Function ToCellsWithGaps(ByRef values() As Double, ByVal rowCount As Long, ByVal stride As Long, _
                                 ByRef gaps As Variant, ByVal halves As Boolean) As Variant
    Dim block() As Variant, r As Long, c As Long, k As Long, missing As Variant, lost As Boolean
    missing = CVErr(kErrNA)
    ReDim block(1 To rowCount, 1 To stride)
    For r = 1 To rowCount
        For c = 1 To stride
            If halves And stride = 6 Then
                If c <= 3 Then lost = (gaps(r - 1) And 7) <> 0 Else lost = (gaps(r - 1) And 56) <> 0
            Else
                lost = (gaps(r - 1) <> 0)
            End If
            If lost Then block(r, c) = missing Else block(r, c) = values(k)
            k = k + 1
        Next c
    Next r
    ToCellsWithGaps = block
End Function

' The gap masks of two blocks read row by row together: a row misses a
' sample when either does.
Private Sub MergeGaps(ByRef gaps() As Long, ByRef otherGaps() As Long, ByVal rowCount As Long)
    Dim r As Long
    For r = 0 To rowCount - 1
        gaps(r) = gaps(r) Or otherGaps(r)
    Next r
End Sub

' The stride of an attitude result: 3 for yaw, pitch, roll, 4 for w, x, y, z.
Private Function AttitudeStride(ByVal asAngles As Boolean) As Long
    If asAngles Then AttitudeStride = 3 Else AttitudeStride = 4
End Function

' A unit scale argument: the factor that turns the cells' unit into the
' library's (PI()/180 for degrees, 9.80665 for g); 1 when left out. Blocks
' are scaled here rather than with array arithmetic on the sheet, as
' RADIANS(B2:D1001) would hand blank cells on as 0, a sample that looks real.
Private Function ScaleArgument(Optional ByVal value As Variant, Optional ByVal argumentName As String) As Double
    ScaleArgument = NumberArgument(value, argumentName, 1)
    If Not ScaleArgument > 0 Then BadArgument argumentName & ": " & ScaleArgument & ", expected a factor greater than 0"
End Function

' Multiplies columns fromColumn to toColumn (0-based) of rowCount rows by factor.
Private Sub ScaleColumns(ByRef values() As Double, ByVal rowCount As Long, ByVal stride As Long, _
                         ByVal fromColumn As Long, ByVal toColumn As Long, ByVal factor As Double)
    Dim r As Long, c As Long
    If factor = 1 Then Exit Sub
    For r = 0 To rowCount - 1
        For c = fromColumn To toColumn
            values(r * stride + c) = values(r * stride + c) * factor
        Next c
    Next r
End Sub

' Columns fromColumn to fromColumn + 2 of six-column rows as rows x, y, z.
Private Sub ThreeColumns(ByRef rows() As Double, ByVal rowCount As Long, ByVal fromColumn As Long, _
                         ByRef values() As Double)
    Dim r As Long, c As Long
    ReDim values(0 To 3 * rowCount - 1)
    For r = 0 To rowCount - 1
        For c = 0 To 2
            values(3 * r + c) = rows(6 * r + fromColumn + c)
        Next c
    Next r
End Sub

' ---- Telling the gyroscope from the accelerometer

' Raises kBadArgument when the gyroscope and accelerometer blocks look
' swapped: the accelerometer's mean norm far from the norm that gravity
' gives it (between lowNorm and highNorm: gravity itself, or for raw data
' the range that the calibration's scale bounds allow), while the
' gyroscope's mean norm is near that. A recording at rest or in motion
' keeps its accelerometer near gravity on average, and no gyroscope turns
' at about 10 rad/s on average while the accelerometer is far from it, so a
' real recording passes.
Private Sub RequireUnswapped(ByRef gyroValues() As Double, ByRef accValues() As Double, ByVal rowCount As Long, _
                             ByVal lowNorm As Double, ByVal highNorm As Double)
    Dim gyroNorm As Double, accNorm As Double, verdict As String
    If dllGetMeanNorm(gyroValues(0), rowCount, gyroNorm) = 0 Then Exit Sub
    If dllGetMeanNorm(accValues(0), rowCount, accNorm) = 0 Then Exit Sub
    verdict = SwapVerdict(gyroNorm, accNorm, lowNorm, highNorm)
    If verdict <> "" Then BadArgument verdict
End Sub

' "" when the mean norms gyroNorm and accNorm are plausible for the
' gyroscope and the accelerometer, else why the blocks look swapped.
Private Function SwapVerdict(ByVal gyroNorm As Double, ByVal accNorm As Double, ByVal lowNorm As Double, _
                             ByVal highNorm As Double) As String
    Dim accFar As Boolean, gyroNear As Boolean
    accFar = (accNorm < kSwapFarBelow * lowNorm) Or (accNorm > kSwapFarAbove * highNorm)
    gyroNear = (gyroNorm >= kSwapNearBelow * lowNorm) And (gyroNorm <= kSwapNearAbove * highNorm)
    If accFar And gyroNear Then
        SwapVerdict = "gyro and acc look swapped: the mean norm of acc is " & Format$(accNorm, "0.000") & _
                      " and that of gyro " & Format$(gyroNorm, "0.000") & ", where gravity gives the " & _
                      "accelerometer " & NormRange(lowNorm, highNorm) & " (the filters take gyro then acc, " & _
                      "the calibration acc then gyro)"
    End If
End Function

Private Function NormRange(ByVal lowNorm As Double, ByVal highNorm As Double) As String
    If lowNorm = highNorm Then
        NormRange = Format$(lowNorm, "0.000")
    Else
        NormRange = Format$(lowNorm, "0.000") & " to " & Format$(highNorm, "0.000")
    End If
End Function

' The accelerometer norms that a calibration's settings expect: gravity
' divided by the scales it accepts.
Private Sub CalibrationNorms(ByRef s() As Double, ByRef lowNorm As Double, ByRef highNorm As Double)
    lowNorm = s(5)
    highNorm = s(5)
    If s(7) > 0 Then lowNorm = s(5) / s(7)
    If s(6) > 0 Then highNorm = s(5) / s(6)
End Sub

' ---- Worksheet functions: orientation
' A row with a blank cell gives #N/A: the library's fallback for it (the
' identity, zero angles, the zero vector) would look like a result.

' =OrvantaYawPitchRoll(quaternions): rows w, x, y, z to rows yaw, pitch, roll (rad).
Public Function OrvantaYawPitchRoll(ByVal quaternions As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaYawPitchRoll"
    Dim q() As Double, gaps() As Long, angles() As Double, n As Long
    n = ReadRows(quaternions, 4, q, gaps, "quaternions")
    ReDim angles(0 To 3 * n - 1)
    Check dllGetYawPitchRollSeries(q(0), n, angles(0)), "the library refused the quaternions"
    OrvantaYawPitchRoll = ToCells(angles, n, 3, gaps)
    Exit Function
Failed:
    OrvantaYawPitchRoll = Failure()
End Function

' =OrvantaQuaternion(yawPitchRolls): rows yaw, pitch, roll (rad) to rows w, x, y, z.
Public Function OrvantaQuaternion(ByVal yawPitchRolls As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaQuaternion"
    Dim angles() As Double, gaps() As Long, q() As Double, n As Long
    n = ReadRows(yawPitchRolls, 3, angles, gaps, "yawPitchRolls")
    ReDim q(0 To 4 * n - 1)
    Check dllGetQuaternionSeriesFromYawPitchRollSeries(angles(0), n, q(0)), "the library refused the angles"
    OrvantaQuaternion = ToCells(q, n, 4, gaps)
    Exit Function
Failed:
    OrvantaQuaternion = Failure()
End Function

' =OrvantaAxisAngle(axis, angle): the rotation by angle (rad, right-handed)
' about axis (3 cells x, y, z, any length), one row w, x, y, z.
Public Function OrvantaAxisAngle(ByVal axis As Variant, ByVal angle As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaAxisAngle"
    Dim a() As Double, q(0 To 3) As Double, turn As Double
    ReadComplete axis, 3, a, "axis"
    turn = NumberArgument(angle, "angle")
    Check dllGetQuaternionFromAxisAngle(a(0), a(1), a(2), turn, q(0)), "the library refused the axis"
    OrvantaAxisAngle = ToCells(q, 1, 4)
    Exit Function
Failed:
    OrvantaAxisAngle = Failure()
End Function

' =OrvantaRotateVector(quaternions, vectors): each vector x, y, z rotated from
' body into world axes by its quaternion w, x, y, z: one vector (3 cells) by
' every quaternion row, one quaternion by every vector row, or row by row
' (paired by sheet row).
Public Function OrvantaRotateVector(ByVal quaternions As Variant, ByVal vectors As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaRotateVector"
    Dim q() As Double, v() As Double, q1(0 To 3) As Double, v1(0 To 2) As Double, out1(0 To 2) As Double
    Dim qGaps() As Long, vGaps() As Long, outRows() As Double, nq As Long, nv As Long, n As Long
    Dim i As Long, j As Long
    nq = ReadRows(quaternions, 4, q, qGaps, "quaternions")
    nv = ReadRows(vectors, 3, v, vGaps, "vectors")
    If nv = 1 Then
        If vGaps(0) <> 0 Then BadArgument "vectors: a blank cell"
        ReDim outRows(0 To 3 * nq - 1)
        Check dllQuaternionSeriesRotateVector3(q(0), nq, v(0), outRows(0)), "the library refused the rotation"
        OrvantaRotateVector = ToCells(outRows, nq, 3, qGaps)
        Exit Function
    End If
    If nq = 1 Then
        If qGaps(0) <> 0 Then BadArgument "quaternions: a blank cell"
        n = nv
    Else
        n = ReadPair(quaternions, vectors, 4, 3, q, v, qGaps, vGaps, "quaternions", "vectors")
        MergeGaps vGaps, qGaps, n
    End If
    ReDim outRows(0 To 3 * n - 1)
    For i = 0 To n - 1
        For j = 0 To 3
            If nq = 1 Then q1(j) = q(j) Else q1(j) = q(4 * i + j)
        Next j
        For j = 0 To 2
            v1(j) = v(3 * i + j)
        Next j
        Check dllQuaternionRotateVector3(q1(0), v1(0), out1(0)), "the library refused the rotation"
        For j = 0 To 2
            outRows(3 * i + j) = out1(j)
        Next j
    Next i
    OrvantaRotateVector = ToCells(outRows, n, 3, vGaps)
    Exit Function
Failed:
    OrvantaRotateVector = Failure()
End Function

' =OrvantaGravityBody(quaternions): for each row w, x, y, z the world's up
' axis seen in body axes (unit length; a still accelerometer reads it times
' gravity).
Public Function OrvantaGravityBody(ByVal quaternions As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaGravityBody"
    Dim q() As Double, gaps() As Long, q1(0 To 3) As Double, up(0 To 2) As Double, outRows() As Double
    Dim n As Long, i As Long, j As Long
    n = ReadRows(quaternions, 4, q, gaps, "quaternions")
    ReDim outRows(0 To 3 * n - 1)
    For i = 0 To n - 1
        For j = 0 To 3
            q1(j) = q(4 * i + j)
        Next j
        Check dllGetGravityBody(q1(0), up(0)), "the library refused the quaternion"
        For j = 0 To 2
            outRows(3 * i + j) = up(j)
        Next j
    Next i
    OrvantaGravityBody = ToCells(outRows, n, 3, gaps)
    Exit Function
Failed:
    OrvantaGravityBody = Failure()
End Function

' =OrvantaBodyAttitude(quaternions, reference, [asAngles]): each attitude
' relative to the reference attitude (4 cells) about the reference body's
' axes (q = reference x result), as w, x, y, z or, with asAngles TRUE, yaw,
' pitch, roll (rad).
Public Function OrvantaBodyAttitude(ByVal quaternions As Variant, ByVal reference As Variant, _
                                    Optional ByVal asAngles As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaBodyAttitude"
    OrvantaBodyAttitude = RelativeAttitude(quaternions, reference, FlagArgument(asAngles, "asAngles"), True)
    Exit Function
Failed:
    OrvantaBodyAttitude = Failure()
End Function

' =OrvantaWorldAttitude(quaternions, reference, [asAngles]): as
' OrvantaBodyAttitude about the world axes (q = result x reference).
Public Function OrvantaWorldAttitude(ByVal quaternions As Variant, ByVal reference As Variant, _
                                     Optional ByVal asAngles As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaWorldAttitude"
    OrvantaWorldAttitude = RelativeAttitude(quaternions, reference, FlagArgument(asAngles, "asAngles"), False)
    Exit Function
Failed:
    OrvantaWorldAttitude = Failure()
End Function

Private Function RelativeAttitude(ByVal quaternions As Variant, ByVal reference As Variant, _
                                  ByVal asAngles As Boolean, ByVal bodyAxes As Boolean) As Variant
    Dim q() As Double, gaps() As Long, r() As Double, outRows() As Double, n As Long, stride As Long, ok As Long
    n = ReadRows(quaternions, 4, q, gaps, "quaternions")
    ReadComplete reference, 4, r, "reference"
    stride = AttitudeStride(asAngles)
    ReDim outRows(0 To stride * n - 1)
    If bodyAxes And asAngles Then
        ok = dllGetBodyYawPitchRollSeries(q(0), r(0), n, outRows(0))
    ElseIf bodyAxes Then
        ok = dllGetBodyQuaternionSeries(q(0), r(0), n, outRows(0))
    ElseIf asAngles Then
        ok = dllGetWorldYawPitchRollSeries(q(0), r(0), n, outRows(0))
    Else
        ok = dllGetWorldQuaternionSeries(q(0), r(0), n, outRows(0))
    End If
    Check ok, "the library refused the attitudes"
    RelativeAttitude = ToCells(outRows, n, stride, gaps)
End Function

' ---- Worksheet functions: attitude propagation
' gyroScale and accScale turn the cells' units into rad/s and m/s^2 (see
' ScaleArgument). Over a missing gyroscope sample the attitude is held and
' its row shows #N/A; a missing accelerometer sample leaves the filter on the
' gyroscope alone for that row, a real estimate that is shown.

' =OrvantaGyroStep(quaternion, gyro, dt, [rk4], [gyroScale]): the attitude
' w, x, y, z (one row) after turning quaternion by the rates gyro (3 cells,
' rad/s) for dt seconds; first order, or fourth-order Runge-Kutta with rk4
' TRUE. Filled down a column, each row steps from the row above; a blank
' gyro cell gives #N/A.
Public Function OrvantaGyroStep(ByVal quaternion As Variant, ByVal gyro As Variant, ByVal dt As Variant, _
                                Optional ByVal rk4 As Variant, Optional ByVal gyroScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaGyroStep"
    Dim q() As Double, g() As Double, outQ(0 To 3) As Double, ok As Long, timeStep As Double
    ReadComplete quaternion, 4, q, "quaternion"
    ReadSample gyro, 3, g, "gyro"
    ScaleColumns g, 1, 3, 0, 2, ScaleArgument(gyroScale, "gyroScale")
    timeStep = NumberArgument(dt, "dt")
    If FlagArgument(rk4, "rk4") Then
        ok = dllUpdateQuaternionByGyroRK4(q(0), g(0), g(1), g(2), timeStep, outQ(0))
    Else
        ok = dllUpdateQuaternionByGyro(q(0), g(0), g(1), g(2), timeStep, outQ(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaGyroStep = ToCells(outQ, 1, 4)
    Exit Function
Failed:
    OrvantaGyroStep = Failure()
End Function

' =OrvantaGyroSeries(initialQuaternion, gyro, dt, [rk4], [asAngles], [gyroScale]):
' integrates the rows gx, gy, gz (rad/s) of gyro, one every dt seconds, from
' initialQuaternion (4 cells). One row per gyro row: the attitude after that
' sample, as w, x, y, z or, with asAngles TRUE, yaw, pitch, roll (rad).
Public Function OrvantaGyroSeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
                                  ByVal dt As Variant, Optional ByVal rk4 As Variant, _
                                  Optional ByVal asAngles As Variant, Optional ByVal gyroScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaGyroSeries"
    Dim q0() As Double, g() As Double, gaps() As Long, outRows() As Double, outQ() As Double
    Dim n As Long, stride As Long, ok As Long, timeStep As Double, useRk4 As Boolean, angles As Boolean
    ReadComplete initialQuaternion, 4, q0, "initialQuaternion"
    n = ReadRows(gyro, 3, g, gaps, "gyro", ScaleArgument(gyroScale, "gyroScale"))
    timeStep = NumberArgument(dt, "dt")
    useRk4 = FlagArgument(rk4, "rk4")
    angles = FlagArgument(asAngles, "asAngles")
    stride = AttitudeStride(angles)
    ReDim outRows(0 To stride * n - 1)
    If Not useRk4 And HasGap(gaps, n) Then
        ' The first-order export restarts from the identity after a missing
        ' sample; the attitude is held over it instead, as in Runge-Kutta.
        IntegrateAroundGaps q0, g, gaps, n, timeStep, outQ
        If angles Then
            ok = dllGetYawPitchRollSeries(outQ(0), n, outRows(0))
        Else
            outRows = outQ
            ok = 1
        End If
    ElseIf angles And useRk4 Then
        ok = dllUpdateYawPitchRollSeriesByGyroRK4(q0(0), g(0), n, timeStep, outRows(0))
    ElseIf angles Then
        ok = dllUpdateYawPitchRollSeriesByGyro(q0(0), g(0), n, timeStep, outRows(0))
    ElseIf useRk4 Then
        ok = dllUpdateQuaternionSeriesByGyroRK4(q0(0), g(0), n, timeStep, outRows(0))
    Else
        ok = dllUpdateQuaternionSeriesByGyro(q0(0), g(0), n, timeStep, outRows(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaGyroSeries = ToCells(outRows, n, stride, gaps)
    Exit Function
Failed:
    OrvantaGyroSeries = Failure()
End Function

' First-order integration of the runs of usable rows of g, each run by the
' library from the attitude that the run before ended with; a missing
' sample's row is left 0 (the caller shows #N/A there).
Private Sub IntegrateAroundGaps(ByRef q0() As Double, ByRef g() As Double, ByRef gaps() As Long, ByVal n As Long, _
                                ByVal timeStep As Double, ByRef outQ() As Double)
    Dim start(0 To 3) As Double, runG() As Double, runQ() As Double, first As Long, i As Long, j As Long, m As Long
    For j = 0 To 3
        start(j) = q0(j)
    Next j
    ReDim outQ(0 To 4 * n - 1)
    Do While i < n
        If gaps(i) <> 0 Then
            i = i + 1
        Else
            first = i
            Do While i < n
                If gaps(i) <> 0 Then Exit Do
                i = i + 1
            Loop
            m = i - first
            ReDim runG(0 To 3 * m - 1)
            ReDim runQ(0 To 4 * m - 1)
            For j = 0 To 3 * m - 1
                runG(j) = g(3 * first + j)
            Next j
            Check dllUpdateQuaternionSeriesByGyro(start(0), runG(0), m, timeStep, runQ(0)), _
                  "dt must be a finite number greater than 0"
            For j = 0 To 4 * m - 1
                outQ(4 * first + j) = runQ(j)
            Next j
            For j = 0 To 3
                start(j) = runQ(4 * (m - 1) + j)
            Next j
        End If
    Loop
End Sub

' =OrvantaMahonyStep(quaternion, gyro, acc, dt, [kp], [asAngles], [gyroScale],
'     [accScale]): one Mahony filter step with the fixed gain kp (default 2)
' from quaternion by the rates gyro (3 cells, rad/s) and the accelerometer
' reading acc (3 cells, m/s^2) over dt seconds, with no integral term; one
' row w, x, y, z (or yaw, pitch, roll). Filled down a column, each row steps
' from the row above.
Public Function OrvantaMahonyStep(ByVal quaternion As Variant, ByVal gyro As Variant, ByVal acc As Variant, _
                                  ByVal dt As Variant, Optional ByVal kp As Variant, _
                                  Optional ByVal asAngles As Variant, Optional ByVal gyroScale As Variant, _
                                  Optional ByVal accScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMahonyStep"
    Dim q() As Double, g() As Double, a() As Double, outRow(0 To 3) As Double, ok As Long
    Dim timeStep As Double, gain As Double, angles As Boolean
    ReadComplete quaternion, 4, q, "quaternion"
    ReadStepSamples gyro, acc, g, a, gyroScale, accScale
    timeStep = NumberArgument(dt, "dt")
    gain = NumberArgument(kp, "kp", kDefaultKp)
    angles = FlagArgument(asAngles, "asAngles")
    If angles Then
        ok = dllUpdateYawPitchRollByMahony(q(0), g(0), g(1), g(2), a(0), a(1), a(2), timeStep, gain, _
                                           kStandardGravity, outRow(0))
    Else
        ok = dllUpdateQuaternionByMahony(q(0), g(0), g(1), g(2), a(0), a(1), a(2), timeStep, gain, _
                                         kStandardGravity, outRow(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaMahonyStep = ToCells(outRow, 1, AttitudeStride(angles))
    Exit Function
Failed:
    OrvantaMahonyStep = Failure()
End Function

' The two samples of a filter step, scaled: a blank gyro cell is a missing
' sample (#N/A), a blank acc cell leaves the step to the gyroscope. Two
' ranges must lie in one sheet row, as the rows of two blocks are paired. A single
' sample is not checked for swapped sensors: a fast turn during a shock can
' look like one, where the mean over a block cannot.
Private Sub ReadStepSamples(ByVal gyro As Variant, ByVal acc As Variant, ByRef g() As Double, ByRef a() As Double, _
                            Optional ByVal gyroScale As Variant, Optional ByVal accScale As Variant)
    Dim gyroRow As Long, accRow As Long
    gyroRow = SheetRowOf(gyro)
    accRow = SheetRowOf(acc)
    If gyroRow <> 0 And accRow <> 0 And gyroRow <> accRow Then
        BadArgument "acc: sheet row " & accRow & ", but gyro is in sheet row " & gyroRow & ": a step pairs " & _
                    "the two readings of one instant, so both come from the same row"
    End If
    ReadSample gyro, 3, g, "gyro"
    ReadFixed acc, 3, a, "acc"
    ScaleColumns g, 1, 3, 0, 2, ScaleArgument(gyroScale, "gyroScale")
    ScaleColumns a, 1, 3, 0, 2, ScaleArgument(accScale, "accScale")
End Sub

' The gravity argument, 9.80665 when left out: the law and the calibration
' can do nothing with one that is not a positive number (the adaptive gain
' would fall back to kpMin everywhere).
Private Function GravityArgument(Optional ByVal gravity As Variant) As Double
    GravityArgument = PositiveArgument(gravity, "gravity", kStandardGravity, _
                                       "the magnitude of gravity in the accelerometer's unit")
End Function

' A number argument that must be greater than 0; fallback when left out
' (none: required).
Private Function PositiveArgument(Optional ByVal value As Variant, Optional ByVal argumentName As String, _
                                  Optional ByVal fallback As Variant, Optional ByVal meaning As String) As Double
    PositiveArgument = NumberArgument(value, argumentName, fallback)
    If Not PositiveArgument > 0 Then
        BadArgument argumentName & ": " & PositiveArgument & ", expected " & meaning & ", a number greater than 0"
    End If
End Function

' A variance threshold: 0 or more.
Private Function VarianceArgument(Optional ByVal value As Variant, Optional ByVal argumentName As String) As Double
    VarianceArgument = NumberArgument(value, argumentName)
    If VarianceArgument < 0 Then BadArgument argumentName & ": " & VarianceArgument & ", expected a variance, 0 or more"
End Function

' The sheet row of a range of one row; 0 for anything else.
Private Function SheetRowOf(ByVal source As Variant) As Long
    Dim cells As Object
    If Not IsObject(source) Then Exit Function
    If TypeName(source) <> "Range" Then Exit Function
    Set cells = source
    If cells.Rows.Count = 1 Then SheetRowOf = cells.Row
End Function

' The adaptive gain's settings, from optional arguments with their defaults:
' kpMax 2, kpMin 0.05, gravity 9.80665 m/s^2, and the accelerometer-norm
' window innerHigh, outerHigh, innerLow, outerLow at 1.05, 1.5, 0.95 and 0.5
' times gravity. s() holds kpMax, kpMin, innerHigh, outerHigh, innerLow,
' outerLow, gravity.
Private Sub AdaptiveSettings(ByRef s() As Double, Optional ByVal kpMax As Variant, _
        Optional ByVal kpMin As Variant, Optional ByVal gravity As Variant, Optional ByVal innerHigh As Variant, _
        Optional ByVal outerHigh As Variant, Optional ByVal innerLow As Variant, Optional ByVal outerLow As Variant)
    Dim g As Double
    ReDim s(0 To 6)
    g = GravityArgument(gravity)
    s(0) = NumberArgument(kpMax, "kpMax", kDefaultKp)
    s(1) = NumberArgument(kpMin, "kpMin", kDefaultKpMin)
    s(2) = NumberArgument(innerHigh, "innerHigh", kInnerHighFraction * g)
    s(3) = NumberArgument(outerHigh, "outerHigh", kOuterHighFraction * g)
    s(4) = NumberArgument(innerLow, "innerLow", kInnerLowFraction * g)
    s(5) = NumberArgument(outerLow, "outerLow", kOuterLowFraction * g)
    s(6) = g
End Sub

' =OrvantaMahonyAdaptiveStep(quaternion, gyro, acc, dt, [kpMax], [kpMin], [ki],
'     [asAngles], [gravity], [innerHigh], [outerHigh], [innerLow], [outerLow],
'     [gyroScale], [accScale])
' As OrvantaMahonyStep with the adaptive gain of OrvantaAdaptiveGain and the
' integral gain ki (default 0) acting within the step.
Public Function OrvantaMahonyAdaptiveStep(ByVal quaternion As Variant, ByVal gyro As Variant, _
        ByVal acc As Variant, ByVal dt As Variant, Optional ByVal kpMax As Variant, _
        Optional ByVal kpMin As Variant, Optional ByVal ki As Variant, Optional ByVal asAngles As Variant, _
        Optional ByVal gravity As Variant, Optional ByVal innerHigh As Variant, _
        Optional ByVal outerHigh As Variant, Optional ByVal innerLow As Variant, _
        Optional ByVal outerLow As Variant, Optional ByVal gyroScale As Variant, _
        Optional ByVal accScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMahonyAdaptiveStep"
    Dim q() As Double, g() As Double, a() As Double, s() As Double, outRow(0 To 3) As Double, ok As Long
    Dim timeStep As Double, integral As Double, angles As Boolean
    ReadComplete quaternion, 4, q, "quaternion"
    AdaptiveSettings s, kpMax, kpMin, gravity, innerHigh, outerHigh, innerLow, outerLow
    ReadStepSamples gyro, acc, g, a, gyroScale, accScale
    timeStep = NumberArgument(dt, "dt")
    integral = NumberArgument(ki, "ki", 0)
    angles = FlagArgument(asAngles, "asAngles")
    If angles Then
        ok = dllUpdateYawPitchRollByMahonyAdaptive(q(0), g(0), g(1), g(2), a(0), a(1), a(2), timeStep, _
                 s(0), s(1), s(2), s(3), s(4), s(5), integral, s(6), outRow(0))
    Else
        ok = dllUpdateQuaternionByMahonyAdaptive(q(0), g(0), g(1), g(2), a(0), a(1), a(2), timeStep, _
                 s(0), s(1), s(2), s(3), s(4), s(5), integral, s(6), outRow(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaMahonyAdaptiveStep = ToCells(outRow, 1, AttitudeStride(angles))
    Exit Function
Failed:
    OrvantaMahonyAdaptiveStep = Failure()
End Function

' =OrvantaAdaptiveGain(accNorms, [kpMax], [kpMin], [gravity], [innerHigh],
'     [outerHigh], [innerLow], [outerLow]): the proportional gain of the
' adaptive filter for each accelerometer norm (m/s^2) of a column: kpMax
' inside [innerLow, innerHigh], kpMin at or beyond outerLow and outerHigh, an
' S-curve between; #N/A for a blank norm.
Public Function OrvantaAdaptiveGain(ByVal accNorms As Variant, Optional ByVal kpMax As Variant, _
        Optional ByVal kpMin As Variant, Optional ByVal gravity As Variant, _
        Optional ByVal innerHigh As Variant, Optional ByVal outerHigh As Variant, _
        Optional ByVal innerLow As Variant, Optional ByVal outerLow As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaAdaptiveGain"
    Dim norms() As Double, gaps() As Long, s() As Double, gains() As Double, n As Long, i As Long
    n = ReadRows(accNorms, 1, norms, gaps, "accNorms")
    AdaptiveSettings s, kpMax, kpMin, gravity, innerHigh, outerHigh, innerLow, outerLow
    ReDim gains(0 To n - 1)
    For i = 0 To n - 1
        Check dllComputeAdaptiveKp(norms(i), s(0), s(1), s(2), s(3), s(4), s(5), s(6), gains(i)), _
              "the library refused the gain settings"
    Next i
    OrvantaAdaptiveGain = ToCells(gains, n, 1, gaps)
    Exit Function
Failed:
    OrvantaAdaptiveGain = Failure()
End Function

' =OrvantaMahonySeries(initialQuaternion, gyro, acc, dt, [kp], [ki], [asAngles],
'     [gyroScale], [accScale])
' Mahony filter with the fixed proportional gain kp (default 2) and integral
' gain ki (default 0) over the rows gx, gy, gz (rad/s) of gyro and the rows
' ax, ay, az (m/s^2) of acc taken at the same instants (paired by sheet
' row), one every dt seconds, from initialQuaternion (4 cells). One row per
' sample: the attitude after it, as w, x, y, z or, with asAngles TRUE, yaw,
' pitch, roll.
Public Function OrvantaMahonySeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
                                    ByVal acc As Variant, ByVal dt As Variant, _
                                    Optional ByVal kp As Variant, Optional ByVal ki As Variant, _
                                    Optional ByVal asAngles As Variant, Optional ByVal gyroScale As Variant, _
                                    Optional ByVal accScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMahonySeries"
    Dim q0() As Double, g() As Double, a() As Double, gGaps() As Long, aGaps() As Long, outRows() As Double
    Dim n As Long, stride As Long, ok As Long, timeStep As Double, gain As Double, integral As Double
    ReadComplete initialQuaternion, 4, q0, "initialQuaternion"
    n = ReadPair(gyro, acc, 3, 3, g, a, gGaps, aGaps, "gyro", "acc", ScaleArgument(gyroScale, "gyroScale"), _
                 ScaleArgument(accScale, "accScale"))
    RequireUnswapped g, a, n, kStandardGravity, kStandardGravity
    timeStep = NumberArgument(dt, "dt")
    gain = NumberArgument(kp, "kp", kDefaultKp)
    integral = NumberArgument(ki, "ki", 0)
    stride = AttitudeStride(FlagArgument(asAngles, "asAngles"))
    ReDim outRows(0 To stride * n - 1)
    If stride = 3 Then
        ok = dllUpdateYawPitchRollSeriesByMahony(q0(0), g(0), a(0), n, timeStep, gain, integral, _
                                                 kStandardGravity, outRows(0))
    Else
        ok = dllUpdateQuaternionSeriesByMahony(q0(0), g(0), a(0), n, timeStep, gain, integral, _
                                               kStandardGravity, outRows(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaMahonySeries = ToCells(outRows, n, stride, gGaps)
    Exit Function
Failed:
    OrvantaMahonySeries = Failure()
End Function

' =OrvantaMahonyAdaptiveSeries(initialQuaternion, gyro, acc, dt, [kpMax], [kpMin],
'     [ki], [asAngles], [gravity], [innerHigh], [outerHigh], [innerLow], [outerLow],
'     [gyroScale], [accScale])
' As OrvantaMahonySeries with the adaptive gain of OrvantaAdaptiveGain.
Public Function OrvantaMahonyAdaptiveSeries(ByVal initialQuaternion As Variant, ByVal gyro As Variant, _
        ByVal acc As Variant, ByVal dt As Variant, Optional ByVal kpMax As Variant, _
        Optional ByVal kpMin As Variant, Optional ByVal ki As Variant, Optional ByVal asAngles As Variant, _
        Optional ByVal gravity As Variant, Optional ByVal innerHigh As Variant, _
        Optional ByVal outerHigh As Variant, Optional ByVal innerLow As Variant, _
        Optional ByVal outerLow As Variant, Optional ByVal gyroScale As Variant, _
        Optional ByVal accScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMahonyAdaptiveSeries"
    Dim q0() As Double, g() As Double, a() As Double, gGaps() As Long, aGaps() As Long, s() As Double
    Dim outRows() As Double, n As Long, stride As Long, ok As Long, timeStep As Double, integral As Double
    ReadComplete initialQuaternion, 4, q0, "initialQuaternion"
    n = ReadPair(gyro, acc, 3, 3, g, a, gGaps, aGaps, "gyro", "acc", ScaleArgument(gyroScale, "gyroScale"), _
                 ScaleArgument(accScale, "accScale"))
    AdaptiveSettings s, kpMax, kpMin, gravity, innerHigh, outerHigh, innerLow, outerLow
    RequireUnswapped g, a, n, s(6), s(6)
    timeStep = NumberArgument(dt, "dt")
    integral = NumberArgument(ki, "ki", 0)
    stride = AttitudeStride(FlagArgument(asAngles, "asAngles"))
    ReDim outRows(0 To stride * n - 1)
    If stride = 3 Then
        ok = dllUpdateYawPitchRollSeriesByMahonyAdaptive(q0(0), g(0), a(0), n, timeStep, _
                 s(0), s(1), s(2), s(3), s(4), s(5), integral, s(6), outRows(0))
    Else
        ok = dllUpdateQuaternionSeriesByMahonyAdaptive(q0(0), g(0), a(0), n, timeStep, _
                 s(0), s(1), s(2), s(3), s(4), s(5), integral, s(6), outRows(0))
    End If
    Check ok, "dt must be a finite number greater than 0"
    OrvantaMahonyAdaptiveSeries = ToCells(outRows, n, stride, gGaps)
    Exit Function
Failed:
    OrvantaMahonyAdaptiveSeries = Failure()
End Function

' ---- Worksheet functions: window statistics and stillness
' scale turns the cells' unit into the one of the results and thresholds.

' =OrvantaMean(samples, [scale]): the mean x, y, z of the rows x, y, z, in
' one row; blank cells and rows holding one are skipped.
Public Function OrvantaMean(ByVal samples As Variant, Optional ByVal scale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMean"
    OrvantaMean = WindowVector(samples, False, ScaleArgument(scale, "scale"))
    Exit Function
Failed:
    OrvantaMean = Failure()
End Function

' =OrvantaVariance(samples, [scale]): the population variance per axis (one
' row), in the samples' unit squared.
Public Function OrvantaVariance(ByVal samples As Variant, Optional ByVal scale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaVariance"
    OrvantaVariance = WindowVector(samples, True, ScaleArgument(scale, "scale"))
    Exit Function
Failed:
    OrvantaVariance = Failure()
End Function

Private Function WindowVector(ByVal samples As Variant, ByVal variance As Boolean, ByVal factor As Double) As Variant
    Dim s() As Double, gaps() As Long, result(0 To 2) As Double, n As Long, ok As Long
    n = ReadRows(samples, 3, s, gaps, "samples", factor)
    If variance Then
        ok = dllGetVarianceVector3(s(0), n, result(0))
    Else
        ok = dllGetMeanVector3(s(0), n, result(0))
    End If
    Check ok, "the library refused the samples"
    WindowVector = ToCells(result, 1, 3)
End Function

' =OrvantaMeanNorm(samples, [scale]): the mean length of the rows x, y, z.
Public Function OrvantaMeanNorm(ByVal samples As Variant, Optional ByVal scale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaMeanNorm"
    Dim s() As Double, gaps() As Long, meanNorm As Double, n As Long
    n = ReadRows(samples, 3, s, gaps, "samples", ScaleArgument(scale, "scale"))
    Check dllGetMeanNorm(s(0), n, meanNorm), "the library refused the samples"
    OrvantaMeanNorm = meanNorm
    Exit Function
Failed:
    OrvantaMeanNorm = Failure()
End Function

' The stillness test's thresholds maxVariance, minNorm, maxNorm. A negative
' variance or a norm window upside down would make every window "not still",
' an answer that looks like a finding: they are refused, named.
Private Sub StillnessSettings(ByRef s() As Double, ByVal maxVariance As Variant, ByVal minNorm As Variant, _
                              ByVal maxNorm As Variant)
    ReDim s(0 To 2)
    s(0) = VarianceArgument(maxVariance, "maxVariance")
    s(1) = NumberArgument(minNorm, "minNorm")
    s(2) = NumberArgument(maxNorm, "maxNorm")
    If s(2) < s(1) Then BadArgument "maxNorm: " & s(2) & ", below minNorm " & s(1)
End Sub

' =OrvantaIsStill(acc, maxVariance, minNorm, maxNorm, [scale]): TRUE when the
' accelerometer rows ax, ay, az lay still: every per-axis variance at most
' maxVariance ((m/s^2)^2) and the mean norm within [minNorm, maxNorm] (m/s^2).
Public Function OrvantaIsStill(ByVal acc As Variant, ByVal maxVariance As Variant, _
                               ByVal minNorm As Variant, ByVal maxNorm As Variant, _
                               Optional ByVal scale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaIsStill"
    Dim a() As Double, gaps() As Long, s() As Double, isStable As Long, n As Long
    n = ReadRows(acc, 3, a, gaps, "acc", ScaleArgument(scale, "scale"))
    StillnessSettings s, maxVariance, minNorm, maxNorm
    Check dllIsStableAccWindow(a(0), n, s(0), s(1), s(2), isStable), "the library refused the window"
    OrvantaIsStill = (isStable = 1)
    Exit Function
Failed:
    OrvantaIsStill = Failure()
End Function

' =OrvantaInitialQuaternion(acc, maxVariance, minNorm, maxNorm, [scale]): the
' attitude w, x, y, z (one row) with yaw 0 whose pitch and roll match gravity
' in a still accelerometer window; #NUM! when the window is not still.
Public Function OrvantaInitialQuaternion(ByVal acc As Variant, ByVal maxVariance As Variant, _
                                         ByVal minNorm As Variant, ByVal maxNorm As Variant, _
                                         Optional ByVal scale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaInitialQuaternion"
    Dim a() As Double, gaps() As Long, s() As Double, q(0 To 3) As Double, n As Long
    n = ReadRows(acc, 3, a, gaps, "acc", ScaleArgument(scale, "scale"))
    StillnessSettings s, maxVariance, minNorm, maxNorm
    Check dllGetInitialQuaternionFromAcc(a(0), n, s(0), s(1), s(2), q(0)), _
          "the window is not still (see OrvantaIsStill)"
    OrvantaInitialQuaternion = ToCells(q, 1, 4)
    Exit Function
Failed:
    OrvantaInitialQuaternion = Failure()
End Function

' ---- Worksheet functions: six-position calibration

' The calibration's thresholds from the arguments, in the order of the
' exports: samplePeriod, windowDuration, stepDuration, maxTiltAngle,
' maxVariance, gravity, minScale, maxScale.
Private Sub CalibrationSettings(ByRef s() As Double, ByVal samplePeriod As Variant, _
        ByVal windowDuration As Variant, ByVal stepDuration As Variant, ByVal maxTiltAngle As Variant, _
        ByVal maxVariance As Variant, Optional ByVal gravity As Variant, Optional ByVal minScale As Variant, _
        Optional ByVal maxScale As Variant)
    ReDim s(0 To 7)
    s(0) = PositiveArgument(samplePeriod, "samplePeriod", , "the time between two samples")
    s(1) = PositiveArgument(windowDuration, "windowDuration", , "the length of a still window")
    s(2) = PositiveArgument(stepDuration, "stepDuration", , "the scan step")
    s(3) = PositiveArgument(maxTiltAngle, "maxTiltAngle", , "an angle in radians")
    s(4) = VarianceArgument(maxVariance, "maxVariance")
    s(5) = GravityArgument(gravity)
    s(6) = PositiveArgument(minScale, "minScale", kDefaultMinScale, "the smallest accepted scale")
    s(7) = NumberArgument(maxScale, "maxScale", kDefaultMaxScale)
    If s(7) < s(6) Then BadArgument "maxScale: " & s(7) & ", below minScale " & s(6)
End Sub

' =OrvantaCalibrateSixPosition(rows, samplePeriod, windowDuration, stepDuration,
'     maxTiltAngle, maxVariance, [gravity], [minScale], [maxScale], [biasOnly],
'     [accScale], [gyroScale])
' Six-position calibration of a recording whose rows are accelerometer x, y, z
' then gyroscope x, y, z, one every samplePeriod, with the sensor held still
' with each axis up and down. The durations share one time unit, maxTiltAngle
' is in radians, maxVariance in the accelerometer's unit squared, gravity
' (default 9.80665) in its unit; accepted scales lie in [minScale, maxScale]
' (default 0.8 to 1.2). Returns one row: the 12-value IMU record
' (accelerometer bias x, y, z, scale x, y, z, gyroscope bias x, y, z, scale
' 1, 1, 1) or, with biasOnly TRUE, the 9-value bias record.
Public Function OrvantaCalibrateSixPosition(ByVal rows As Variant, ByVal samplePeriod As Variant, _
        ByVal windowDuration As Variant, ByVal stepDuration As Variant, _
        ByVal maxTiltAngle As Variant, ByVal maxVariance As Variant, _
        Optional ByVal gravity As Variant, Optional ByVal minScale As Variant, _
        Optional ByVal maxScale As Variant, Optional ByVal biasOnly As Variant, _
        Optional ByVal accScale As Variant, Optional ByVal gyroScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaCalibrateSixPosition"
    Dim r() As Double, gaps() As Long, a() As Double, g() As Double, s() As Double, record(0 To 11) As Double
    Dim n As Long, ok As Long, size As Long, lowNorm As Double, highNorm As Double
    n = ReadRows(rows, 6, r, gaps, "rows")
    ScaleColumns r, n, 6, 0, 2, ScaleArgument(accScale, "accScale")
    ScaleColumns r, n, 6, 3, 5, ScaleArgument(gyroScale, "gyroScale")
    CalibrationSettings s, samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance, _
                        gravity, minScale, maxScale
    ThreeColumns r, n, 0, a
    ThreeColumns r, n, 3, g
    CalibrationNorms s, lowNorm, highNorm
    RequireUnswapped g, a, n, lowNorm, highNorm
    If FlagArgument(biasOnly, "biasOnly") Then
        size = 9
        ok = dllGetBiasCalibrationParameters6(r(0), n, s(0), s(1), s(2), s(3), s(4), s(5), s(6), s(7), record(0))
    Else
        size = 12
        ok = dllGetIMUCalibrationParameters6(r(0), n, s(0), s(1), s(2), s(3), s(4), s(5), s(6), s(7), record(0))
    End If
    Check ok, kNoCalibration
    OrvantaCalibrateSixPosition = ToCells(record, 1, size)
    Exit Function
Failed:
    OrvantaCalibrateSixPosition = Failure()
End Function

' =OrvantaCalibrate(acc, gyro, samplePeriod, windowDuration, stepDuration,
'     maxTiltAngle, maxVariance, [gravity], [minScale], [maxScale], [biasOnly],
'     [accScale], [gyroScale])
' As OrvantaCalibrateSixPosition with the accelerometer rows x, y, z and the
' gyroscope rows x, y, z in two blocks of the same sheet rows.
Public Function OrvantaCalibrate(ByVal acc As Variant, ByVal gyro As Variant, ByVal samplePeriod As Variant, _
        ByVal windowDuration As Variant, ByVal stepDuration As Variant, _
        ByVal maxTiltAngle As Variant, ByVal maxVariance As Variant, _
        Optional ByVal gravity As Variant, Optional ByVal minScale As Variant, _
        Optional ByVal maxScale As Variant, Optional ByVal biasOnly As Variant, _
        Optional ByVal accScale As Variant, Optional ByVal gyroScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaCalibrate"
    Dim a() As Double, g() As Double, aGaps() As Long, gGaps() As Long, s() As Double, record(0 To 11) As Double
    Dim n As Long, ok As Long, size As Long, lowNorm As Double, highNorm As Double
    n = ReadPair(acc, gyro, 3, 3, a, g, aGaps, gGaps, "acc", "gyro", ScaleArgument(accScale, "accScale"), _
                 ScaleArgument(gyroScale, "gyroScale"))
    CalibrationSettings s, samplePeriod, windowDuration, stepDuration, maxTiltAngle, maxVariance, _
                        gravity, minScale, maxScale
    CalibrationNorms s, lowNorm, highNorm
    RequireUnswapped g, a, n, lowNorm, highNorm
    If FlagArgument(biasOnly, "biasOnly") Then
        size = 9
        ok = dllGetBiasCalibrationParameters(a(0), g(0), n, s(0), s(1), s(2), s(3), s(4), s(5), s(6), s(7), _
                                             record(0))
    Else
        size = 12
        ok = dllGetIMUCalibrationParameters(a(0), g(0), n, s(0), s(1), s(2), s(3), s(4), s(5), s(6), s(7), _
                                            record(0))
    End If
    Check ok, kNoCalibration
    OrvantaCalibrate = ToCells(record, 1, size)
    Exit Function
Failed:
    OrvantaCalibrate = Failure()
End Function

' =OrvantaApplyCalibration(samples, calibration, [scale], [gyroScale])
' Corrects each sample, (raw - bias) x scale per axis, and returns the block in
' the shape of samples. Samples of 3 columns (one sensor) take a 6-value
' record, or the first six values (the accelerometer's) of a 9- or 12-value
' record; to correct gyroscope columns alone, pass values 7 to 12 of the IMU
' record. Rows of 6 columns (accelerometer, gyroscope) take the 12-value IMU
' record. scale multiplies the samples first (of six-column rows the
' accelerometer's, gyroScale the gyroscope's), as they were for the
' calibration. A sample with a blank cell gives #N/A in its three cells.
Public Function OrvantaApplyCalibration(ByVal samples As Variant, ByVal calibration As Variant, _
                                        Optional ByVal scale As Variant, Optional ByVal gyroScale As Variant) As Variant
    On Error GoTo Failed
    BeginCall "OrvantaApplyCalibration"
    Dim s() As Double, gaps() As Long, record() As Double, recordGaps() As Long, outRows() As Double
    Dim n As Long, stride As Long, recordCount As Long, recordStride As Long
    n = ReadBlock(samples, "samples", s, gaps, stride)
    recordCount = ReadBlock(calibration, "calibration", record, recordGaps, recordStride) * recordStride
    If HasGap(recordGaps, recordCount \ recordStride) Then BadArgument "calibration: a blank cell"
    If stride <> 3 And stride <> 6 Then BadArgument "samples: " & stride & " columns, expected 3 or 6"
    If stride = 3 And (recordCount = 9 Or recordCount = 12) Then recordCount = 6
    If stride = 3 And recordCount <> 6 Then BadArgument "calibration: " & recordCount & " values, expected 6, 9 or 12"
    If stride = 6 And recordCount <> 12 Then BadArgument "calibration: " & recordCount & " values, expected 12"
    ScaleColumns s, n, stride, 0, 2, ScaleArgument(scale, "scale")
    If stride = 6 Then ScaleColumns s, n, stride, 3, 5, ScaleArgument(gyroScale, "gyroScale")
    ReDim outRows(0 To stride * n - 1)
    Check dllApplyIMUCalibration(s(0), n, stride, record(0), recordCount, outRows(0)), _
          "the calibration record holds a value that is not a finite number"
    OrvantaApplyCalibration = ToCells(outRows, n, stride, gaps, True)
    Exit Function
Failed:
    OrvantaApplyCalibration = Failure()
End Function

' ---- Insert Function descriptions

' Gives every worksheet function of the module a description, its arguments'
' descriptions and the category "Orvanta" in Excel's Insert Function dialog.
' Run it once after importing the module and save the workbook; in an add-in
' (.xlam), call it from the add-in's Workbook_Open.
Public Sub OrvantaRegisterFunctions()
    Const q As String = "4 cells w, x, y, z (scalar first), body to world"
    Const qRows As String = "rows of 4 cells w, x, y, z (scalar first), body to world, one per sample"
    Const gRows As String = "gyroscope rows x, y, z in rad/s, one per sample"
    Const aRows As String = "accelerometer rows x, y, z in m/s^2, at the same instants as gyro"
    Const g3 As String = "3 cells: gyroscope rates x, y, z in rad/s"
    Const a3 As String = "3 cells: accelerometer reading x, y, z in m/s^2"
    Const dt As String = "time between samples in seconds (> 0)"
    Const angles As String = "TRUE for yaw, pitch, roll in radians; FALSE or omitted for w, x, y, z"
    Const kpMax As String = "gain inside the inner norm window (default 2)"
    Const kpMin As String = "gain at or beyond the outer norm limits (default 0.05)"
    Const ki As String = "integral gain (default 0)"
    Const gravity As String = "gravity in the accelerometer's unit (default 9.80665; 1 for data in g)"
    Const iHigh As String = "upper end of the full-gain window, m/s^2 (default 1.05 x gravity)"
    Const oHigh As String = "norm at and above which kpMin applies, m/s^2 (default 1.5 x gravity)"
    Const iLow As String = "lower end of the full-gain window, m/s^2 (default 0.95 x gravity)"
    Const oLow As String = "norm at and below which kpMin applies, m/s^2 (default 0.5 x gravity)"
    Const period As String = "time between two samples (> 0), in the unit of the durations"
    Const windowLength As String = "length of a still window, in the unit of samplePeriod"
    Const stepD As String = "scan step after a complete window, in the unit of samplePeriod"
    Const tilt As String = "largest angle in radians between a still reading and its axis"
    Const variance As String = "largest per-axis accelerometer variance of a still window, unit squared"
    Const minS As String = "smallest accepted accelerometer scale (default 0.8)"
    Const maxS As String = "largest accepted accelerometer scale (default 1.2)"
    Const biasOnly As String = "TRUE for the 9-value bias record; FALSE or omitted for the 12-value IMU record"
    Const stillVar As String = "largest per-axis variance, (m/s^2)^2"
    Const minN As String = "smallest accepted mean norm, m/s^2"
    Const gScale As String = "factor from the gyro cells' unit to rad/s (PI()/180 for deg/s; default 1)"
    Const aScale As String = "factor from the acc cells' unit to m/s^2 (9.80665 for g; default 1)"
    Const sScale As String = "factor applied to the samples first (default 1)"
    Const maxN As String = "largest accepted mean norm, m/s^2"

    registerFailure = ""
    Describe "OrvantaInfo", "The Orvanta module's version, Office's bitness, the DLL in use and its version, " & _
             "or why no DLL could be loaded.", Array()
    Describe "OrvantaLastError", "The message of the Orvanta function in a cell, or of the last one that failed.", _
             Array("a cell holding an Orvanta formula (optional)")
    Describe "OrvantaYawPitchRoll", "Yaw, pitch, roll (radians) of each quaternion row.", Array(qRows)
    Describe "OrvantaQuaternion", "The quaternion w, x, y, z of each row yaw, pitch, roll.", _
             Array("rows of yaw, pitch, roll in radians")
    Describe "OrvantaAxisAngle", "The quaternion of a rotation by an angle about an axis.", _
             Array("3 cells: the axis x, y, z (any length)", "the angle in radians, right-handed")
    Describe "OrvantaRotateVector", "Vectors rotated from body into world axes by quaternions.", _
             Array(qRows, "3 cells x, y, z, or one row per quaternion")
    Describe "OrvantaGravityBody", "The world's up axis in body axes (unit length) for each quaternion.", _
             Array(qRows)
    Describe "OrvantaBodyAttitude", "Each attitude relative to a reference, about the reference body's axes.", _
             Array(qRows, "the reference attitude, " & q, angles)
    Describe "OrvantaWorldAttitude", "Each attitude relative to a reference, about the world axes.", _
             Array(qRows, "the reference attitude, " & q, angles)
    Describe "OrvantaGyroStep", "One gyroscope integration step: the attitude after dt seconds.", _
             Array("the attitude before the step, " & q, g3, dt, "TRUE for a Runge-Kutta step", gScale)
    Describe "OrvantaGyroSeries", "The attitude after each gyroscope sample, integrated from a start.", _
             Array("the starting attitude, " & q, gRows, dt, "TRUE for Runge-Kutta steps", angles, gScale)
    Describe "OrvantaMahonyStep", "One Mahony filter step with a fixed gain.", _
             Array("the attitude before the step, " & q, g3, a3, dt, "proportional gain (default 2)", angles, gScale, _
                   aScale)
    Describe "OrvantaMahonyAdaptiveStep", "One Mahony filter step with a gain that follows the accelerometer norm.", _
             Array("the attitude before the step, " & q, g3, a3, dt, kpMax, kpMin, ki, angles, gravity, _
                   iHigh, oHigh, iLow, oLow, gScale, aScale)
    Describe "OrvantaAdaptiveGain", "The adaptive filter's proportional gain for each accelerometer norm.", _
             Array("accelerometer norms in m/s^2, one column", kpMax, kpMin, gravity, iHigh, oHigh, iLow, oLow, gScale, aScale)
    Describe "OrvantaMahonySeries", "The Mahony filter's attitude after each sample, with a fixed gain.", _
             Array("the starting attitude, " & q, gRows, aRows, dt, "proportional gain (default 2)", ki, angles, _
                   gScale, aScale)
    Describe "OrvantaMahonyAdaptiveSeries", "The Mahony filter's attitude after each sample, with the adaptive gain.", _
             Array("the starting attitude, " & q, gRows, aRows, dt, kpMax, kpMin, ki, angles, gravity, _
                   iHigh, oHigh, iLow, oLow, gScale, aScale)
    Describe "OrvantaMean", "The mean x, y, z of rows x, y, z (blank rows skipped).", Array("rows x, y, z", sScale)
    Describe "OrvantaVariance", "The population variance per axis of rows x, y, z.", Array("rows x, y, z", sScale)
    Describe "OrvantaMeanNorm", "The mean length of rows x, y, z.", Array("rows x, y, z", sScale)
    Describe "OrvantaIsStill", "TRUE when an accelerometer window lay still.", _
             Array("accelerometer rows x, y, z in m/s^2", stillVar, minN, maxN, sScale)
    Describe "OrvantaInitialQuaternion", "The attitude (yaw 0) whose pitch and roll match gravity in a still window.", _
             Array("accelerometer rows x, y, z in m/s^2", stillVar, minN, maxN, sScale)
    Describe "OrvantaCalibrateSixPosition", "Six-position calibration of rows accelerometer x, y, z, gyroscope x, y, z.", _
             Array("six-column rows: accelerometer x, y, z, gyroscope x, y, z", period, windowLength, stepD, tilt, _
                   variance, gravity, minS, maxS, biasOnly, aScale, gScale)
    Describe "OrvantaCalibrate", "Six-position calibration of separate accelerometer and gyroscope blocks.", _
             Array("accelerometer rows x, y, z", "gyroscope rows x, y, z, as many as acc", period, windowLength, stepD, _
                   tilt, variance, gravity, minS, maxS, biasOnly, aScale, gScale)
    Describe "OrvantaApplyCalibration", "Samples corrected with a calibration record: (raw - bias) x scale.", _
             Array("rows of 3 (one sensor) or 6 columns (accelerometer, gyroscope)", _
                   "6-, 9- or 12-value record for 3 columns, the 12-value IMU record for 6", _
                   "factor applied to the samples (the accelerometer columns of 6) first (default 1)", gScale)
If registerFailure <> "" Then
        PlatformNotify "The functions work, but Insert Function shows no descriptions: " & registerFailure & _
                       ". Run OrvantaRegisterFunctions from the workbook or add-in that holds the module, " & _
                       "with that workbook visible and not read-only."
    End If
End Sub

' Gives one function its Insert Function description; False when Excel
' refuses (MacroOptions raises 1004 for a workbook it cannot change, such as
' PERSONAL.XLSB while hidden).
Private Function Describe(ByVal functionName As String, ByVal description As String, _
                          ByVal arguments As Variant) As Boolean
    On Error GoTo Refused
    If UBound(arguments) < LBound(arguments) Then
        Application.MacroOptions Macro:=functionName, Description:=description, Category:="Orvanta"
    Else
        Application.MacroOptions Macro:=functionName, Description:=description, Category:="Orvanta", _
                                 ArgumentDescriptions:=arguments
    End If
    Describe = True
    Exit Function
Refused:
    registerFailure = "Excel refused the description of " & functionName & " (error " & Err.Number & ", " & _
                      Err.Description & ")"
End Function
