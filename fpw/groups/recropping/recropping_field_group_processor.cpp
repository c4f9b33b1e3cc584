#include "fpw/groups/recropping/recropping_field_group_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/plane_transform.h"
#include "fpw/groups/internal/field_images.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/session/utils/zone_extraction.h"
#include "fpw/groups/internal/settings_node.h"

namespace tolvex_internal {

namespace {

// Image sides above this are refused before allocation, as image files are.
constexpr double kMaxSide = 25000.0;

std::string Number(double value) {
  if (value == 0.0) value = 0.0;  // no "-0"
  std::ostringstream out;
  out << value;
  return out.str();
}

[[noreturn]] void Fail(const std::string& field, const std::string& what) {
  throw std::runtime_error("RecroppingFieldGroupProcessorSession: field " + field + " " + what);
}

std::int32_t ToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("RecroppingFieldGroupProcessorSession: the gaps move a corner outside the int range");
  return static_cast<std::int32_t>(value);
}

double Length(const qz::pnt2<std::int32_t>& a, const qz::pnt2<std::int32_t>& b) {
  const double dx = static_cast<double>(static_cast<std::int64_t>(a.x) - b.x);
  const double dy = static_cast<double>(static_cast<std::int64_t>(a.y) - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

// trunc(difference x gap / length): the exact integer product, then the
// division in double precision. No move along a side of length 0.
std::int64_t Shift(std::int64_t difference, std::int32_t gap, double length) {
  if (!(length > 0.0)) return 0;
  const __int128 product = static_cast<__int128>(difference) * gap;
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(product) / length));
}

// Half away from zero.
double Round(double v) { return v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }
float Round(float v) { return v > 0 ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f); }

int CheckedSide(double side, const std::string& field, double width, double height) {
  if (!(side >= 1.0 && side <= kMaxSide))
    Fail(field, "would be cut at " + Number(width) + " x " + Number(height) + " pixels (each side from 1 to 25000)");
  return static_cast<int>(side);
}

}  // namespace

RecroppingFieldGroupProcessor::RecroppingFieldGroupProcessor(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath&) {
  settings_.group_name = settings.Child("group_name").AsString();
  internal::Member(settings, "input_fields").ToVector(settings_.input_fields);
  settings_.attrib_checked = settings.Child("attrib_checked").AsString();
  settings_.attrib_val = settings.Child("attrib_val").AsString();
  settings_.gap_left = settings.Child("gap_left").AsInt();
  settings_.gap_right = settings.Child("gap_right").AsInt();
  settings_.gap_top = settings.Child("gap_top").AsInt();
  settings_.gap_bot = settings.Child("gap_bot").AsInt();
}

std::unique_ptr<FieldGroupProcessingWorkflowSession> RecroppingFieldGroupProcessor::SpawnSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings) const {
  return std::make_unique<RecroppingFieldGroupProcessorSession>(std::move(settings), settings_);
}

std::unique_ptr<FieldGroupProcessingWorkflow> RecroppingFieldGroupProcessor::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<RecroppingFieldGroupProcessor>(settings, path);
}

RecroppingFieldGroupProcessorSession::RecroppingFieldGroupProcessorSession(
    std::shared_ptr<qz::css::CommonSessionSettings> settings, const RecroppingSettings& recropping)
    : FieldGroupProcessingWorkflowSession(std::move(settings)), recropping_(recropping) {}

void RecroppingFieldGroupProcessorSession::ShrinkQuadrangle(qz::fpw::FieldQuad& quad, double p, double q) {
  const qz::fpw::FieldQuad in = quad;
  const auto move = [](std::int32_t from, std::int32_t a, std::int32_t b, double f) {
    const double product = static_cast<double>(static_cast<std::int64_t>(a) - b) * f;
    return static_cast<std::int32_t>(from - static_cast<std::int64_t>(std::trunc(product)));
  };
  quad.a = {move(in.a.x, in.a.x, in.d.x, p), move(in.a.y, in.a.y, in.d.y, p)};
  quad.b = {move(in.b.x, in.b.x, in.c.x, p), move(in.b.y, in.b.y, in.c.y, p)};
  quad.c = {move(in.c.x, in.d.x, in.a.x, q), move(in.c.y, in.d.y, in.a.y, q)};
  quad.d = {move(in.d.x, in.c.x, in.b.x, q), move(in.d.y, in.c.y, in.b.y, q)};
}

void RecroppingFieldGroupProcessorSession::ExpandQuadrangleByGaps(qz::fpw::FieldQuad& quad) const {
  const qz::fpw::FieldQuad in = quad;
  const double left_side = Length(in.a, in.d), right_side = Length(in.b, in.c);
  const double top_side = Length(in.a, in.b), bottom_side = Length(in.d, in.c);
  std::int64_t x[4] = {in.a.x, in.b.x, in.c.x, in.d.x};
  std::int64_t y[4] = {in.a.y, in.b.y, in.c.y, in.d.y};
  // Corner i moves along the vector from corner j, scaled to the gap.
  const auto along = [&](int i, int j, std::int32_t gap, double length) {
    const qz::pnt2<std::int32_t> pi = i == 0 ? in.a : i == 1 ? in.b : i == 2 ? in.c : in.d;
    const qz::pnt2<std::int32_t> pj = j == 0 ? in.a : j == 1 ? in.b : j == 2 ? in.c : in.d;
    x[i] += Shift(static_cast<std::int64_t>(pi.x) - pj.x, gap, length);
    y[i] += Shift(static_cast<std::int64_t>(pi.y) - pj.y, gap, length);
  };
  along(0, 3, recropping_.gap_top, left_side);
  along(1, 2, recropping_.gap_top, right_side);
  along(3, 0, recropping_.gap_bot, left_side);
  along(2, 1, recropping_.gap_bot, right_side);
  along(0, 1, recropping_.gap_left, top_side);
  along(3, 2, recropping_.gap_left, bottom_side);
  along(1, 0, recropping_.gap_right, top_side);
  along(2, 3, recropping_.gap_right, bottom_side);
  const qz::fpw::FieldQuad out{{ToInt32(x[0]), ToInt32(y[0])},
                               {ToInt32(x[1]), ToInt32(y[1])},
                               {ToInt32(x[2]), ToInt32(y[2])},
                               {ToInt32(x[3]), ToInt32(y[3])}};
  quad = out;
}

