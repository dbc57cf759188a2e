// Heap use of the attitude exports, counted by replacing the global
// allocation functions of this process: a single step allocates nothing, and
// a series makes the same number of allocations whatever its length (every
// sequence is reserved once, nothing is allocated per sample).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "orvanta.h"

namespace {

// Counted only while a measurement runs, so that the test framework's own
// allocations stay out of the figures.
bool counting = false;
// Reset by AllocationsOf before each measurement. Both variables are constant-initialised, so the
// replaced operators can run before main, while other static objects are still being built.
long allocations = 0;

// Shared body of the unaligned forms. malloc(0) may return null, which operator new must not do on
// success, so an empty request asks for one byte. Failure is reported by throwing, and the nothrow
// forms turn that into null.
void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 40
  // bytes at alignment 32 become (40 + 31) / 32 * 32 = 64. A size of zero stays zero here and is
  // replaced by one alignment unit below.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
  throw std::bad_alloc();
}

// Taking the callable as a template parameter avoids a std::function wrapper, whose own allocation
// could fall into the figure. The count covers just the span between the two assignments to
// counting.
template <class Call>
long AllocationsOf(Call call) {
  allocations = 0;
  counting = true;
  call();
  counting = false;
  return allocations;
}

}  // namespace

// These must stand at global scope to replace the standard operators. The array forms go straight
// to the helpers and not through the scalar operator, so one request is counted once.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// The function is noexcept, so a bad_alloc leaving it would end the process. Catching it here
// gives the null result that nothrow callers expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
// Memory from malloc and from aligned_alloc is released by the same free, which also accepts null.
// That is why the sized and aligned variants can ignore their extra arguments. If an allocation
// helper changes its source, these must change with it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr double kGravity = 9.80665;
constexpr double kInnerHigh = 1.05 * kGravity, kOuterHigh = 1.5 * kGravity;
constexpr double kInnerLow = 0.95 * kGravity, kOuterLow = 0.5 * kGravity;

// If the library's allocations did not go through the operators above, the counter would stay at
// zero and the test that expects zero would pass without proving anything.
TEST(AttitudeAllocations, TheCounterSeesTheLibrary) {
  // Guards the other tests: an allocation inside the library must be seen.
  const double q[4] = {1, 0, 0, 0};
  const double gyro[3] = {0, 0, 1};
  double out[4];
  EXPECT_GT(AllocationsOf([&] { UpdateQuaternionSeriesByGyro(q, gyro, 1, 0.01, out); }), 0);
}

TEST(AttitudeAllocations, SingleSampleExportsAllocateNothing) {
  const double q[4] = {0.9, 0.1, -0.2, 0.3};
  double out[4];
  double kp;
  // The adaptive calls use a reading whose norm is about 12.05, inside the upper band of roughly
  // 10.30 to 14.71, so the S-curve is part of what is measured. The last call is rejected for its
  // zero dt; q can serve as gyro and acc there because four doubles are enough for one triplet.
  const long used = AllocationsOf([&] {
    UpdateQuaternionByGyro(q, 0.1, 0.2, 0.3, 0.01, out);
    UpdateQuaternionByGyroRK4(q, 0.1, 0.2, 0.3, 0.01, out);
    UpdateQuaternionByMahony(q, 0.1, 0.2, 0.3, 0.5, 1.0, 9.7, 0.01, 2.0, kGravity, out);
    UpdateYawPitchRollByMahony(q, 0.1, 0.2, 0.3, 0.5, 1.0, 9.7, 0.01, 2.0, kGravity, out);
    UpdateQuaternionByMahonyAdaptive(q, 0.1, 0.2, 0.3, 0.5, 1.0, 12.0, 0.01, 2.0, 0.05, kInnerHigh, kOuterHigh,
                                     kInnerLow, kOuterLow, 0.5, kGravity, out);
    UpdateYawPitchRollByMahonyAdaptive(q, 0.1, 0.2, 0.3, 0.5, 1.0, 12.0, 0.01, 2.0, 0.05, kInnerHigh, kOuterHigh,
                                       kInnerLow, kOuterLow, 0.5, kGravity, out);
    ComputeAdaptiveKp(12.0, 2.0, 0.05, kInnerHigh, kOuterHigh, kInnerLow, kOuterLow, kGravity, &kp);
    // A rejected series call costs nothing either.
    UpdateQuaternionSeriesByMahony(q, q, q, 1, 0.0, 2.0, 0.5, kGravity, out);
  });
  EXPECT_EQ(used, 0);
}

