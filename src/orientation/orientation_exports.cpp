// Exports of the orientation math: quaternion core, yaw/pitch/roll, vector
// rotation and reference frames.
#include <cstddef>

#include "interface/export_stages.h"
#include "interface/sequences.h"
#include "interface/series_blocks.h"
#include "orientation/conversion_blocks.h"
#include "orientation/frames.h"
#include "orientation/quaternion.h"
#include "orientation/rotation.h"
#include "orientation/yaw_pitch_roll.h"
#include "orvanta.h"

using namespace orvanta;

namespace {

// One quaternion in, one quaternion out.
template <class Op>
int32_t QuaternionToQuaternion(const double* quaternion, double* outQuaternion, Op op) {
  return RunExport(AllNonNull(quaternion, outQuaternion), [&] {
    // The result of op is a complete value before WriteQuaternion starts, so the input and the
    // output may be the same array.
    WriteQuaternion(op(ReadQuaternion(quaternion)), outQuaternion);
    return true;
  });
}

// A quaternion and a reference in, op(q, r) out through write.
template <class Op, class Write>
int32_t RelativeToReference(const double* quaternion, const double* referenceQuaternion, double* out, Op op,
                            Write write) {
  return RunExport(AllNonNull(quaternion, referenceQuaternion, out), [&] {
    write(op(ReadQuaternion(quaternion), ReadQuaternion(referenceQuaternion)), out);
    return true;
  });
}

void WriteAngles(const Eigen::Quaterniond& q, double* out) {
  WriteVector3(ToVector3(YawPitchRollFromQuaternion(q)), out);
}

// A quaternion series against one reference; each entry op(entry, r), written
// as quaternions or as angles. The reference is read before the series.
template <class Op>
int32_t RelativeQuaternionSeries(const double* series, const double* reference, int32_t count, double* out,
                                 Op op) {
  return RunExport(AllNonNull(series, reference, out) && IsValidCount(count), [&] {
    // A local copy, so writes to early entries cannot change the reference for later ones when out
    // overlaps it.
    const Eigen::Quaterniond r = ReadQuaternion(reference);
    // r goes to op as read, because BodyRelativeQuaternion judges the length of the raw product:
    // lengths of 1e-7 for q and 1e-6 for r multiply to 1e-13, below 1e-12, and give the identity,
    // while an r normalised beforehand would leave 1e-7 and give a rotation.
    return MapSeries<Eigen::Quaterniond, Eigen::Quaterniond>(
        series, SizeOfCount(count), out, [&](const Eigen::Quaterniond& q) { return op(q, r); });
  });
}

// op runs per sample and the block conversion then takes its results to angles; as that conversion
// matches YawPitchRollFromQuaternion bit for bit, entries equal the single-sample results.
template <class Op>
int32_t RelativeAnglesSeries(const double* series, const double* reference, int32_t count, double* out, Op op) {
  return RunExport(AllNonNull(series, reference, out) && IsValidCount(count), [&] {
    const Eigen::Quaterniond r = ReadQuaternion(reference);
    using Block = SeriesBlock<Eigen::Vector3d, Eigen::Quaterniond>;
    // ForEachYawPitchRoll cuts the block into pieces of at most 256: 600 samples would go as 256,
    // 256 and 88, and samples 0 to 255 are all read before angle 0 is put.
    return RunSeries<Eigen::Vector3d, Eigen::Quaterniond>({series}, SizeOfCount(count), out, [&](Block& block) {
      ForEachYawPitchRoll(
          block.size(), [&](std::size_t i) { return op(block.Sample(i), r); },
          [&](std::size_t i, double yaw, double pitch, double roll) {
            block.Put(i, Eigen::Vector3d(yaw, pitch, roll));
          });
    });
  });
}

}  // namespace

// ---- Quaternion core ----

ORVANTA_API int32_t ORVANTA_CALL IdentityQuaternion(double* outQuaternion) {
  return RunExport(AllNonNull(outQuaternion), [&] {
    WriteQuaternion(IdentityQuaternionValue(), outQuaternion);
    return true;
  });
}

// w = -2 with a zero vector part gives w = -1: the sign is kept, and only non-finite or near-zero
// input becomes the identity.
ORVANTA_API int32_t ORVANTA_CALL NormalizeQuaternion(const double* quaternion, double* outQuaternion) {
  return QuaternionToQuaternion(quaternion, outQuaternion, NormalizeOrIdentity);
}

