// The library's one yaw/pitch/roll convention.
//
// An attitude q = qYaw (x) qPitch (x) qRoll: yaw turns about +z, pitch about
// -y (a positive pitch lifts the body x axis towards world +z), roll about +x;
// as a matrix R_world_body = Rz(yaw) Ry(-pitch) Rx(roll). Reported yaw and
// roll lie in [-pi, pi] (atan2), pitch in [-pi/2, pi/2] (asin).
#pragma once

#include <Eigen/Geometry>

namespace orvanta {

struct YawPitchRoll {
  double yaw = 0.0;    // rad, about +z
  double pitch = 0.0;  // rad, about -y
  double roll = 0.0;   // rad, about +x
};

// Unit attitude of the three angles; any non-finite angle gives the identity.
Eigen::Quaterniond QuaternionFromYawPitchRoll(double yaw, double pitch, double roll);

// Angles of q (any norm; normalised first, a non-finite or near-zero q giving
// 0, 0, 0). When |cos(pitch)| <= 1e-12 the body x axis is vertical: roll is
// reported as 0 and the whole turn about the vertical as yaw (the rule is
// AngleArgumentsOfUnit's, angle_conversion.h).
YawPitchRoll YawPitchRollFromQuaternion(const Eigen::Quaterniond& q);

// A triplet as stored in a SampleSequence (yaw, pitch, roll).
inline Eigen::Vector3d ToVector3(const YawPitchRoll& angles) {
  return Eigen::Vector3d(angles.yaw, angles.pitch, angles.roll);
}

}  // namespace orvanta
