#pragma once
// Helpers of the recognizer session tests: the test bundle (tests/data/bundle
// as a folder or as bundle.zip) with a component cache of its own, the
// stand-in components its files name (a template finder that records the
// templates it indexes, a document tracker, a detector that fills its layer
// with a set value), frames read from the fixtures, and a recording tracker
// session.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/thrown.h"
#include "matcher/doctracker/doc_tracker.h"
#include "piximg/pix_img.h"
#include "recognizer/documents/testing/test_bundle.h"

namespace tolvex_internal::testing {

extern const std::string kDataDir;

// Registers the engine's components and the stand-ins (once).
void RegisterAll();

// The module's test bundle, after registering what its files name.
struct Bundle : TestBundle {
  static Bundle Folder();
  static Bundle Zip();
};

// What the stand-in finder saw: engines built, and the template
// configuration names of the last index it built.
struct FinderLog {
  static std::atomic<int> engines;
  static std::vector<std::string> indexed;
};

// A frame of the fixtures as an owning image (freed by the caller).
PixImg ReadFrame(const std::string& name, int width, int height, int channels);
std::vector<std::uint8_t> ReadBytes(const std::string& name);
// The rows of an image, packed.
std::vector<std::uint8_t> PackedBytes(const PixImg& image);

// Records every call; the codes it answers are set per operation.
class RecordingTracker : public qz::doctracker::DocTrackerSession {
 public:
  struct Push {
    int width, height;
    std::vector<features::KeyPoint> keypoints;
    int descriptor_width, descriptor_height, descriptor_channels, descriptor_type;
    double scale;
  };
  struct Prior {
    std::string name;
    MinQuad2d quad;
    double score;
    std::size_t frame;
  };

  std::size_t PushFrame(const PixImg& frame, const features::KeyPointList& keypoints, const PixImg& descriptors,
                        double scale) override;
  int ResetDoc(const std::string& name) override;
  int AddPriorDocQuad(const std::string& name, const MinQuad2d& quad, double score,
                      std::size_t frame_index) override;
  int RunTracking() override;
  int GetDocTrackerResult(qz::doctracker::DocTrackerResult& result, std::size_t frame_index) override;

  std::vector<Push> pushes;
  std::vector<std::string> resets;
  std::vector<Prior> priors;
  std::vector<std::string> calls;  // every operation in order
  qz::doctracker::DocTrackerResult answer;
  std::size_t next_index = 0;
  int prior_code = 0, run_code = 0, result_code = 0;
};

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

}  // namespace tolvex_internal::testing
