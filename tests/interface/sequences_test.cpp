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
  SampleSequence acc, gyro;
  CopyRows(rows, 2, acc, gyro);
  ASSERT_EQ(acc.size(), 2u);
  ASSERT_EQ(gyro.size(), 2u);
  EXPECT_EQ(acc[0], Eigen::Vector3d(1, 2, 3));
  EXPECT_EQ(gyro[0], Eigen::Vector3d(4, 5, 6));
  EXPECT_EQ(acc[1], Eigen::Vector3d(7, 8, 9));
  EXPECT_EQ(gyro[1], Eigen::Vector3d(10, 11, 12));

  std::vector<double> out(12 + 2, kUntouched);
  ASSERT_TRUE(WriteRows(acc, gyro, 2, out.data()));
  for (int i = 0; i < 12; ++i) EXPECT_SAME_BITS(out[i], rows[i]);
  EXPECT_SAME_BITS(out[12], kUntouched);
}

// Entries are bit-for-bit copies: NaN payloads and negative zeros survive
// the trip in and out, and the caller's w comes first on both sides.
TEST(Sequences, CopiesAreBitExactAndKeepTheCallerOrder) {
  const double quaternions[8] = {0.5, -0.0, kPayloadNaN, 4e-320, -1, 2, 3, 4};
  const QuaternionSequence q = CopyQuaternions(quaternions, 2);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_SAME_BITS(q[0].w(), 0.5);
  EXPECT_SAME_BITS(q[0].x(), -0.0);
  EXPECT_SAME_BITS(q[0].y(), kPayloadNaN);
  EXPECT_SAME_BITS(q[0].z(), 4e-320);
  EXPECT_EQ(q[1].w(), -1.0);
  std::vector<double> out(8, kUntouched);
  ASSERT_TRUE(WriteQuaternions(q, 2, out.data()));
  for (int i = 0; i < 8; ++i) EXPECT_SAME_BITS(out[i], quaternions[i]);

  const double samples[6] = {kPayloadNaN, -0.0, 1, 2, 3, 4};
  const SampleSequence s = CopySamples(samples, 2);
  std::vector<double> back(6, kUntouched);
  ASSERT_TRUE(WriteSamples(s, 2, back.data()));
  for (int i = 0; i < 6; ++i) EXPECT_SAME_BITS(back[i], samples[i]);
}

// A result of another length than count is not written at all.
TEST(Sequences, WriteBackRefusesAResultOfTheWrongLength) {
  std::vector<double> out(24, kUntouched);
  const SampleSequence two(2, Eigen::Vector3d(1, 2, 3));
  const QuaternionSequence twoQuaternions(2, Eigen::Quaterniond(1, 0, 0, 0));
  EXPECT_FALSE(WriteSamples(two, 3, out.data()));
  EXPECT_FALSE(WriteSamples(two, 1, out.data()));
  EXPECT_FALSE(WriteQuaternions(twoQuaternions, 3, out.data()));
  const SampleSequence three(3, Eigen::Vector3d(1, 2, 3));
  EXPECT_FALSE(WriteRows(two, three, 3, out.data()));
  EXPECT_FALSE(WriteRows(three, two, 3, out.data()));
  for (double v : out) EXPECT_SAME_BITS(v, kUntouched);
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
