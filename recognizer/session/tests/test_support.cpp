#include "recognizer/session/tests/test_support.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "id/engine_components.h"
#include "improc/image_processor_interface.h"
#include "piximg/record.h"
#include "recognizer/session/recognizer_components.h"
#include "tplfinder/template_configuration.h"
#include "tplfinder/tplfinder_engine.h"

namespace tolvex_internal::testing {

const std::string kDataDir = std::string(QZ_MODULE_DIR) + "/tests/data";

std::atomic<int> FinderLog::engines{0};
std::vector<std::string> FinderLog::indexed;

namespace {

class Finder : public qz::tplfinder::TplFinderEngineInteface {
 public:
  Finder(const qz::yajl::Node&, const qz::arch::FilePath&) { ++FinderLog::engines; }
  std::string GetName() const override { return "session_test_finder"; }
  std::unique_ptr<qz::tplfinder::TplFinderSession> SpawnSession(
      const qz::tplfinder::TplFinderSessionOptions&,
      const std::shared_ptr<const qz::tplfinder::TemplateIndex>&) const override {
    return nullptr;
  }
  std::unique_ptr<qz::tplfinder::TemplateIndex> CreateTemplateIndex(
      const qz::tplfinder::TemplateConfigurations& templates) const override {
    FinderLog::indexed.clear();
    for (const auto& configuration : templates) FinderLog::indexed.push_back(configuration->GetName());
    return std::make_unique<qz::tplfinder::TemplateIndex>();
  }
  std::unique_ptr<qz::tplfinder::TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                                 const qz::arch::FilePath& base) const override {
    return std::make_unique<Finder>(settings, base);
  }
};

class Tracker : public qz::doctracker::DocTrackerEngine {
 public:
  Tracker(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "session_test_tracker"; }
  std::unique_ptr<qz::doctracker::DocTrackerSession> SpawnSession() const override {
    return std::make_unique<RecordingTracker>();
  }
};

// Fills its one-channel output with "value" over the whole source, and with
// value + the number of zones within zones.
class Detector : public qz::improc::ImageProcessorInterface {
 public:
  Detector(const qz::yajl::Node& settings, const qz::arch::FilePath&)
      : value_(settings.Child("value").AsInt()) {}
  std::string GetName() const override { return "session_test_detector"; }
  int PrepareImagePrototype(PixImg& dst, const PixImg& src, AllocationOption ao) const override {
    return piximg::SetupPrototype(dst, src.width, src.height, 1, TYP_UINT8, ao);
  }
  int ProcessImage(PixImg& dst, const PixImg&) const override { return Fill(dst, value_); }
  int ProcessImageZones(PixImg& dst, const PixImg&, const std::vector<MinQuad2d>& zones) const override {
    return Fill(dst, value_ + static_cast<int>(zones.size()));
  }

 private:
  static int Fill(PixImg& dst, int value) {
    for (int y = 0; y < dst.height; ++y) {
      std::uint8_t* row = piximg::GetLine(dst, y);
      for (int x = 0; x < dst.width; ++x) row[x] = static_cast<std::uint8_t>(value);
    }
    return 0;
  }
  int value_;
};

}  // namespace

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<qz::tplfinder::TplFinderEngineInteface, Finder>("session_test_finder");
    qz::arch::RegisterImpl<qz::doctracker::DocTrackerEngine, Tracker>("session_test_tracker");
    qz::arch::RegisterImpl<qz::improc::ImageProcessorInterface, Detector>("session_test_detector");
  });
}

Bundle Bundle::Folder() {
  RegisterAll();
  return {TestBundle::Folder(kDataDir)};
}

Bundle Bundle::Zip() {
  RegisterAll();
  return {TestBundle::Zip(kDataDir)};
}

std::vector<std::uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(kDataDir + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PixImg ReadFrame(const std::string& name, int width, int height, int channels) {
  const std::vector<std::uint8_t> bytes = ReadBytes(name);
  if (bytes.size() != static_cast<std::size_t>(width) * height * channels) {
    throw std::runtime_error("fixture " + name + " has the wrong size");
  }
  PixImg image{};
  if (piximg::SetupPrototype(image, width, height, channels, TYP_UINT8, AO_PREALLOCATED) < 0) {
    throw std::runtime_error("cannot allocate a frame");
  }
  for (int y = 0; y < height; ++y) {
    std::copy_n(bytes.data() + static_cast<std::size_t>(y) * width * channels, width * channels,
                piximg::GetLine(image, y));
  }
  return image;
}

std::vector<std::uint8_t> PackedBytes(const PixImg& image) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(image, y);
    bytes.insert(bytes.end(), row, row + static_cast<std::size_t>(image.width) * image.channels);
  }
  return bytes;
}

std::size_t RecordingTracker::PushFrame(const PixImg& frame, const features::KeyPointList& keypoints,
                                        const PixImg& descriptors, double scale) {
  calls.push_back("PushFrame");
  pushes.push_back({frame.width, frame.height, keypoints, descriptors.width, descriptors.height,
                    descriptors.channels, descriptors.scalar_type, scale});
  return next_index++;
}

int RecordingTracker::ResetDoc(const std::string& name) {
  calls.push_back("ResetDoc");
  resets.push_back(name);
  return -7;  // ignored by callers
}

int RecordingTracker::AddPriorDocQuad(const std::string& name, const MinQuad2d& quad, double score,
                                      std::size_t frame_index) {
  calls.push_back("AddPriorDocQuad");
  priors.push_back({name, quad, score, frame_index});
  return prior_code;
}

int RecordingTracker::RunTracking() {
  calls.push_back("RunTracking");
  return run_code;
}

int RecordingTracker::GetDocTrackerResult(qz::doctracker::DocTrackerResult& result, std::size_t) {
  calls.push_back("GetDocTrackerResult");
  result = answer;
  return result_code;
}

}  // namespace tolvex_internal::testing
