// A residual callback for the solver tests that records every point it is
// called at and can spoil chosen evaluations in each of the ways the solver
// must count as a failure.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include <Eigen/Dense>

namespace orvanta_test {

// How an evaluation is spoiled: the callback returns false, leaves too few or
// too many residuals, or writes a NaN or an infinity.
enum class Spoil { kNone, kReturnFalse, kShrink, kGrow, kNaN, kInfinity };

struct ResidualRecorder {
  // Fills r (already sized to m) at x; call is the 0-based index of the call.
  std::function<void(const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t call)> residuals;
  // Chooses how call number `call` is spoiled (kNone by default).
  std::function<Spoil(std::size_t call)> spoil = [](std::size_t) { return Spoil::kNone; };
  std::vector<Eigen::VectorXd> points;

  std::size_t Calls() const { return points.size(); }
};

inline bool RecordedResidual(const Eigen::VectorXd& x, Eigen::VectorXd& r, void* userData) {
  auto& recorder = *static_cast<ResidualRecorder*>(userData);
  const std::size_t call = recorder.points.size();
  recorder.points.push_back(x);
  recorder.residuals(x, r, call);
  switch (recorder.spoil(call)) {
    case Spoil::kNone: return true;
    case Spoil::kReturnFalse: return false;
    case Spoil::kShrink: r.conservativeResize(r.size() - 1); return true;
    case Spoil::kGrow: r.conservativeResize(r.size() + 1); r(r.size() - 1) = 0.0; return true;
    case Spoil::kNaN: r(0) = std::numeric_limits<double>::quiet_NaN(); return true;
    case Spoil::kInfinity: r(r.size() - 1) = -std::numeric_limits<double>::infinity(); return true;
  }
  return true;
}

// r = M x - y, linear in x.
inline std::function<void(const Eigen::VectorXd&, Eigen::VectorXd&, std::size_t)> LinearResiduals(
    const Eigen::MatrixXd& m, const Eigen::VectorXd& y) {
  return [m, y](const Eigen::VectorXd& x, Eigen::VectorXd& r, std::size_t) { r = m * x - y; };
}

// The 4 x 3 matrix M of the linear test problems r(x) = M x - y.
inline Eigen::MatrixXd LinearModel() {
  Eigen::MatrixXd m(4, 3);
  m << 1.5, -2.0, 0.25,  //
      0.1, 3.0, -1.0,    //
      -0.7, 0.0, 2.2,    //
      4.0, 1.0, 0.3;
  return m;
}

}  // namespace orvanta_test
