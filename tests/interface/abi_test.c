/*
 * The C interface seen from C99: every export links under its plain name
 * with the declared types, fails with 0 on null pointers and counts below 1
 * while leaving its outputs untouched, and on success returns exactly 1 and
 * writes exactly count x stride doubles.
 *
 * Each export is wrapped into one signature (input a, input b, count, output)
 * so that one table drives every check. To cover a further export, add a
 * wrapper and a row to kExports.
 */
#include "orvanta.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition, name)                                                               \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, name, #condition); \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

typedef int32_t (*Call)(const double* a, const double* b, int32_t count, double* out);

typedef struct {
  const char* name;
  Call call;
  size_t aStride;   /* doubles per sample of a; 0 when there is no a */
  size_t bSize;     /* doubles of b; 0 when there is no b */
  size_t outStride; /* doubles written per sample */
  int series;       /* a holds count samples, the output count results */
} ExportCase;

/* The wrappers name their unused parameters so that C99 accepts them. */
#define UNUSED(x) (void)(x)

static int32_t CallIdentityQuaternion(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(a), UNUSED(b), UNUSED(n);
  return IdentityQuaternion(o);
}
static int32_t CallNormalizeQuaternion(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(b), UNUSED(n);
  return NormalizeQuaternion(a, o);
}
static int32_t CallConjugateQuaternion(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(b), UNUSED(n);
  return ConjugateQuaternion(a, o);
}
static int32_t CallGetQuaternionFromAxisAngle(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(a), UNUSED(b), UNUSED(n);
  return GetQuaternionFromAxisAngle(0.3, -0.4, 1.2, 1.1, o);
}
static int32_t CallGetQuaternionFromYawPitchRoll(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(a), UNUSED(b), UNUSED(n);
  return GetQuaternionFromYawPitchRoll(0.3, 0.2, 0.1, o);
}
static int32_t CallGetQuaternionSeriesFromYawPitchRollSeries(const double* a, const double* b, int32_t n,
                                                             double* o) {
  UNUSED(b);
  return GetQuaternionSeriesFromYawPitchRollSeries(a, n, o);
}
static int32_t CallQuaternionRotateVector3(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(n);
  return QuaternionRotateVector3(a, b, o);
}
static int32_t CallQuaternionSeriesRotateVector3(const double* a, const double* b, int32_t n, double* o) {
  return QuaternionSeriesRotateVector3(a, n, b, o);
}
static int32_t CallGetGravityBody(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(b), UNUSED(n);
  return GetGravityBody(a, o);
}
static int32_t CallGetYawPitchRoll(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(b), UNUSED(n);
  return GetYawPitchRoll(a, o);
}
static int32_t CallGetYawPitchRollSeries(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(b);
  return GetYawPitchRollSeries(a, n, o);
}
static int32_t CallGetBodyQuaternion(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(n);
  return GetBodyQuaternion(a, b, o);
}
static int32_t CallGetBodyYawPitchRoll(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(n);
  return GetBodyYawPitchRoll(a, b, o);
}
static int32_t CallGetWorldQuaternion(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(n);
  return GetWorldQuaternion(a, b, o);
}
static int32_t CallGetWorldYawPitchRoll(const double* a, const double* b, int32_t n, double* o) {
  UNUSED(n);
  return GetWorldYawPitchRoll(a, b, o);
}
static int32_t CallGetBodyQuaternionSeries(const double* a, const double* b, int32_t n, double* o) {
  return GetBodyQuaternionSeries(a, b, n, o);
}
static int32_t CallGetBodyYawPitchRollSeries(const double* a, const double* b, int32_t n, double* o) {
  return GetBodyYawPitchRollSeries(a, b, n, o);
}
static int32_t CallGetWorldQuaternionSeries(const double* a, const double* b, int32_t n, double* o) {
  return GetWorldQuaternionSeries(a, b, n, o);
}
static int32_t CallGetWorldYawPitchRollSeries(const double* a, const double* b, int32_t n, double* o) {
  return GetWorldYawPitchRollSeries(a, b, n, o);
}

