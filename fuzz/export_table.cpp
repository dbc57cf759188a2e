/*
 * Builds the table of exports that the fuzzer can call and checks its rows against the real
 * declarations. Each row joins a handwritten list of parameter kinds with an invoker and a list of
 * C types that the templates deduce from the function itself, so the two descriptions are
 * independent and CheckTable can compare them. At call time the argument slots go through
 * Invoker::Call, which picks the matching field of each slot with Get. The table is built once, on
 * first use, and lookups return pointers into it.
 */
#include "export_table.h"

#include <initializer_list>

#include "orvanta.h"

namespace orvanta_fuzz {
namespace {

// Argument of parameter type T from its slot.
template <class T>
T Get(const Argument& argument);
// The primary template has no body, so an export with a parameter type that is not specialized
// here fails to link instead of reading some unrelated field.
template <>
std::int32_t Get<std::int32_t>(const Argument& argument) {
  return argument.integer;
}
template <>
double Get<double>(const Argument& argument) {
  return argument.scalar;
}
// Constness alone separates inputs from outputs: const double* reads the input field and double*
// the output field, so each slot must have the field filled that the declared type asks for.
template <>
const double* Get<const double*>(const Argument& argument) {
  return argument.input;
}
template <>
double* Get<double*>(const Argument& argument) {
  return argument.output;
}
template <>
std::int32_t* Get<std::int32_t*>(const Argument& argument) {
  return argument.flag;
}

template <class T>
constexpr CType CTypeOf();
// These specializations mirror those of Get, one for each supported type, and a new parameter type
// needs both. They name the type as a value that can be compared at run time.
template <>
constexpr CType CTypeOf<std::int32_t>() {
  return CType::Int32;
}
template <>
constexpr CType CTypeOf<double>() {
  return CType::Double;
}
template <>
constexpr CType CTypeOf<const double*>() {
  return CType::ConstDoublePointer;
}
template <>
constexpr CType CTypeOf<double*>() {
  return CType::DoublePointer;
}
template <>
constexpr CType CTypeOf<std::int32_t*>() {
  return CType::Int32Pointer;
}

// Calls an export with the arguments of its slots, parameter i from slot i;
// the parameter types come from the export's own declaration, and so does
// the calling convention (stdcall in the 32-bit DLL).
template <auto Function>
struct Invoker;
// Matches only functions that return int32 and use the ORVANTA_CALL convention. Any other function
// finds no definition of Invoker, so its row does not compile.
template <class... Parameters, std::int32_t(ORVANTA_CALL* Function)(Parameters...)>
struct Invoker<Function> {
  // Gives every export the same plain signature, so the table can hold one kind of function
  // pointer. The slots must number at least as many as the parameters; nothing here checks that,
  // which is why CheckEntry compares the two counts.
  static std::int32_t Call(const Arguments& arguments) {
    return CallWith(arguments, std::index_sequence_for<Parameters...>{});
  }
  template <std::size_t... I>
  static std::int32_t CallWith(const Arguments& arguments, std::index_sequence<I...>) {
    // Both packs expand in step, so type and slot number stay paired. For parameters (const
    // double*, int32_t*) this becomes Function(Get<const double*>(arguments[0]),
    // Get<int32_t*>(arguments[1])).
    return Function(Get<Parameters>(arguments[I])...);
  }
  // Derived from the declaration alone and never from the row's parameter list, which is what
  // makes comparing the two meaningful.
  static std::vector<CType> Signature() { return {CTypeOf<Parameters>()...}; }
};

// Parameter lists from single parameters and runs of them.
std::vector<ParamSpec> Scalars(int n) { return std::vector<ParamSpec>(static_cast<std::size_t>(n), Scalar()); }
// The two overloads let Params mix single parameters with whole groups such as kVector.
void Append(std::vector<ParamSpec>& list, const ParamSpec& param) { list.push_back(param); }
void Append(std::vector<ParamSpec>& list, const std::vector<ParamSpec>& params) {
  list.insert(list.end(), params.begin(), params.end());
}
// Flattens its arguments into one list; the comma fold runs left to right, so a position in the
// list is the parameter's index in the export. Params(In(4), kVector, TimeStep(), Out(4)) gives 1
// + 3 + 1 + 1 = 6 entries, with the output at index 5.
template <class... Parts>
std::vector<ParamSpec> Params(const Parts&... parts) {
  std::vector<ParamSpec> list;
  (Append(list, parts), ...);
  return list;
}

// The function name is used three ways: as text for messages, as the call target and as the source
// of the signature. The commas inside Params(...) do not split the macro argument because
// parentheses enclose them; a bare braced list would be split.
#define ORVANTA_FUZZ_EXPORT(ordinal, function, rule, params) \
  ExportEntry{ordinal, #function, params, OutputRule::rule, &Invoker<&function>::Call, Invoker<&function>::Signature()}

// Rows must stay in ascending ordinal order, and each must list its parameters in the order of the
// declaration. Widths count doubles per element of a series, or the whole array for a plain In or
// Out.
std::vector<ExportEntry> BuildTable() {
  // Groups of scalars: a rate or an accelerometer reading (3), the adaptive
  // window kpMax .. outerLow (6), the eight calibration thresholds.
  const auto kVector = Scalars(3);
  const auto kWindow = Scalars(6);
  // samplePeriod, then the other seven thresholds.
  const auto kThresholds = Params(TimeStep(), Scalars(7));
  // Groups count as that many parameters: row 30 has 1 + 3 + 3 + 1 + 6 + 2 + 1 = 17, with its
  // output at index 16. The numbers given to the SizedBy forms are such indices too: in row 47,
  // index 2 is the first selector and index 4 the second. Adding a parameter in front of them
  // means renumbering them.
  return {
      ORVANTA_FUZZ_EXPORT(1, IsFiniteQuaternion, None, Params(In(4), OutFlag())),
      ORVANTA_FUZZ_EXPORT(2, IsFiniteVector3, None, Params(In(3), OutFlag())),
      ORVANTA_FUZZ_EXPORT(3, IdentityQuaternion, UnitQuaternions, Params(Out(4))),
      ORVANTA_FUZZ_EXPORT(4, NormalizeQuaternion, UnitQuaternions, Params(In(4), Out(4))),
      // Passes non-finite values through by design: no unit-norm rule.
      ORVANTA_FUZZ_EXPORT(5, ConjugateQuaternion, None, Params(In(4), Out(4))),
      ORVANTA_FUZZ_EXPORT(6, GetQuaternionFromAxisAngle, UnitQuaternions, Params(Scalars(4), Out(4))),
      ORVANTA_FUZZ_EXPORT(7, GetQuaternionFromYawPitchRoll, UnitQuaternions, Params(Scalars(3), Out(4))),
      ORVANTA_FUZZ_EXPORT(8, GetQuaternionSeriesFromYawPitchRollSeries, UnitQuaternions,
                          Params(SeriesIn(3), Count(), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(9, QuaternionRotateVector3, None, Params(In(4), In(3), Out(3))),
      ORVANTA_FUZZ_EXPORT(10, QuaternionSeriesRotateVector3, None,
                          Params(SeriesIn(4), Count(), In(3), SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(11, GetGravityBody, None, Params(In(4), Out(3))),
      ORVANTA_FUZZ_EXPORT(12, GetYawPitchRoll, Angles, Params(In(4), Out(3))),
      ORVANTA_FUZZ_EXPORT(13, GetYawPitchRollSeries, Angles, Params(SeriesIn(4), Count(), SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(14, GetBodyQuaternion, UnitQuaternions, Params(In(4), In(4), Out(4))),
      ORVANTA_FUZZ_EXPORT(15, GetBodyYawPitchRoll, Angles, Params(In(4), In(4), Out(3))),
      ORVANTA_FUZZ_EXPORT(16, GetWorldQuaternion, UnitQuaternions, Params(In(4), In(4), Out(4))),
      ORVANTA_FUZZ_EXPORT(17, GetWorldYawPitchRoll, Angles, Params(In(4), In(4), Out(3))),
      ORVANTA_FUZZ_EXPORT(18, GetBodyQuaternionSeries, UnitQuaternions,
                          Params(SeriesIn(4), In(4), Count(), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(19, GetBodyYawPitchRollSeries, Angles, Params(SeriesIn(4), In(4), Count(), SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(20, GetWorldQuaternionSeries, UnitQuaternions,
                          Params(SeriesIn(4), In(4), Count(), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(21, GetWorldYawPitchRollSeries, Angles,
                          Params(SeriesIn(4), In(4), Count(), SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(22, UpdateQuaternionByGyro, UnitQuaternions, Params(In(4), kVector, TimeStep(), Out(4))),
      ORVANTA_FUZZ_EXPORT(23, UpdateQuaternionByGyroRK4, UnitQuaternions,
                          Params(In(4), kVector, TimeStep(), Out(4))),
      ORVANTA_FUZZ_EXPORT(24, UpdateQuaternionSeriesByGyro, UnitQuaternions,
                          Params(In(4), SeriesIn(3), Count(), TimeStep(), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(25, UpdateQuaternionSeriesByGyroRK4, UnitQuaternions,
                          Params(In(4), SeriesIn(3), Count(), TimeStep(), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(26, UpdateYawPitchRollSeriesByGyro, Angles,
                          Params(In(4), SeriesIn(3), Count(), TimeStep(), SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(27, UpdateYawPitchRollSeriesByGyroRK4, Angles,
                          Params(In(4), SeriesIn(3), Count(), TimeStep(), SeriesOut(3))),
      // quaternion, rate, reading, dt, kp, gravity, output.
      ORVANTA_FUZZ_EXPORT(28, UpdateQuaternionByMahony, UnitQuaternions,
                          Params(In(4), kVector, kVector, TimeStep(), Scalars(2), Out(4))),
      ORVANTA_FUZZ_EXPORT(29, UpdateYawPitchRollByMahony, Angles,
                          Params(In(4), kVector, kVector, TimeStep(), Scalars(2), Out(3))),
      // quaternion, rate, reading, dt, window, ki, gravity, output.
      ORVANTA_FUZZ_EXPORT(30, UpdateQuaternionByMahonyAdaptive, UnitQuaternions,
                          Params(In(4), kVector, kVector, TimeStep(), kWindow, Scalars(2), Out(4))),
      ORVANTA_FUZZ_EXPORT(31, UpdateYawPitchRollByMahonyAdaptive, Angles,
                          Params(In(4), kVector, kVector, TimeStep(), kWindow, Scalars(2), Out(3))),
      // accNorm, window, gravity, output.
      ORVANTA_FUZZ_EXPORT(32, ComputeAdaptiveKp, None, Params(Scalar(), kWindow, Scalar(), Out(1))),
      // start, gyro, acc, count, dt, kp, ki, gravity, output.
      ORVANTA_FUZZ_EXPORT(33, UpdateQuaternionSeriesByMahony, UnitQuaternions,
                          Params(In(4), SeriesIn(3), SeriesIn(3), Count(), TimeStep(), Scalars(3), SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(34, UpdateYawPitchRollSeriesByMahony, Angles,
                          Params(In(4), SeriesIn(3), SeriesIn(3), Count(), TimeStep(), Scalars(3), SeriesOut(3))),
      // start, gyro, acc, count, dt, window, ki, gravity, output.
      ORVANTA_FUZZ_EXPORT(35, UpdateQuaternionSeriesByMahonyAdaptive, UnitQuaternions,
                          Params(In(4), SeriesIn(3), SeriesIn(3), Count(), TimeStep(), kWindow, Scalars(2),
                                 SeriesOut(4))),
      ORVANTA_FUZZ_EXPORT(36, UpdateYawPitchRollSeriesByMahonyAdaptive, Angles,
                          Params(In(4), SeriesIn(3), SeriesIn(3), Count(), TimeStep(), kWindow, Scalars(2),
                                 SeriesOut(3))),
      ORVANTA_FUZZ_EXPORT(37, GetMeanVector3, None, Params(SeriesIn(3), Count(), Out(3))),
      ORVANTA_FUZZ_EXPORT(38, GetVarianceVector3, None, Params(SeriesIn(3), Count(), Out(3))),
      ORVANTA_FUZZ_EXPORT(39, GetMeanNorm, None, Params(SeriesIn(3), Count(), Out(1))),
      // samples, count, maxVariance, minNorm, maxNorm, output.
      ORVANTA_FUZZ_EXPORT(40, IsStableAccWindow, None, Params(SeriesIn(3), Count(), Scalars(3), OutFlag())),
      ORVANTA_FUZZ_EXPORT(41, GetInitialQuaternionFromAcc, UnitQuaternions,
                          Params(SeriesIn(3), Count(), Scalars(3), Out(4))),
      ORVANTA_FUZZ_EXPORT(42, GetBiasCalibrationParameters, None,
                          Params(SeriesIn(3), SeriesIn(3), Count(), kThresholds, Out(9))),
      ORVANTA_FUZZ_EXPORT(43, GetIMUCalibrationParameters, None,
                          Params(SeriesIn(3), SeriesIn(3), Count(), kThresholds, Out(12))),
      ORVANTA_FUZZ_EXPORT(44, GetBiasCalibrationParameters6, None, Params(SeriesIn(6), Count(), kThresholds, Out(9))),
      ORVANTA_FUZZ_EXPORT(45, GetIMUCalibrationParameters6, None, Params(SeriesIn(6), Count(), kThresholds, Out(12))),
      ORVANTA_FUZZ_EXPORT(46, ApplyCalibration, None, Params(SeriesIn(3), Count(), In(6), SeriesOut(3))),
      // samples[columns x count], count, columns, calibration[calibrationCount],
      // calibrationCount, outSamples[columns x count].
      ORVANTA_FUZZ_EXPORT(47, ApplyIMUCalibration, None,
                          Params(SeriesInSizedBy(2), Count(), Selector(), InSizedBy(4), Selector(),
                                 SeriesOutSizedBy(2))),
  };
}

#undef ORVANTA_FUZZ_EXPORT

// Spells the declared type for an error message. With no default case, compilers can warn when a
// new enumerator is not handled; the final return covers values outside the enumeration.
std::string Describe(CType type) {
  switch (type) {
    case CType::Int32:
      return "int32_t";
    case CType::Double:
      return "double";
    case CType::ConstDoublePointer:
      return "const double*";
    case CType::DoublePointer:
      return "double*";
    case CType::Int32Pointer:
      return "int32_t*";
  }
  return "?";
}

// The C type that a parameter kind must have in the declaration. Kinds that share a type, such as
// Count and Selector or In and SeriesIn, cannot be told apart this way, and widths have no
// counterpart in the type at all, so the row itself has to get those right.
CType ExpectedType(ParamKind kind) {
  switch (kind) {
    case ParamKind::Count:
    case ParamKind::Selector:
      return CType::Int32;
    case ParamKind::Scalar:
      return CType::Double;
    case ParamKind::In:
    case ParamKind::SeriesIn:
      return CType::ConstDoublePointer;
    case ParamKind::Out:
    case ParamKind::SeriesOut:
      return CType::DoublePointer;
    case ParamKind::OutFlag:
      return CType::Int32Pointer;
  }
  return CType::Int32;
}

// Compares one row with its deduced signature and adds a message for each disagreement, so one
// pass can report several.
void CheckEntry(const ExportEntry& entry, std::vector<std::string>& errors) {
  const std::string name = entry.name;
  if (entry.params.size() != entry.signature.size()) {
    errors.push_back(name + ": " + std::to_string(entry.params.size()) + " parameter kinds for " +
                     std::to_string(entry.signature.size()) + " parameters");
    // The loop below indexes the signature by parameter position, so it must not run when the
    // lengths differ.
    return;
  }
  int counts = 0;
  // Counted before the loop because a count may come after the series it belongs to, as in
  // SeriesIn(3), Count().
  for (const ParamSpec& param : entry.params) counts += param.kind == ParamKind::Count ? 1 : 0;
  for (std::size_t i = 0; i < entry.params.size(); ++i) {
    const ParamSpec& param = entry.params[i];
    if (ExpectedType(param.kind) != entry.signature[i]) {
      errors.push_back(name + ": parameter " + std::to_string(i) + " is " + Describe(entry.signature[i]));
    }
    // A negative widthFrom means a fixed width. The range test comes before the lookup, so a bad
    // index is reported and never used. In row 47 the values 2 and 4 pass, while 1 would be
    // reported because that parameter is a Count.
    if (param.widthFrom >= 0 && (static_cast<std::size_t>(param.widthFrom) >= entry.params.size() ||
                                 entry.params[static_cast<std::size_t>(param.widthFrom)].kind != ParamKind::Selector)) {
      errors.push_back(name + ": parameter " + std::to_string(i) + " sized by a parameter that is no selector");
    }
    // The number of elements of a series is its width times the count, so without a count its
    // buffer has no defined size.
    if (IsSeries(param.kind) && counts == 0) {
      errors.push_back(name + ": series parameter without a count");
    }
  }
  // With two counts it would be ambiguous which one sizes the series.
  if (counts > 1) errors.push_back(name + ": more than one count");
}

}  // namespace

// The local static is initialized once, even if threads race to the first call. The vector is
// const and never resized afterwards, so pointers to its entries stay valid until the program
// ends.
const std::vector<ExportEntry>& ExportTable() {
  static const std::vector<ExportEntry> table = BuildTable();
  return table;
}

// Returns null when no row has the ordinal, so callers must test the result. The search is linear
// and does not depend on the rows being sorted.
const ExportEntry* FindExport(int ordinal) {
  for (const ExportEntry& entry : ExportTable()) {
    if (entry.ordinal == ordinal) return &entry;
  }
  return nullptr;
}

// An empty result means the table is consistent. Rows are all visited even after an error, so the
// list covers the whole table.
std::vector<std::string> CheckTable() {
  std::vector<std::string> errors;
  int previous = 0;
  for (const ExportEntry& entry : ExportTable()) {
    // Starting from 0, the ordinals must rise strictly, which rejects duplicates and values below
    // 1. Gaps pass: 1, 2, 4 is accepted.
    if (entry.ordinal <= previous || entry.ordinal > kExportCount) {
      errors.push_back(std::string(entry.name) + ": ordinal out of order");
    }
    // Updated even for a row just reported, so the next row is judged against its direct
    // neighbour: in 1, 5, 3, 4 only 3 is reported.
    previous = entry.ordinal;
    CheckEntry(entry, errors);
  }
  return errors;
}

}  // namespace orvanta_fuzz
