#pragma once
// Constants shared by the feature matcher, the RANSAC estimator and the
// segments frame-features extractor.

#include <memory>
#include <string>

#include "common/debug_logger.h"
#include "piximg/det_math.h"

namespace qz::common {

inline const std::string kNullDevicePath = "/dev/null";

// The three segment kinds, in the order in which the extractor reads the
// settings of each kind from the configuration member of that name.
inline const std::string kSegmentKindNames[3] = {"SEG_EDGE", "SEG_RIDGE", "SEG_IMAGINARY"};

// Debug channels of the RANSAC estimator.
inline const std::unique_ptr<qz::dbg::Logger> kRansacMainLoopLogger = qz::dbg::CreateLogger("ransac2::main_loop", 0);
inline const std::unique_ptr<qz::dbg::Logger> kRansacSelectCandidatesLogger =
    qz::dbg::CreateLogger("ransac2::select_candidates", 0);
inline const std::unique_ptr<qz::dbg::Logger> kRansacFinetuneCandidatesLogger =
    qz::dbg::CreateLogger("ransac2::finetune_candidates", 0);

// pi/2 from the engine's own arccosine, so that angle arithmetic built on it
// is the same on every platform.
inline const double kHalfPi = det_acos(0.0);

// The candidate selector counts differing descriptor bits 64 at a time with
// the processor's population count instead of a byte table; both give the
// same count.
inline const bool kUseHardwarePopcount = true;

}  // namespace qz::common