// The length is kept, so this inverts unit quaternions only: w = 2 alone stays 2, and the product
// of the two is 4, not 1.
ORVANTA_API int32_t ORVANTA_CALL ConjugateQuaternion(const double* quaternion, double* outQuaternion) {
  return QuaternionToQuaternion(quaternion, outQuaternion, Conjugate);
}

ORVANTA_API int32_t ORVANTA_CALL GetQuaternionFromAxisAngle(double axisX, double axisY, double axisZ,
                                                            double angle, double* outQuaternion) {
  return RunExport(AllNonNull(outQuaternion), [&] {
    // A zero axis or a NaN is no failure here: the identity is written and the lambda returns
    // true.
    WriteQuaternion(QuaternionFromAxisAngle(axisX, axisY, axisZ, angle), outQuaternion);
    return true;
  });
}

// ---- Yaw, pitch, roll and vector rotation ----

ORVANTA_API int32_t ORVANTA_CALL GetQuaternionFromYawPitchRoll(double yaw, double pitch, double roll,
                                                               double* outQuaternion) {
  return RunExport(AllNonNull(outQuaternion), [&] {
    // The turns multiply in the order yaw, pitch, roll, with the pitch negated about y: a yaw of
    // pi/2 alone gives w = z = 0.707, a pitch of pi/2 alone gives w = 0.707 and y = -0.707.
    WriteQuaternion(QuaternionFromYawPitchRoll(yaw, pitch, roll), outQuaternion);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetQuaternionSeriesFromYawPitchRollSeries(const double* yawPitchRollSeries,
                                                                           int32_t count,
                                                                           double* outQuaternionSeries) {
  return RunExport(AllNonNull(yawPitchRollSeries, outQuaternionSeries) && IsValidCount(count), [&] {
    using Block = SeriesBlock<Eigen::Quaterniond, Eigen::Vector3d>;
    return RunSeries<Eigen::Quaterniond, Eigen::Vector3d>(
        {yawPitchRollSeries}, SizeOfCount(count), outQuaternionSeries, [](Block& block) {
          ForEachQuaternionFromYawPitchRoll(
              block.size(), [&](std::size_t i) { return block.Sample(i); },
              [&](std::size_t i, double w, double x, double y, double z) {
                // Eigen's constructor takes w first although it stores the coefficients as x, y,
                // z, w, so the callback's order passes straight through.
                block.Put(i, Eigen::Quaterniond(w, x, y, z));
              });
        });
  });
}

ORVANTA_API int32_t ORVANTA_CALL QuaternionRotateVector3(const double* quaternion, const double* vector,
                                                         double* outVector) {
  return RunExport(AllNonNull(quaternion, vector, outVector), [&] {
    WriteVector3(RotateVector3(ReadQuaternion(quaternion), ReadVector3(vector)), outVector);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL QuaternionSeriesRotateVector3(const double* quaternionSeries, int32_t count,
                                                               const double* vector, double* outVectorSeries) {
  return RunExport(AllNonNull(quaternionSeries, vector, outVectorSeries) && IsValidCount(count), [&] {
    const Eigen::Vector3d v = ReadVector3(vector);
    // RotateVector3 tests both inputs for each entry: a non-finite quaternion zeroes its own entry
    // alone, a non-finite vector zeroes them all.
    return MapSeries<Eigen::Vector3d, Eigen::Quaterniond>(
        quaternionSeries, SizeOfCount(count), outVectorSeries,
        [&](const Eigen::Quaterniond& q) { return RotateVector3(q, v); });
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetGravityBody(const double* quaternion, double* outGravity) {
  return RunExport(AllNonNull(quaternion, outGravity), [&] {
    // The identity gives (0, 0, 1). For w = x = 0.707, a quarter turn about x, the conjugate has x
    // = -0.707, so t = (0, 1.414, 0) and the result is (0, 1, 0).
    WriteVector3(GravityBody(ReadQuaternion(quaternion)), outGravity);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetYawPitchRoll(const double* quaternion, double* outYawPitchRoll) {
  return RunExport(AllNonNull(quaternion, outYawPitchRoll), [&] {
    // When the computed sine of the pitch is exactly +-1, yaw and roll turn about the same axis:
    // roll is set to 0 and yaw carries both.
    WriteAngles(ReadQuaternion(quaternion), outYawPitchRoll);
    return true;
  });
}

ORVANTA_API int32_t ORVANTA_CALL GetYawPitchRollSeries(const double* quaternionSeries, int32_t count,
                                                       double* outYawPitchRollSeries) {
  return RunExport(AllNonNull(quaternionSeries, outYawPitchRollSeries) && IsValidCount(count), [&] {
    using Block = SeriesBlock<Eigen::Vector3d, Eigen::Quaterniond>;
    // The samples go to the block conversion as read, since it normalises them itself; entries
    // equal those of GetYawPitchRoll.
    return RunSeries<Eigen::Vector3d, Eigen::Quaterniond>(
        {quaternionSeries}, SizeOfCount(count), outYawPitchRollSeries, [](Block& block) {
          ForEachYawPitchRoll(
              block.size(), [&](std::size_t i) { return block.Sample(i); },
              [&](std::size_t i, double yaw, double pitch, double roll) {
                block.Put(i, Eigen::Vector3d(yaw, pitch, roll));
              });
        });
  });
}

// ---- Body and world reference frames ----

ORVANTA_API int32_t ORVANTA_CALL GetBodyQuaternion(const double* quaternion, const double* referenceQuaternion,
                                                   double* outQuaternion) {
  return RelativeToReference(quaternion, referenceQuaternion, outQuaternion, BodyRelativeQuaternion,
                             WriteQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL GetBodyYawPitchRoll(const double* quaternion, const double* referenceQuaternion,
                                                     double* outYawPitchRoll) {
  // These are the angles of the relative turn, not differences of two sets of angles; the two
  // agree for pure yaws, where 50 degrees against 20 gives 30.
  return RelativeToReference(quaternion, referenceQuaternion, outYawPitchRoll, BodyRelativeQuaternion,
                             WriteAngles);
}

ORVANTA_API int32_t ORVANTA_CALL GetWorldQuaternion(const double* quaternion, const double* referenceQuaternion,
                                                    double* outQuaternion) {
  // A NaN in the reference makes it count as the identity, so the result is q normalised;
  // GetBodyQuaternion gives the identity for the same input.
  return RelativeToReference(quaternion, referenceQuaternion, outQuaternion, WorldRelativeQuaternion,
                             WriteQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL GetWorldYawPitchRoll(const double* quaternion, const double* referenceQuaternion,
                                                      double* outYawPitchRoll) {
  // The turn is seen about world axes: after a reference yaw of 90 degrees, a further body roll of
  // 10 degrees is a turn about world +y and reads as a pitch of -10, where GetBodyYawPitchRoll
  // gives a roll of 10.
  return RelativeToReference(quaternion, referenceQuaternion, outYawPitchRoll, WorldRelativeQuaternion,
                             WriteAngles);
}

ORVANTA_API int32_t ORVANTA_CALL GetBodyQuaternionSeries(const double* quaternionSeries,
                                                         const double* referenceQuaternion, int32_t count,
                                                         double* outQuaternionSeries) {
  // A non-finite entry gives the identity at its own index only; a non-finite reference gives the
  // identity throughout.
  return RelativeQuaternionSeries(quaternionSeries, referenceQuaternion, count, outQuaternionSeries,
                                  BodyRelativeQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL GetBodyYawPitchRollSeries(const double* quaternionSeries,
                                                           const double* referenceQuaternion, int32_t count,
                                                           double* outYawPitchRollSeries) {
  return RelativeAnglesSeries(quaternionSeries, referenceQuaternion, count, outYawPitchRollSeries,
                              BodyRelativeQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL GetWorldQuaternionSeries(const double* quaternionSeries,
                                                          const double* referenceQuaternion, int32_t count,
                                                          double* outQuaternionSeries) {
  // A non-finite entry counts as the identity, so its output is the conjugate of the normalised
  // reference.
  return RelativeQuaternionSeries(quaternionSeries, referenceQuaternion, count, outQuaternionSeries,
                                  WorldRelativeQuaternion);
}

ORVANTA_API int32_t ORVANTA_CALL GetWorldYawPitchRollSeries(const double* quaternionSeries,
                                                            const double* referenceQuaternion, int32_t count,
                                                            double* outYawPitchRollSeries) {
  // op normalises the reference anew for each entry, which keeps the bits of GetWorldYawPitchRoll.
  return RelativeAnglesSeries(quaternionSeries, referenceQuaternion, count, outYawPitchRollSeries,
                              WorldRelativeQuaternion);
}
