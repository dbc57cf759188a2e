// Filling internal sequences from caller arrays and writing results back.
#include "interface/sequences.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_math.h"

namespace orvanta {
namespace {

const double kPayloadNaN = std::bit_cast<double>(std::uint64_t{0xfff8000000012345ULL});
const double kUntouched = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL});

TEST(Sequences, SixColumnRowsSplitIntoAccelerometerAndGyroscope) {
  const double rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  SampleSequence acc(5, Eigen::Vector3d::Zero()), gyro;  // replaced, not appended to
  CopyRows(rows, 2, acc, gyro);
  ASSERT_EQ(acc.size(), 2u);
  ASSERT_EQ(gyro.size(), 2u);
  EXPECT_EQ(acc[0], Eigen::Vector3d(1, 2, 3));
  EXPECT_EQ(gyro[0], Eigen::Vector3d(4, 5, 6));
  EXPECT_EQ(acc[1], Eigen::Vector3d(7, 8, 9));
  EXPECT_EQ(gyro[1], Eigen::Vector3d(10, 11, 12));
}

// Entries are bit-for-bit copies: NaN payloads, negative zeros and
// subnormals survive the trip in and out, and the caller's w comes first on
// both sides.
TEST(Sequences, CopiesAreBitExactAndKeepTheCallerOrder) {
  const double samples[6] = {kPayloadNaN, -0.0, 4e-320, 2, 3, 4};
  const SampleSequence s = CopySamples(samples, 2);
  ASSERT_EQ(s.size(), 2u);
  std::vector<double> back(6 + 1, kUntouched);
  for (std::size_t i = 0; i < s.size(); ++i) WriteVector3(s[i], back.data() + 3 * i);
  for (int i = 0; i < 6; ++i) EXPECT_SAME_BITS(back[i], samples[i]);
  EXPECT_SAME_BITS(back[6], kUntouched);

  const double wxyz[4] = {0.5, -0.0, kPayloadNaN, 4e-320};
  const Eigen::Quaterniond q = ReadQuaternion(wxyz);
  EXPECT_SAME_BITS(q.w(), 0.5);
  EXPECT_SAME_BITS(q.x(), -0.0);
  EXPECT_SAME_BITS(q.y(), kPayloadNaN);
  EXPECT_SAME_BITS(q.z(), 4e-320);
  double out[4];
  WriteQuaternion(q, out);
  for (int i = 0; i < 4; ++i) EXPECT_SAME_BITS(out[i], wxyz[i]);
}

// Eigen's SSE2 code loads a quaternion with aligned instructions, so every
// sequence must hold its entries at their alignment, also where the heap
// itself aligns to less (8 bytes on 32-bit Windows).
TEST(Sequences, QuaternionEntriesLieAtTheirAlignment) {
  std::vector<QuaternionSequence> sequences;
  for (std::size_t length = 1; length <= 64; ++length) {
    sequences.emplace_back(length, Eigen::Quaterniond(1, 0, 0, 0));
    const auto address = reinterpret_cast<std::uintptr_t>(sequences.back().data());
    EXPECT_EQ(address % alignof(Eigen::Quaterniond), 0u) << "length " << length;
  }
}

}  // namespace
}  // namespace orvanta