void RecroppingFieldGroupProcessorSession::ProcessFieldGroup(qz::fpw::PhysicalFieldMap& fields,
                                                             const std::unique_ptr<DocumentTemplate>& tpl,
                                                             const std::unique_ptr<DocumentFieldGroup>&,
                                                             const PixImg& image) {
  if (recropping_.gap_left == 0 && recropping_.gap_right == 0 && recropping_.gap_top == 0 && recropping_.gap_bot == 0)
    return;
  if (tpl == nullptr) throw std::invalid_argument("RecroppingFieldGroupProcessorSession: no template");
  const qz::size2<double> size_mm =
      tpl->GetConfiguration() != nullptr ? tpl->GetConfiguration()->GetSizeMm() : qz::size2<double>{0.0, 0.0};
  const qz::common::Size size_px = tpl->GetSize();
  // Without a pixel size the millimetres cannot be scaled to the field.
  const bool physical = size_mm.width >= 1e-6 && size_mm.height >= 1e-6 && size_px.width > 0 && size_px.height > 0;

  for (const std::string& name : recropping_.input_fields) {
    const auto found = fields.find(name);
    if (found == fields.end()) continue;
    qz::fpw::PhysicalField& cur_field = found->second;
    const auto mark = cur_field.GetOcrField().attributes.find(recropping_.attrib_checked);
    if (mark == cur_field.GetOcrField().attributes.end() || mark->second != recropping_.attrib_val) continue;
    const PixImg& lead = internal::LeadOverlay(cur_field);
    const int overlay_width = lead.width;
    const int y_top = cur_field.GetTopPadding();
    const int field_height = internal::RowsBetweenPaddings(cur_field, lead);
    // The strip between the paddings must exist before the field changes:
    // it keeps the shrinking fractions in [0, 1).
    PixImg field_image_without_paddings{};
    PIXIMG_CALL(piximg::GetRegion(field_image_without_paddings, cur_field.GetImage()->GetLeadOverlayRef(), 0, y_top,
                                  overlay_width, field_height));

    // The field changes only once its new image is cut.
    qz::fpw::FieldQuad quad = cur_field.GetQuadrangle();
    const double height = static_cast<double>(lead.height);
    ShrinkQuadrangle(quad, cur_field.GetTopPadding() / height, cur_field.GetBottomPadding() / height);
    ExpandQuadrangleByGaps(quad);

    const MinQuad2f corners{{static_cast<float>(quad.a.x), static_cast<float>(quad.a.y)},
                            {static_cast<float>(quad.b.x), static_cast<float>(quad.b.y)},
                            {static_cast<float>(quad.c.x), static_cast<float>(quad.c.y)},
                            {static_cast<float>(quad.d.x), static_cast<float>(quad.d.y)}};
    const MinQuad2f mapped = qz::geo::TransformQuadrangle(cur_field.GetTransform(), corners);
    const auto source = [&](float v) {
      if (!std::isfinite(v)) Fail(name, "is carried outside the plane by its transform");
      return std::trunc(static_cast<double>(v));
    };
    const MinQuad2d source_quad{{source(mapped.a.x), source(mapped.a.y)},
                                {source(mapped.b.x), source(mapped.b.y)},
                                {source(mapped.c.x), source(mapped.c.y)},
                                {source(mapped.d.x), source(mapped.d.y)}};

    const double h = std::trunc(0.5 * (Length(quad.a, quad.d) + Length(quad.b, quad.c)));
    const double w = std::trunc(0.5 * (Length(quad.a, quad.b) + Length(quad.d, quad.c)));
    const qz::fpw::DocumentField& configuration = *tpl->GetField(name);
    double out_width = 0.0, out_height = 0.0;
    if (physical) {
      const double factor = static_cast<double>(configuration.GetPpmm()) * configuration.GetScale();
      out_width = Round(w / size_px.width * size_mm.width * factor);
      out_height = Round(h / size_px.height * size_mm.height * factor);
    } else {
      out_width = Round(static_cast<float>(w) * configuration.GetScale());
      out_height = Round(static_cast<float>(h) * configuration.GetScale());
    }
    const MinSize size{CheckedSide(out_width, name, out_width, out_height),
                       CheckedSide(out_height, name, out_width, out_height)};

    const std::vector<std::uint8_t> background(static_cast<std::size_t>(std::max(image.channels, 1)), 255);
    piximg::ImageGuard recropped;
    utils::ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(*recropped, image, size, source_quad, background.data());
    PIXIMG_CALL(cur_field.GetImage()->AddWorkingOverlay<std::uint8_t>(*recropped, true));
    cur_field.GetQuadrangle() = quad;
    cur_field.GetTopPadding() = 0;
    cur_field.GetBottomPadding() = 0;
  }
}

}  // namespace tolvex_internal
