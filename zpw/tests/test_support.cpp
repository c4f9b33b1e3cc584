#include "zpw/tests/test_support.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "arch/component_registry.h"
#include "arch/file_loader.h"
#include "common/image_utils.h"
#include "id/engine_components.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::zpw::testing {

const std::string kDataDir = std::string(QZ_MODULE_DIR) + "/tests/data";

namespace {

struct FieldAnswer {
  std::string name;
  std::int32_t type = 0;
  qz::fpw::FieldQuad quad{};
};

struct FieldsSettings {
  std::vector<FieldAnswer> fields;
  std::set<std::string> supported;
  bool reject = false;
  bool confirm = true;
  std::string throw_message;
};

qz::fpw::FieldQuad ReadQuad(const qz::yajl::Node& node) {
  qz::pnt2<std::int32_t> p[4];
  for (std::size_t i = 0; i < 4; ++i) p[i] = {node.At(i).At(0).AsInt(), node.At(i).At(1).AsInt()};
  return {p[0], p[1], p[2], p[3]};
}

PixImg CopyOf(const PixImg& image) {
  PixImg copy{};
  if (piximg::ClonePrototype(copy, image, AO_PREALLOCATED) < 0 || piximg::Copy<std::uint8_t>(copy, image) < 0)
    throw std::runtime_error("cannot copy a band image");
  return copy;
}

class FieldsSession : public ZoneProcessingWorkflowSession {
 public:
  FieldsSession(const qz::fpw::SessionOptionsPtr& options, std::shared_ptr<const FieldsSettings> settings)
      : ZoneProcessingWorkflowSession(options), settings_(std::move(settings)) {}

  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<DocumentZoneConfiguration>& zone,
                          FrameContainer& image, qz::ocr::ConfidenceInfo& confidence,
                          qz::tplfinder::Template& tpl) override {
    std::string names;
    for (const auto& entry : fields) names += (names.empty() ? "" : ",") + entry.first;
    SeenByStandIns().entry_names.push_back(names);
    SeenByStandIns().images.push_back(CopyOf(image->GetLeadOverlayRef()));
    if (!settings_->throw_message.empty()) throw std::runtime_error(settings_->throw_message);
    for (const FieldAnswer& answer : settings_->fields) {
      qz::ocr::OcrField value(qz::ocr::OcrString(answer.name), qz::ocr::ConfidenceInfo());
      fields.try_emplace(answer.name, qz::fpw::PhysicalField(answer.type, zone->GetTemplateName(), value, answer.quad));
    }
    if (settings_->reject) confidence.Append("ZoneProcessingWorkflow", "test_fields", 0.0);
    if (!settings_->confirm) tpl.confirmed = false;
  }

  std::set<std::string> GetZoneSupportedFields() const override { return settings_->supported; }

 private:
  std::shared_ptr<const FieldsSettings> settings_;
};

class FieldsStandIn : public ZoneProcessingWorkflow {
 public:
  FieldsStandIn(const qz::yajl::Node& node, const qz::arch::FilePath&) {
    auto settings = std::make_shared<FieldsSettings>();
    const qz::yajl::Node fields = node.MaybeChild("fields");
    if (fields.Exists()) {
      for (std::size_t i = 0; i < fields.Length(); ++i) {
        const qz::yajl::Node f = fields.At(i);
        FieldAnswer answer;
        answer.name = f.Child("name").AsString();
        answer.type = f.MaybeChild("type").AsInt(0);
        if (f.HasChild("quad")) answer.quad = ReadQuad(f.Child("quad"));
        settings->fields.push_back(answer);
      }
    }
    if (node.HasChild("supported")) {
      std::vector<std::string> names;
      node.Child("supported").ToVector(names);
      settings->supported.insert(names.begin(), names.end());
    } else {
      for (const FieldAnswer& answer : settings->fields) settings->supported.insert(answer.name);
    }
    settings->reject = node.MaybeChild("reject").AsBool(false);
    settings->confirm = node.MaybeChild("confirm").AsBool(true);
    settings->throw_message = node.MaybeChild("throw").AsString("");
    settings_ = settings;
  }