static const ExportCase kExports[] = {
    {"IdentityQuaternion", CallIdentityQuaternion, 0, 0, 4, 0},
    {"NormalizeQuaternion", CallNormalizeQuaternion, 4, 0, 4, 0},
    {"ConjugateQuaternion", CallConjugateQuaternion, 4, 0, 4, 0},
    {"GetQuaternionFromAxisAngle", CallGetQuaternionFromAxisAngle, 0, 0, 4, 0},
    {"GetQuaternionFromYawPitchRoll", CallGetQuaternionFromYawPitchRoll, 0, 0, 4, 0},
    {"GetQuaternionSeriesFromYawPitchRollSeries", CallGetQuaternionSeriesFromYawPitchRollSeries, 3, 0, 4, 1},
    {"QuaternionRotateVector3", CallQuaternionRotateVector3, 4, 3, 3, 0},
    {"QuaternionSeriesRotateVector3", CallQuaternionSeriesRotateVector3, 4, 3, 3, 1},
    {"GetGravityBody", CallGetGravityBody, 4, 0, 3, 0},
    {"GetYawPitchRoll", CallGetYawPitchRoll, 4, 0, 3, 0},
    {"GetYawPitchRollSeries", CallGetYawPitchRollSeries, 4, 0, 3, 1},
    {"GetBodyQuaternion", CallGetBodyQuaternion, 4, 4, 4, 0},
    {"GetBodyYawPitchRoll", CallGetBodyYawPitchRoll, 4, 4, 3, 0},
    {"GetWorldQuaternion", CallGetWorldQuaternion, 4, 4, 4, 0},
    {"GetWorldYawPitchRoll", CallGetWorldYawPitchRoll, 4, 4, 3, 0},
    {"GetBodyQuaternionSeries", CallGetBodyQuaternionSeries, 4, 4, 4, 1},
    {"GetBodyYawPitchRollSeries", CallGetBodyYawPitchRollSeries, 4, 4, 3, 1},
    {"GetWorldQuaternionSeries", CallGetWorldQuaternionSeries, 4, 4, 4, 1},
    {"GetWorldYawPitchRollSeries", CallGetWorldYawPitchRollSeries, 4, 4, 3, 1},
};

enum { kCount = 3, kMaxStride = 4, kGuard = 4, kOutSize = kMaxStride * kCount + kGuard };

/* An output element still holding this value was not written. */
static const double kUntouched = -123456.75;

static void FillUntouched(double* out) {
  int i;
  for (i = 0; i < kOutSize; ++i) out[i] = kUntouched;
}

static int AllUntouched(const double* out) {
  int i;
  for (i = 0; i < kOutSize; ++i) {
    if (memcmp(&out[i], &kUntouched, sizeof(double)) != 0) return 0;
  }
  return 1;
}

static void CheckExport(const ExportCase* e) {
  /* Valid inputs: quaternions of assorted lengths, angles, a vector. */
  const double a[kMaxStride * kCount] = {0.9, 0.1, -0.3, 0.2, 2.0, -1.0, 0.5, 0.25, -0.4, 0.3, 0.7, -0.1};
  const double b[kMaxStride] = {0.8, -0.2, 0.4, 0.1};
  const int32_t badCounts[] = {0, -5, INT32_MIN};
  double out[kOutSize];
  size_t extent, i;
  int k;

  FillUntouched(out);
  CHECK(e->call(a, b, kCount, NULL) == 0, e->name);
  if (e->aStride > 0) CHECK(e->call(NULL, b, kCount, out) == 0, e->name);
  if (e->bSize > 0) CHECK(e->call(a, NULL, kCount, out) == 0, e->name);
  CHECK(AllUntouched(out), e->name);

  if (e->series) {
    for (k = 0; k < (int)(sizeof badCounts / sizeof badCounts[0]); ++k) {
      FillUntouched(out);
      CHECK(e->call(a, b, badCounts[k], out) == 0, e->name);
      CHECK(AllUntouched(out), e->name);
    }
  }

  FillUntouched(out);
  CHECK(e->call(a, b, kCount, out) == 1, e->name);
  extent = e->outStride * (e->series ? (size_t)kCount : 1u);
  for (i = 0; i < (size_t)kOutSize; ++i) {
    const int untouched = memcmp(&out[i], &kUntouched, sizeof(double)) == 0;
    CHECK(untouched == (i >= extent), e->name);
  }
}

static void CheckFiniteness(void) {
  const double finite[4] = {1.0, 0.0, -0.0, 5e-324};
  double nonFinite[4] = {1.0, 0.0, 0.0, 0.0};
  int32_t flag = 77;

  CHECK(IsFiniteQuaternion(NULL, &flag) == 0, "IsFiniteQuaternion");
  CHECK(IsFiniteQuaternion(finite, NULL) == 0, "IsFiniteQuaternion");
  CHECK(IsFiniteVector3(NULL, &flag) == 0, "IsFiniteVector3");
  CHECK(IsFiniteVector3(finite, NULL) == 0, "IsFiniteVector3");
  CHECK(flag == 77, "finiteness flag untouched");

  CHECK(IsFiniteQuaternion(finite, &flag) == 1 && flag == 1, "IsFiniteQuaternion");
  nonFinite[3] = NAN;
  CHECK(IsFiniteQuaternion(nonFinite, &flag) == 1 && flag == 0, "IsFiniteQuaternion");
  CHECK(IsFiniteVector3(finite, &flag) == 1 && flag == 1, "IsFiniteVector3");
  nonFinite[1] = -INFINITY;
  CHECK(IsFiniteVector3(nonFinite, &flag) == 1 && flag == 0, "IsFiniteVector3");
}

int main(void) {
  size_t i;
  for (i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) CheckExport(&kExports[i]);
  CheckFiniteness();
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all C interface checks passed for %u exports\n", (unsigned)(sizeof kExports / sizeof kExports[0]) + 2u);
  return 0;
}
