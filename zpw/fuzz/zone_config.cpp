// Zone configurations: the bytes are a zone's node, whose workflow given by
// path names the same bytes again (so nesting is guarded by the engine
// core). A zone that can be built gets its band sizes over a small template;
// when its bands are small it is processed on a small frame with detector
// masks and the checks on, through a stand-in workflow that returns the
// fields its settings list. Every failure is an exception, never a crash or
// a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/testing/memory_bundle.h"
#include "common/image_overlays_container.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "zpw/document_zone_configuration.h"
#include "zpw/roi_extractor_info.h"
#include "zpw/zone_processing_workflow.h"
#include "zpw/zpw_components.h"

namespace {

using namespace qz::zpw;
using qz::utils::OverlayType;

struct Answer {
  std::string name;
  std::int32_t type = 0;
  qz::fpw::FieldQuad quad{};
};

// Returns the fields of its "fields" setting, reads the band when "read" is
// set and rejects it when "reject" is.
class FuzzSession : public ZoneProcessingWorkflowSession {
 public:
  FuzzSession(const qz::fpw::SessionOptionsPtr& options, std::vector<Answer> answers, bool read, bool reject)
      : ZoneProcessingWorkflowSession(options), answers_(std::move(answers)), read_(read), reject_(reject) {}
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentZoneConfiguration>&,
                          FrameContainer& image, qz::ocr::ConfidenceInfo& confidence,
                          qz::tplfinder::Template&) override {
    if (read_) image->GetLeadOverlayRef();
    for (const Answer& a : answers_) fields.try_emplace(a.name, qz::fpw::PhysicalField(a.type, "t", {}, a.quad));
    if (reject_) confidence.Append("fuzz", "fuzz", 0.0);
  }
  std::set<std::string> GetZoneSupportedFields() const override {
    std::set<std::string> names;
    for (const Answer& a : answers_) names.insert(a.name);
    return names;
  }

 private:
  std::vector<Answer> answers_;
  bool read_, reject_;
};

class FuzzWorkflow : public ZoneProcessingWorkflow {
 public:
  FuzzWorkflow(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
    if (!settings.Exists()) return;
    const qz::yajl::Node fields = settings.MaybeChild("fields");
    for (std::size_t i = 0; fields.Exists() && i < fields.Length() && i < 8; ++i) {
      const qz::yajl::Node f = fields.At(i);
      Answer a;
      a.name = f.Child("name").AsString();
      a.type = f.MaybeChild("type").AsInt(0);
      const qz::yajl::Node q = f.Child("quad");
      a.quad = {{q.At(0).AsInt(), q.At(1).AsInt()}, {q.At(2).AsInt(), q.At(3).AsInt()},
                {q.At(4).AsInt(), q.At(5).AsInt()}, {q.At(6).AsInt(), q.At(7).AsInt()}};
      answers_.push_back(a);
    }
    read_ = settings.MaybeChild("read").AsBool(false);
    reject_ = settings.MaybeChild("reject").AsBool(false);
  }
  std::string GetName() const override { return "fuzz_fields"; }
  std::unique_ptr<ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override {
    return std::make_unique<FuzzWorkflow>(settings, path);
  }
  std::unique_ptr<ZoneProcessingWorkflowSession> SpawnSession(const qz::fpw::SessionOptionsPtr& options,
                                                              const ForensicFeaturesPtr&) const override {
    return std::make_unique<FuzzSession>(options, answers_, read_, reject_);
  }

 private:
  std::vector<Answer> answers_;
  bool read_ = false, reject_ = false;
};

// A 32 x 24 frame with finger and glare masks.
FrameContainer SmallFrame() {
  piximg::ImageGuard image;
  piximg::SetupPrototype(image.get(), 32, 24, 3, TYP_UINT8);
  piximg::ZeroFill<std::uint8_t>(image.get());
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  frame->AddImageOverlay<std::uint8_t>(image.get(), OverlayType::VIS);
  for (const OverlayType type : {OverlayType::FINGERS_DETECTOR, OverlayType::HIGHLIGHT_DETECTOR}) {
    frame->AddHorizontal(
        [](const PixImg& src, PixImg& dst) {
          piximg::SetupPrototype(dst, src.width, src.height, 1, TYP_UINT8);
          for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x) piximg::GetLine<std::uint8_t>(dst, y)[x] = (x * 37 + y * 11) % 256;
        },
        OverlayType::VIS, type, false);
  }
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    qz::zpw::RegisterComponents();
    qz::arch::RegisterImpl<ZoneProcessingWorkflow, FuzzWorkflow>("fuzz_fields");
    return true;
  }();
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, false);
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "zone");
    const auto zone = std::make_unique<DocumentZoneConfiguration>(qz::yajl::Node(document),
                                                                  bundle.root.GetDirectory(),
                                                                  DocumentZoneInfo{"d", "t", "t:z"});
    RoiExtractorInfo roi;
    qz::tplfinder::Template tpl;
    tpl.type.size = {64, 48};
    roi.SetTemplate(tpl);
    qz::geo::ProjectiveTransformF transform;
    transform[0][0] = 0.5f;
    transform[1][1] = 0.5f;
    transform[2][0] = 0.001f;
    roi.SetTemplateTransform(transform);
    roi.ComputeBandSizes(zone);
    for (const MinSize& band : roi.GetBandSizes())
      if (static_cast<std::int64_t>(band.width) * band.height > (1 << 16)) return 0;
    FrameContainer frame = SmallFrame();
    const auto options = std::make_shared<qz::fpw::SessionOptions>(
        qz::fpw::SessionOptions{{"enableForensics", "true"}, {"enableMultiThreading", size % 2 ? "true" : "false"}});
    const auto session = zone->GetWorkflow()->SpawnSession(options);
    qz::fpw::PhysicalFieldMap fields;
    session->Process(fields, frame, roi, zone, tpl);
  } catch (const std::exception&) {
  }
  return 0;
}
