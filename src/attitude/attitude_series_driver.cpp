#include "attitude/attitude_series_driver.h"

#include <vector>

#include "attitude/gyro_step.h"
#include "attitude/mahony_series.h"
#include "interface/series_blocks.h"
#include "orientation/conversion_blocks.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// Where the attitudes of one block of a series go: Attitude(block, i, q) for
// every sample of the block in order, then Finish(block).
//
// Quaternions are put as they are computed. Angles are converted after the
// block's propagation loop, in a vectorised pass of their own over the
// block's attitudes (ForEachYawPitchRoll): a conversion inside the
// propagation loop would push the state out of registers at every sample.
struct QuaternionOutput {
  using Result = Eigen::Quaterniond;
  template <class Block>
  void Attitude(Block& block, std::size_t i, const Eigen::Quaterniond& q) {
    block.Put(i, q);
  }
  template <class Block>
  void Finish(Block&) {}
};

struct AnglesOutput {
  using Result = Eigen::Vector3d;
  // The attitudes of one block. Sized by the first block, the longest, before
  // any result is put, so that a failed allocation writes nothing.
  std::vector<Eigen::Quaterniond> attitudes;

  template <class Block>
  void Attitude(Block& block, std::size_t i, const Eigen::Quaterniond& q) {
    if (i == 0 && attitudes.size() < block.size()) attitudes.resize(block.size());
    attitudes[i] = q;
  }
  template <class Block>
  void Finish(Block& block) {
    ForEachYawPitchRoll(
        block.size(), [&](std::size_t i) { return attitudes[i]; },
        [&](std::size_t i, double yaw, double pitch, double roll) { block.Put(i, Eigen::Vector3d(yaw, pitch, roll)); });
  }
};

template <GyroStepFunction step, class Output>
bool IntegrateBlocks(Eigen::Quaterniond q, const double* gyroSamples, std::size_t n, double dt, double* out) {
  using Block = SeriesBlock<typename Output::Result, Eigen::Vector3d>;
  Output output;
  return RunSeries<typename Output::Result, Eigen::Vector3d>({gyroSamples}, n, out, [&](Block& block) {
    IntegrateGyroSpan<step>(q, block, dt, [&](std::size_t i, const Eigen::Quaterniond& attitude) {
      output.Attitude(block, i, attitude);
    });
    output.Finish(block);
  });
}

// Not inlined, so that each of these loops is compiled on its own.
template <bool adaptive, bool integrates, class Output>
[[gnu::noinline]] bool FilterBlocks(MahonyState state, const double* gyroSamples, const double* accSamples,
                                    std::size_t n, double dt, const MahonyParameters& params, double* out) {
  using Block = SeriesBlock<typename Output::Result, Eigen::Vector3d, Eigen::Vector3d>;
  const MahonyParameters law = params;  // a local copy: the stores of the results cannot change it
  Output output;
  return RunSeries<typename Output::Result, Eigen::Vector3d, Eigen::Vector3d>(
      {gyroSamples, accSamples}, n, out, [&](Block& block) {
        RunMahonySpan<adaptive, integrates>(state, block, dt, law, [&](std::size_t i, const MahonyStateValues& s) {
          output.Attitude(block, i, QuaternionOf(s.attitude));
        });
        output.Finish(block);
      });
}

// The form is chosen here, outside the generic lambda of WithMahonyLaw, so that
// the lambda only picks a template instance and each filter loop stays one
// function of its own (FilterBlocks), compiled apart from its callers.
template <bool adaptive, bool integrates>
bool FilterAs(SeriesForm form, const MahonyState& start, const double* gyroSamples, const double* accSamples,
              std::size_t n, double dt, const MahonyParameters& params, double* out) {
  if (form == SeriesForm::kQuaternions) {
    return FilterBlocks<adaptive, integrates, QuaternionOutput>(start, gyroSamples, accSamples, n, dt, params, out);
  }
  return FilterBlocks<adaptive, integrates, AnglesOutput>(start, gyroSamples, accSamples, n, dt, params, out);
}

}  // namespace

template <GyroStepFunction step>
bool IntegrateGyroRecording(const Eigen::Quaterniond& start, const double* gyroSamples, std::size_t n, double dt,
                            double* out, SeriesForm form) {
  if (form == SeriesForm::kQuaternions) return IntegrateBlocks<step, QuaternionOutput>(start, gyroSamples, n, dt, out);
  return IntegrateBlocks<step, AnglesOutput>(start, gyroSamples, n, dt, out);
}
template bool IntegrateGyroRecording<IntegrateGyroEuler>(const Eigen::Quaterniond&, const double*, std::size_t,
                                                         double, double*, SeriesForm);
template bool IntegrateGyroRecording<IntegrateGyroRK4>(const Eigen::Quaterniond&, const double*, std::size_t, double,
                                                       double*, SeriesForm);

bool FilterRecording(const MahonyState& start, const double* gyroSamples, const double* accSamples, std::size_t n,
                     double dt, const MahonyParameters& params, double* out, SeriesForm form) {
  return WithMahonyLaw(params, [&](auto adaptive, auto integrates) {
    constexpr bool kAdaptive = decltype(adaptive)::value;
    constexpr bool kIntegrates = decltype(integrates)::value;
    return FilterAs<kAdaptive, kIntegrates>(form, start, gyroSamples, accSamples, n, dt, params, out);
  });
}

}  // namespace orvanta
