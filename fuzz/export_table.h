// The table of exports that the fuzz target calls: one entry per export, with
// the kind of each parameter in order, so that one decoder and one checker
// serve all of them.
//
// Every entry has a fixed ordinal, its position in the library's list of 47
// exports. Inputs select an export by ordinal, so an input (and the seed
// corpus) keeps its meaning when entries are added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvanta_fuzz {

inline constexpr int kExportCount = 47;

// What a parameter is to the caller.
enum class ParamKind : std::uint8_t {
  Count,      // int32 sample count
  Selector,   // int32 layout selector (columns, calibrationCount)
  Scalar,     // double passed by value
  In,         // const double[width]
  SeriesIn,   // const double[width x count]
  Out,        // double[width]
  SeriesOut,  // double[width x count]
  OutFlag,    // int32[1]
};

// A parameter. Its width in doubles is fixed, or taken from the value of the
// selector parameter at index widthFrom (ApplyIMUCalibration's columns and
// calibrationCount).
struct ParamSpec {
  ParamKind kind;
  int width = 0;
  int widthFrom = -1;
  // A scalar that the export checks before any work: a time step or sample
  // period, which must be finite and greater than 0, or the call fails.
  bool positive = false;
};

constexpr ParamSpec Count() { return {ParamKind::Count}; }
constexpr ParamSpec Selector() { return {ParamKind::Selector}; }
constexpr ParamSpec Scalar() { return {ParamKind::Scalar}; }
constexpr ParamSpec TimeStep() { return {ParamKind::Scalar, 0, -1, true}; }
constexpr ParamSpec In(int width) { return {ParamKind::In, width}; }
constexpr ParamSpec InSizedBy(int selector) { return {ParamKind::In, 0, selector}; }
constexpr ParamSpec SeriesIn(int width) { return {ParamKind::SeriesIn, width}; }
constexpr ParamSpec SeriesInSizedBy(int selector) { return {ParamKind::SeriesIn, 0, selector}; }
constexpr ParamSpec Out(int width) { return {ParamKind::Out, width}; }
constexpr ParamSpec SeriesOut(int width) { return {ParamKind::SeriesOut, width}; }
constexpr ParamSpec SeriesOutSizedBy(int selector) { return {ParamKind::SeriesOut, 0, selector}; }
constexpr ParamSpec OutFlag() { return {ParamKind::OutFlag}; }

inline bool IsPointer(ParamKind kind) {
  return kind != ParamKind::Count && kind != ParamKind::Selector && kind != ParamKind::Scalar;
}
inline bool IsInput(ParamKind kind) { return kind == ParamKind::In || kind == ParamKind::SeriesIn; }
inline bool IsOutput(ParamKind kind) {
  return kind == ParamKind::Out || kind == ParamKind::SeriesOut || kind == ParamKind::OutFlag;
}
inline bool IsSeries(ParamKind kind) { return kind == ParamKind::SeriesIn || kind == ParamKind::SeriesOut; }

// The C type of a parameter, as the export's signature declares it.
enum class CType : std::uint8_t { Int32, Double, ConstDoublePointer, DoublePointer, Int32Pointer };

// What the written outputs must satisfy besides the common contract.
enum class OutputRule : std::uint8_t {
  None,
  UnitQuaternions,  // every quaternion finite with unit norm within 1e-12
  Angles,           // every yaw, pitch, roll finite and within its range
};

// The values of one call's parameters, by parameter index; each parameter
// uses the member of its kind.
struct Argument {
  std::int32_t integer = 0;
  double scalar = 0.0;
  const double* input = nullptr;
  double* output = nullptr;
  std::int32_t* flag = nullptr;
};
using Arguments = std::vector<Argument>;

using Invoke = std::int32_t (*)(const Arguments&);

struct ExportEntry {
  int ordinal;
  const char* name;
  std::vector<ParamSpec> params;
  OutputRule rule;
  Invoke invoke;
  std::vector<CType> signature;
};

// The entries in ordinal order; exports the library does not provide yet
// have none.
const std::vector<ExportEntry>& ExportTable();

// The entry of an ordinal, or nullptr.
const ExportEntry* FindExport(int ordinal);

// Every entry's parameter kinds against its export's signature; returns the
// messages of the mismatches (empty when the table is consistent).
std::vector<std::string> CheckTable();

}  // namespace orvanta_fuzz
