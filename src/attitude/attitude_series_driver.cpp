#include "attitude/attitude_series_driver.h"

#include <algorithm>

#include "attitude/gyro_step.h"
#include "attitude/mahony_series.h"
#include "interface/series_blocks.h"
#include "orientation/conversion_blocks.h"
#include "orientation/quaternion.h"

namespace orvanta {
namespace {

// Where the attitudes of one block of a series go: Attitude(block, i, q) for
// every sample of the block in order, GroupDone(block, end) now and then once
// the attitudes before end are in, then Finish(block).
//
// Quaternions are put as they are computed. Angles are converted in the
// vectorised pass of the conversion series (YawPitchRollOfEntries), a group
// at a time from inside the propagation loop, a group behind it: the
// propagation is one chain of dependent latencies that leaves most of the
// core's ports idle, and the conversion of attitudes computed earlier depends
// on nothing the chain is waiting for, so the processor can run it beside the
// chain, as far as its window of instructions in flight reaches past the
// chain's (not far: the step's own instructions fill most of it). Converting
// each block after its loop instead adds the whole conversion's time to the
// chain's.
struct QuaternionOutput {
  using Result = Eigen::Quaterniond;
  static constexpr bool kCallsBetweenSteps = false;
  template <class Block>
  void Attitude(Block& block, std::size_t i, const Eigen::Quaterniond& q) {
    block.Put(i, q);
  }
  template <class Block>
  void GroupDone(Block&, std::size_t) {}
  template <class Block>
  void Finish(Block&) {}
};

// The attitudes of a block are converted in groups of kAnglesGroup, each once
// the group after it is complete too, so that a group's last attitude is no
// longer the one the chain is computing. 2 kAnglesGroup <=
// kConversionBlockSamples: the attitudes not yet converted fit in one
// conversion block, used as a ring.
inline constexpr std::size_t kAnglesGroup = kMahonyGroup;
static_assert(kConversionBlockSamples % kAnglesGroup == 0 && 2 * kAnglesGroup <= kConversionBlockSamples);

struct AnglesOutput {
  using Result = Eigen::Vector3d;
  static constexpr bool kCallsBetweenSteps = true;
  QuaternionBlock attitudes;  // attitude i of the block at entry i % kConversionBlockSamples
  AnglesBlock angles;
  std::size_t converted = 0;  // the attitudes of the block converted and put so far

  template <class Block>
  void Attitude(Block&, std::size_t i, const Eigen::Quaterniond& q) {
    attitudes.Set(i % kConversionBlockSamples, q);
  }
  // end: a multiple of kAnglesGroup or the block's size.
  template <class Block>
  void GroupDone(Block& block, std::size_t end) {
    if (end >= 2 * kAnglesGroup) ConvertUpTo(block, end - kAnglesGroup);
  }
  template <class Block>
  void Finish(Block& block) {
    ConvertUpTo(block, block.size());
    converted = 0;
  }

 private:
  // Converts and puts attitudes converted .. end - 1, in the ring's order.
  template <class Block>
  void ConvertUpTo(Block& block, std::size_t end) {
    while (converted < end) {
      const std::size_t entry = converted % kConversionBlockSamples;
      const std::size_t length = std::min(end - converted, kConversionBlockSamples - entry);
      YawPitchRollOfEntries(attitudes, entry, entry + length, angles);
      for (std::size_t j = 0; j < length; ++j) {
        block.Put(converted + j, Eigen::Vector3d(angles.yaw[entry + j], angles.pitch[entry + j], angles.roll[entry + j]));
      }
      converted += length;
    }
  }
};

template <GyroStepFunction step, class Output>
bool IntegrateBlocks(Eigen::Quaterniond q, const double* gyroSamples, std::size_t n, double dt, double* out) {
  using Block = SeriesBlock<typename Output::Result, Eigen::Vector3d>;
  Output output;
  return RunSeries<typename Output::Result, Eigen::Vector3d>({gyroSamples}, n, out, [&](Block& block) {
    IntegrateGyroSpan<step>(q, block, dt, [&](std::size_t i, const Eigen::Quaterniond& attitude) {
      output.Attitude(block, i, attitude);
      if ((i + 1) % kAnglesGroup == 0) output.GroupDone(block, i + 1);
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
        constexpr std::size_t group = adaptive || Output::kCallsBetweenSteps ? kMahonyGroup : kWholeSpan;
        RunMahonySpan<group, adaptive, integrates>(
            state, block, dt, law,
            [&](std::size_t i, const MahonyStateValues& s) { output.Attitude(block, i, QuaternionOf(s.attitude)); },
            [&](std::size_t end) { output.GroupDone(block, end); });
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
