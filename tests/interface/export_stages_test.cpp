// The guard every export runs through: no exception leaves it.
#include "interface/export_stages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "interface/sequences.h"

namespace orvanta {
namespace {

TEST(RunExport, FailedChecksSkipTheStages) {
  bool ran = false;
  EXPECT_EQ(RunExport(false, [&] { return ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(RunExport(true, [&] { return ran = true; }), 1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(RunExport(true, [] { return false; }), 0);
}

TEST(RunExport, ExceptionsBecomeResultZero) {
  EXPECT_EQ(RunExport(true, []() -> bool { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(RunExport(true, []() -> bool { throw std::length_error("too long"); }), 0);
  EXPECT_EQ(RunExport(true, []() -> bool { throw 42; }), 0);
  // A reservation that cannot be met, as a huge series would ask for.
  EXPECT_EQ(RunExport(true,
                      [] {
                        std::vector<double> v;
                        v.reserve(std::numeric_limits<std::size_t>::max() / 4);
                        return true;
                      }),
            0);
}

TEST(ExportChecks, PointersAndCounts) {
  const double d = 0;
  int32_t i = 0;
  EXPECT_TRUE(AllNonNull(&d, &i));
  EXPECT_FALSE(AllNonNull(&d, static_cast<const double*>(nullptr), &i));
  EXPECT_TRUE(IsValidCount(1));
  EXPECT_FALSE(IsValidCount(0));
  EXPECT_FALSE(IsValidCount(-5));
  EXPECT_FALSE(IsValidCount(std::numeric_limits<int32_t>::min()));
  const std::size_t largest = SampleCount(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(largest, std::size_t{2147483647});
  if constexpr (sizeof(std::size_t) >= 8) {
    // The largest count times the widest stride stays exact in size_t.
    EXPECT_EQ(static_cast<std::uint64_t>(largest * 6), std::uint64_t{12884901882});
  } else {
    // A 32-bit size_t cannot hold that product, but no sequence of such a
    // count can exist either: reserving it fails (std::length_error, turned
    // into result 0) before any caller array is read.
    EXPECT_LT(SampleSequence().max_size(), largest);
    EXPECT_EQ(RunExport(true, [&] {
                SampleSequence sequence;
                sequence.reserve(largest);
                return true;
              }),
              0);
  }
}

}  // namespace
}  // namespace orvanta
