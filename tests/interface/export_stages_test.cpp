// The guard every export runs through: no exception leaves it.
#include "interface/export_stages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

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
  // Offsets are formed in size_t, so the largest count times the widest
  // stride cannot wrap.
  static_assert(std::is_same_v<decltype(SampleCount(1)), std::size_t>);
  EXPECT_EQ(SampleCount(std::numeric_limits<int32_t>::max()), std::size_t{2147483647});
}

}  // namespace
}  // namespace orvanta
