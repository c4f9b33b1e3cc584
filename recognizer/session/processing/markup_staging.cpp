// Test modes of template finding driven by a markup of the frames: staging
// (the markup's templates replace the finder's), the type check (the markup
// names exactly one template) and the simulated region of interest (a
// markup quadrangle becomes the frame's markup quadrangle).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "common/json_document.h"
#include "common/json_node.h"
#include "recognizer/session/field_task.h"
#include "recognizer/session/recognizer_session.h"

namespace tolvex_internal {

namespace {

MinQuad2d ParseQuadrangle(const qz::yajl::Node& node) {
  MinQuad2d quad{};
  qz::pnt2<double>* corners[4] = {&quad.a, &quad.b, &quad.c, &quad.d};
  for (std::size_t i = 0; i < 4; ++i) {
    const qz::yajl::Node point = node.At(i);
    corners[i]->x = point.At(0).AsDouble();
    corners[i]->y = point.At(1).AsDouble();
  }
  return quad;
}

double Length(const qz::pnt2<double>& p, const qz::pnt2<double>& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// The smallest ratio of a side of the quadrangle to the template side it
// shows, in DPI at 254 dots per 10 mm of template pixels; "0" for a template
// without size.
std::string StagedDpi(const qz::tplfinder::Template& staged) {
  const double width = staged.type.size.width, height = staged.type.size.height;
  if (width <= 0 || height <= 0) return "0";
  const MinQuad2d& q = staged.quad.quad;
  const double scale = std::min({Length(q.a, q.b) / width, Length(q.b, q.c) / height, Length(q.c, q.d) / width,
                                 Length(q.d, q.a) / height});
  const double dpi = scale * 254.0;
  if (!(dpi < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) return "0";
  return std::to_string(static_cast<std::int32_t>(dpi));
}

}  // namespace

bool FirstOccurrenceIsItem(const std::string& list, const std::string& token) {
  const std::size_t at = list.find(token);
  if (at == std::string::npos) return false;
  const std::size_t end = at + token.size();
  return (at == 0 || list[at - 1] == '|') && (end == list.size() || list[end] == '|');
}

qz::tplfinder::TplFinderResult TolvexRecognizerConcreteSession::MarkupTemplate(
    std::shared_ptr<qz::utils::ImageOverlaysContainer>& container) {
  const auto option = [this](const char* name) {
    const auto found = settings_.options.find(name);
    return found == settings_.options.end() ? std::string() : found->second;
  };
  const bool staging = FirstOccurrenceIsItem(option("stagingMask"), "tplfinder");
  const bool type_check = FirstOccurrenceIsItem(option("checkTplDocType"), "true");
  const bool simulate_roi = FirstOccurrenceIsItem(option("simulateROI"), "true");
  qz::tplfinder::TplFinderResult result;
  if (staging && type_check) {
    throw std::runtime_error("Turn off one of these options: checkTplDocType or stagingMask:tplfinder");
  }
  if (!staging && !type_check && !simulate_roi) {
    tplfinder_session_->ProcessStreamFrame(container, result);
    return result;
  }
  if (settings_.options.count("markupContents") == 0) {
    throw std::runtime_error("Tplfinder staging enabled, but no markup provided");
  }
  if (staging && simulate_roi) {
    throw std::runtime_error("Turn off one of these options: simulateROI or stagingMask:tplfinder");
  }
  const bool staggering = settings_.options.count("staggeringDelta") != 0;
  if (staggering) {
    // Both distances are checked before the shared generator is touched: a
    // minimum above the maximum would divide by zero there, a maximum above
    // 46340 overflow its square.
    const std::pair<std::int32_t, std::int32_t> distances = ReadStaggeringDistances(settings_.options);
    const int seed = std::stoi(settings_.options.at("staggeringSeed"));
    StaggeringGenerator& generator = GetStaggeringGenerator();
    generator.SetDistances(distances.first, distances.second);
    static std::once_flag seeded;
    std::call_once(seeded, [&] { generator.Seed(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed))); });
  }

  const qz::yajl::Document markup(settings_.options.at("markupContents"), "");
  const qz::yajl::Node entry = qz::yajl::Node(markup).At(static_cast<std::size_t>(frame_counter_));
  if (!entry.HasChild("document") || !entry.Child("document").HasChild("templates")) return result;
  const qz::yajl::Node document = entry.Child("document");
  const qz::yajl::Node templates = document.Child("templates");
  std::vector<std::string> names;
  templates.GetKeys(names);

  if (type_check) {
    if (names.size() != 1) throw std::runtime_error("There is no unique template in markup");
    tplfinder_session_->ProcessStreamFrame(container, result);
    return result;
  }
  if (simulate_roi) {
    std::string chosen;
    const auto required = settings_.options.find("requiredSimulateRoiTemplate");
    if (required != settings_.options.end()) {
      chosen = required->second;
      if (std::find(names.begin(), names.end(), chosen) == names.end()) {
        throw std::runtime_error("Cannot find required template for simulateROI in markups");
      }
    } else if (!names.empty()) {
      chosen = names.front();
    } else {
      throw std::runtime_error("Cannot find required template for simulateROI in markups");
    }
    const qz::yajl::Node described = templates.Child(chosen);
    if (described.HasChild("template_quad")) {
      const MinQuad2d quad = ParseQuadrangle(described.Child("template_quad"));
      const auto t = [](double v) { return static_cast<std::int32_t>(v); };
      result.frame_features->markup_quad = {{t(quad.a.x), t(quad.a.y)}, {t(quad.b.x), t(quad.b.y)},
                                            {t(quad.c.x), t(quad.c.y)}, {t(quad.d.x), t(quad.d.y)}};
    }
    tplfinder_session_->ProcessStreamFrame(container, result);
    return result;
  }

  // Staging.
  const bool full_image = option("fullImageSize") == "true";
  const std::shared_ptr<Document>& group =
      resources_->documents->GetDocumentGroup(document.Child("document_type").AsString());
  const PixImg& working = container->GetLeadOverlayRef();
  const double w = working.width, h = working.height;
  qz::tplfinder::TplFinderResultVariant staged;
  for (const std::string& name : names) {
    if (!group->HasTemplate(name)) continue;
    const qz::yajl::Node described = templates.Child(name);
    qz::tplfinder::Template found;
    if (full_image || !described.HasChild("template_quad")) {
      found.quad.quad = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    } else {
      MinQuad2d quad = ParseQuadrangle(described.Child("template_quad"));
      for (qz::pnt2<double>* p : {&quad.a, &quad.b, &quad.c, &quad.d}) {
        p->x = std::trunc(p->x);
        p->y = std::trunc(p->y);
      }
      found.quad.quad = quad;
    }
    found.quad.score = 1.0;
    found.type.str = name;
    const qz::common::Size size = group->GetTemplate(name)->GetSize();
    found.type.size = MinSize{size.width, size.height};
    found.type.score = 1.0;
    found.confirmed = true;
    if (staggering) {
      for (qz::pnt2<double>* p : {&found.quad.quad.a, &found.quad.quad.b, &found.quad.quad.c, &found.quad.quad.d}) {
        const auto [dx, dy] = GetStaggeringGenerator().NextStaggeringOffset();
        p->x += dx;
        p->y += dy;
      }
    }
    staged.push_back(std::move(found));
  }
  tplfinder_session_->ProcessStreamFrame(container, result);
  result.variants.assign(1, std::move(staged));
  for (auto& variant : result.variants) {
    for (auto& found : variant) found.attributes["DPI"] = StagedDpi(found);
  }
  return result;
}

}  // namespace tolvex_internal