  std::string GetName() const override { return "test_fields"; }
  std::unique_ptr<ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override {
    return std::make_unique<FieldsStandIn>(settings, path);
  }
  std::unique_ptr<ZoneProcessingWorkflowSession> SpawnSession(const qz::fpw::SessionOptionsPtr& options,
                                                              const ForensicFeaturesPtr&) const override {
    return std::make_unique<FieldsSession>(options, settings_);
  }

 private:
  std::shared_ptr<const FieldsSettings> settings_;
};

}  // namespace

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<ZoneProcessingWorkflow, FieldsStandIn>("test_fields");
  });
}

Bundle::Bundle()
    : storage(std::make_shared<qz::arch::ComponentStorage>()),
      loader(std::make_shared<const qz::arch::RootedFileLoader>(kDataDir)) {
  RegisterAll();
}

qz::arch::FilePath Bundle::Path(const std::string& path) const {
  return qz::arch::FilePath(loader, path, storage, false, true);
}

PixImg LoadPng(const std::string& name) {
  PixImg image{};
  const std::string path = kDataDir + "/" + name;
  if (qz::utils::LoadImage(image, path.c_str()) < 0) throw std::runtime_error("cannot read " + path);
  return image;
}

FrameContainer MakeFrame(const PixImg& image) {
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  const auto type = image.channels == 1 ? qz::utils::OverlayType::GRAYSCALE : qz::utils::OverlayType::VIS;
  if (frame->AddImageOverlay<std::uint8_t>(image, type) < 0) throw std::runtime_error("cannot make a frame");
  return frame;
}

FrameContainer LoadFrame(const std::string& name) {
  piximg::ImageGuard image(LoadPng(name));
  return MakeFrame(image.get());
}

std::string FieldsWorkflow(const std::string& settings) {
  return R"({"mclass": "ZoneProcessingWorkflow", "type": "test_fields", "settings": )" + settings + "}";
}

std::unique_ptr<DocumentZoneConfiguration> MakeZone(const std::string& json, const Bundle& bundle) {
  const Json config(json);
  return std::make_unique<DocumentZoneConfiguration>(config.root, bundle.Path(""),
                                                     DocumentZoneInfo{"doc", "tpl", "tpl:zone"});
}

RoiExtractorInfo MakeRoi(const std::unique_ptr<DocumentZoneConfiguration>& zone, MinSize template_size,
                         const qz::geo::ProjectiveTransformF* transform) {
  RoiExtractorInfo roi;
  qz::tplfinder::Template tpl;
  tpl.type.str = "tpl";
  tpl.type.size = template_size;
  roi.SetTemplate(tpl);
  if (transform != nullptr) roi.SetTemplateTransform(*transform);
  roi.ComputeBandSizes(zone);
  return roi;
}

void Seen::Clear() {
  for (PixImg& image : images) piximg::FreeImage(image);
  images.clear();
  entry_names.clear();
}

Seen& SeenByStandIns() {
  static Seen seen;
  return seen;
}

qz::fpw::PhysicalFieldMap RunZone(const std::unique_ptr<DocumentZoneConfiguration>& zone, FrameContainer& frame,
                                  const RoiExtractorInfo& roi, const Options& options,
                                  qz::tplfinder::Template* tpl) {
  qz::tplfinder::Template local = roi.GetTemplate();
  auto session = zone->GetWorkflow()->SpawnSession(std::make_shared<Options>(options));
  qz::fpw::PhysicalFieldMap fields;
  session->Process(fields, frame, roi, zone, tpl != nullptr ? *tpl : local);
  return fields;
}

std::string Corners(const qz::fpw::FieldQuad& quad) {
  char text[160];
  std::snprintf(text, sizeof text, "(%d, %d) (%d, %d) (%d, %d) (%d, %d)", quad.a.x, quad.a.y, quad.b.x, quad.b.y,
                quad.c.x, quad.c.y, quad.d.x, quad.d.y);
  return text;
}

bool SamePixels(const PixImg& a, const PixImg& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.scalar_type != b.scalar_type)
    return false;
  const std::size_t row = static_cast<std::size_t>(a.width) * a.channels;
  for (int y = 0; y < a.height; ++y) {
    if (std::memcmp(piximg::GetLine(a, y), piximg::GetLine(b, y), row) != 0) return false;
  }
  return true;
}

}  // namespace qz::zpw::testing
