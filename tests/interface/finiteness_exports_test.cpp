// The finiteness exports through the public C header.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "orvanta.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Checks what the two finiteness exports answer, how much they write and what they do with null
// pointers. One test sweeps a table of special doubles through each component, and the next
// repeats a few cases in plain sight. The rest pin down the calling rules: a single int32 is
// written, the output may overlap the input, and a null output is refused before the input is
// read. The return value reports success and the flag holds the answer, so the tests look at both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Neither 0 nor 1, so a flag the export failed to write matches no expected answer.
constexpr int32_t kUntouched = 0x5eed;

// Finite means: the exponent field is not all ones. Every double below is
// checked in every position of a quaternion and of a vector.
struct Value {
  const char* name;
  double value;
  bool finite;
};

// The last two NaNs are built from their bits. An exponent of all ones with a zero mantissa would
// be an infinity, so the signalling NaN needs its low bit set.
const Value kValues[] = {
    {"zero", 0.0, true},
    {"negative zero", -0.0, true},
    {"smallest subnormal", 5e-324, true},
    {"negative subnormal", -DBL_MIN / 4, true},
    {"largest finite", DBL_MAX, true},
    {"lowest finite", -DBL_MAX, true},
    {"+infinity", kInf, false},
    {"-infinity", -kInf, false},
    {"quiet NaN", kNaN, false},
    {"negative NaN", -kNaN, false},
    {"signalling NaN", std::bit_cast<double>(std::uint64_t{0x7ff0000000000001ULL}), false},
    {"NaN with all mantissa bits", std::bit_cast<double>(std::uint64_t{0xffffffffffffffffULL}), false},
};

TEST(FinitenessExports, EachValueInEachPosition) {
  for (const Value& v : kValues) {
    SCOPED_TRACE(v.name);
    for (int position = 0; position < 4; ++position) {
      double q[4] = {1, 0, 0, 0};
      q[position] = v.value;
      int32_t flag = kUntouched;
      ASSERT_EQ(IsFiniteQuaternion(q, &flag), 1);
      EXPECT_EQ(flag, v.finite ? 1 : 0) << "quaternion position " << position;
      // A vector has no fourth component, so writing x[3] would run past its end.
      if (position == 3) continue;
      double x[3] = {0, 0, 0};
      x[position] = v.value;
      // Without this reset the quaternion's answer, which is the same, would hide a vector call
      // that writes nothing.
      flag = kUntouched;
      ASSERT_EQ(IsFiniteVector3(x, &flag), 1);
      EXPECT_EQ(flag, v.finite ? 1 : 0) << "vector position " << position;
    }
  }
}

TEST(FinitenessExports, KnownCases) {
  const double identity[4] = {1, 0, 0, 0}, nanX[4] = {1, kNaN, 0, 0}, infZ[4] = {1, 0, 0, kInf},
               minusInfW[4] = {-kInf, 0, 0, 0};
  const double subnormal[3] = {0, -0.0, 5e-324}, nanZ[3] = {0, 0, kNaN};
  int32_t flag = kUntouched;
  ASSERT_EQ(IsFiniteQuaternion(identity, &flag), 1);
  EXPECT_EQ(flag, 1);
  for (const double* q : {nanX, infZ, minusInfW}) {
    flag = kUntouched;
    ASSERT_EQ(IsFiniteQuaternion(q, &flag), 1);
    EXPECT_EQ(flag, 0);
  }
  flag = kUntouched;
  ASSERT_EQ(IsFiniteVector3(subnormal, &flag), 1);
  EXPECT_EQ(flag, 1);
  flag = kUntouched;
  ASSERT_EQ(IsFiniteVector3(nanZ, &flag), 1);
  EXPECT_EQ(flag, 0);
}

TEST(FinitenessExports, WriteOneFlagOnlyAndWorkInPlace) {
  int32_t flags[3] = {kUntouched, kUntouched, kUntouched};
  const double q[4] = {1, 2, 3, 4};
  ASSERT_EQ(IsFiniteQuaternion(q, &flags[1]), 1);
  EXPECT_EQ(flags[0], kUntouched);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[2], kUntouched);
  // The flag may be written over the input it was computed from.
  double shared[4] = {kNaN, 0, 0, 0};
  // The flag lands on the first four bytes of shared[0], so the export must finish reading before
  // it writes.
  ASSERT_EQ(IsFiniteQuaternion(shared, reinterpret_cast<int32_t*>(shared)), 1);
  int32_t written = kUntouched;
  // Copying the bytes avoids reading a double object through an int32_t lvalue.
  std::memcpy(&written, shared, sizeof written);
  EXPECT_EQ(written, 0);
}

// A null output fails before anything is read (that a null pointer fails
// with the outputs untouched is the contract tests'): the input here is a
// page that may not be read at all.
TEST(FinitenessExports, NullOutputFailsWithoutReadingTheInput) {
#if defined(_WIN32)
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
#else
  const long size = sysconf(_SC_PAGESIZE);
  void* page = mmap(nullptr, static_cast<std::size_t>(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure with MAP_FAILED, not with a null pointer as VirtualAlloc does.
  ASSERT_NE(page, MAP_FAILED);
#endif
  const double* unreadable = static_cast<const double*>(page);
  // Any read of the page would crash the test, so returning at all shows that the input was left
  // alone.
  EXPECT_EQ(IsFiniteQuaternion(unreadable, nullptr), 0);
  EXPECT_EQ(IsFiniteVector3(unreadable, nullptr), 0);
#if defined(_WIN32)
  VirtualFree(page, 0, MEM_RELEASE);
#else
  munmap(page, static_cast<std::size_t>(size));
#endif
}

}  // namespace