// Allocations of one series export over count samples of a turning, tilted
// sensor.
template <class Call>
long SeriesAllocations(int count, Call call) {
  // The inputs and the output buffer are built before counting starts, so their growth stays out
  // of the result. Readings vary with i: the first has a norm of about 9.5, in the inner band, and
  // later ones reach the upper band.
  std::vector<double> gyro, acc;
  for (int i = 0; i < count; ++i) {
    gyro.insert(gyro.end(), {0.1, -0.05 * (i % 7), 0.2});
    acc.insert(acc.end(), {0.3, 0.4 * (i % 5), 9.5 + 0.5 * (i % 9)});
  }
  // Sized for quaternions, four doubles per sample; the angle exports fill three per sample and
  // leave the rest.
  std::vector<double> out(4 * static_cast<std::size_t>(count));
  const double q[4] = {1, 0, 0, 0};
  // The comparison runs while counting is on, so whatever it allocated would be included in the
  // figure.
  return AllocationsOf([&] { EXPECT_EQ(call(q, gyro.data(), acc.data(), count, out.data()), 1); });
}

TEST(AttitudeAllocations, SeriesAllocateAFixedNumberWhateverTheCount) {
  using Series = int32_t (*)(const double*, const double*, const double*, int32_t, double*);
  // Lambdas without captures convert to this plain function pointer, which gives exports with
  // different parameters one signature. The gyroscope exports leave the accelerometer argument
  // unnamed and unused.
  const struct {
    const char* name;
    Series call;
  } exports[] = {
      {"UpdateQuaternionSeriesByGyro",
       [](const double* q, const double* g, const double*, int32_t n, double* out) {
         return UpdateQuaternionSeriesByGyro(q, g, n, 0.01, out);
       }},
      {"UpdateQuaternionSeriesByGyroRK4",
       [](const double* q, const double* g, const double*, int32_t n, double* out) {
         return UpdateQuaternionSeriesByGyroRK4(q, g, n, 0.01, out);
       }},
      {"UpdateYawPitchRollSeriesByGyro",
       [](const double* q, const double* g, const double*, int32_t n, double* out) {
         return UpdateYawPitchRollSeriesByGyro(q, g, n, 0.01, out);
       }},
      {"UpdateYawPitchRollSeriesByGyroRK4",
       [](const double* q, const double* g, const double*, int32_t n, double* out) {
         return UpdateYawPitchRollSeriesByGyroRK4(q, g, n, 0.01, out);
       }},
      {"UpdateQuaternionSeriesByMahony",
       [](const double* q, const double* g, const double* a, int32_t n, double* out) {
         return UpdateQuaternionSeriesByMahony(q, g, a, n, 0.01, 2.0, 0.5, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahony",
       [](const double* q, const double* g, const double* a, int32_t n, double* out) {
         return UpdateYawPitchRollSeriesByMahony(q, g, a, n, 0.01, 2.0, 0.5, kGravity, out);
       }},
      {"UpdateQuaternionSeriesByMahonyAdaptive",
       [](const double* q, const double* g, const double* a, int32_t n, double* out) {
         return UpdateQuaternionSeriesByMahonyAdaptive(q, g, a, n, 0.01, 2.0, 0.05, kInnerHigh, kOuterHigh, kInnerLow,
                                                       kOuterLow, 0.5, kGravity, out);
       }},
      {"UpdateYawPitchRollSeriesByMahonyAdaptive",
       [](const double* q, const double* g, const double* a, int32_t n, double* out) {
         return UpdateYawPitchRollSeriesByMahonyAdaptive(q, g, a, n, 0.01, 2.0, 0.05, kInnerHigh, kOuterHigh,
                                                         kInnerLow, kOuterLow, 0.5, kGravity, out);
       }},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    // One sample sets the baseline for the longer runs. A sequence that grew by appending would
    // reallocate more often for 5000 samples than for one, and the equality below would fail.
    const long one = SeriesAllocations(1, e.call);
    RecordProperty(e.name, static_cast<int>(one));
    // Equality between counts would also hold if nothing were counted, so the baseline has to be
    // above zero.
    EXPECT_GT(one, 0);
    EXPECT_LE(one, 6);  // the sample copies and the result sequences, once each
    for (int count : {2, 100, 5000}) EXPECT_EQ(SeriesAllocations(count, e.call), one) << "count " << count;
  }
}

}  // namespace
