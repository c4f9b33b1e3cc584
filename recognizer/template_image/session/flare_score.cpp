// Flare scores: the share of glare pixels in each pixel column over a
// field's text and in the rows around it, from column sums of the flare mask.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/guarded_call.h"
#include "piximg/integral.h"
#include "piximg/lin_transform.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/transpose.h"
#include "recognizer/session/utils/rect_helpers.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

namespace {

struct Extent {
  std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The smallest and largest corner coordinates over every cell (all 0 without
// cells).
Extent CellsExtent(const std::vector<qz::ocr::OcrCell>& cells) {
  Extent e;
  if (cells.empty()) return e;
  e.min_x = e.min_y = std::numeric_limits<std::int32_t>::max();
  e.max_x = e.max_y = std::numeric_limits<std::int32_t>::min();
  for (const qz::ocr::OcrCell& cell : cells) {
    for (const auto& p : {cell.quad.a, cell.quad.b, cell.quad.c, cell.quad.d}) {
      e.min_x = std::min(e.min_x, p.x), e.max_x = std::max(e.max_x, p.x);
      e.min_y = std::min(e.min_y, p.y), e.max_y = std::max(e.max_y, p.y);
    }
  }
  return e;
}

const PixImg& FieldImage(const qz::fpw::PhysicalField& field) {
  if (!field.GetImage() || !field.GetImage()->IsLeadOverlayAvailable()) {
    throw std::invalid_argument("TemplateImageIntegratorSession: field " + field.GetName() + " has no image");
  }
  return field.GetImage()->GetLeadOverlayRef();
}

// A rectangle of the field image into template coordinates: the corners
// through the transform of the field image's rectangle onto the field's
// quadrangle, truncated, and their inclusive bounding rectangle.
MinRect ToTemplate(const qz::fpw::PhysicalField& field, const MinRect& rect) {
  const PixImg& image = FieldImage(field);
  const qz::fpw::FieldQuad& q = field.GetQuadrangle();
  const auto d = [](const qz::pnt2<std::int32_t>& p) { return qz::pnt2<double>{double(p.x), double(p.y)}; };
  const qz::geo::ProjectiveTransformD transform(qz::quad2<double>{d(q.a), d(q.b), d(q.c), d(q.d)},
                                                qz::size2<double>{double(image.width), double(image.height)},
                                                qz::pnt2<double>{0.0, 0.0});
  const qz::quad2<double> mapped = qz::geo::TransformRectangle(
      transform, qz::rect2<double>{double(rect.x), double(rect.y), double(rect.width), double(rect.height)});
  const auto i = [](const qz::pnt2<double>& p) {
    return qz::pnt2<std::int32_t>{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
  };
  return utils::QuadBoundingRect(MinQuad{i(mapped.a), i(mapped.b), i(mapped.c), i(mapped.d)});
}

}  // namespace

MinRect TemplateImageIntegratorSession::ComputeTextRect(const qz::fpw::PhysicalField& field) {
  const std::vector<qz::ocr::OcrCell>& cells = field.GetOcrField().value.cells;
  if (cells.empty()) return MinRect{0, 0, 0, 0};
  const Extent e = CellsExtent(cells);
  return ToTemplate(field, MinRect{e.min_x, e.min_y, e.max_x - e.min_x, e.max_y - e.min_y});
}

void TemplateImageIntegratorSession::ComputeSymbolAndSpaceWidths(const qz::fpw::PhysicalField& field,
                                                                 std::int32_t& symb, std::int32_t& space) {
  const std::vector<qz::ocr::OcrCell>& cells = field.GetOcrField().value.cells;
  const auto min_x = [](const qz::ocr::OcrCell& c) { return std::min({c.quad.a.x, c.quad.b.x, c.quad.c.x, c.quad.d.x}); };
  const auto max_x = [](const qz::ocr::OcrCell& c) { return std::max({c.quad.a.x, c.quad.b.x, c.quad.c.x, c.quad.d.x}); };
  std::int64_t symb_sum = 0, symb_count = 0, space_sum = 0, space_count = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const qz::ocr::OcrCell& cell = cells[i];
    if (cell.variants.empty() || cell.variants.front().value != 32) {
      symb_sum += static_cast<std::int64_t>(max_x(cell)) - min_x(cell);
      ++symb_count;
    }
    if (i > 0) {
      space_sum += std::max<std::int64_t>(static_cast<std::int64_t>(min_x(cell)) - max_x(cells[i - 1]), 0);
      ++space_count;
    }
  }
  symb = symb_count > 0 ? static_cast<std::int32_t>(symb_sum / symb_count) : 0;
  space = space_count > 0 ? static_cast<std::int32_t>(space_sum / space_count) : 0;
}

MinRect TemplateImageIntegratorSession::ComputeFlareRect(const qz::fpw::PhysicalField& field, std::int32_t pad,
                                                         std::int32_t delta_y) const {
  const Extent e = CellsExtent(field.GetOcrField().value.cells);
  const std::int64_t h = static_cast<std::int64_t>(e.max_y) - e.min_y;
  const std::int64_t dy = static_cast<std::int64_t>(delta_y * (static_cast<double>(h) / 100.0));
  const PixImg& image = FieldImage(field);
  const std::int64_t x = static_cast<std::int64_t>(e.min_x) - pad;
  const std::int64_t width = static_cast<std::int64_t>(e.max_x) - e.min_x + 2 * static_cast<std::int64_t>(pad);
  const std::int64_t top = std::max<std::int64_t>(e.min_y - dy, 0);
  const std::int64_t bottom = std::min<std::int64_t>(e.max_y + dy, static_cast<std::int64_t>(image.height) - 1);
  return ToTemplate(field, MinRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(top),
                                   static_cast<std::int32_t>(width), static_cast<std::int32_t>(bottom - top)});
}

float TemplateImageIntegratorSession::ComputeSingleFieldFlareScore(const std::string& /*name*/,
                                                                   const qz::fpw::PhysicalField& /*field*/,
                                                                   const PixImg& region, std::int32_t& A,
                                                                   std::int32_t& B, std::int32_t& C) const {
  const std::int32_t n = region.height, m = region.width;
  // A region without columns or rows has nothing to judge (and the
  // integral image refuses an empty source).
  if (m == 0 || n == 0) return 1.0f;
  piximg::ImageGuard sums, counts;
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(sums.get(), region, TYP_UINT32));
  CORE_CALL(IntegrateImage(&sums.get(), &region, DO_VERTICAL));
  const std::int32_t top = std::max(C - 1, 0);
  const std::int32_t bottom = static_cast<std::int32_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(C) + B) - 1);
  if (bottom < 0 || top >= n) throw std::runtime_error("TemplateImageIntegratorSession: text rows outside the flare region");
  const std::int32_t k = bottom - top;
  // Row 0: the column sums over the text rows top + 1 .. bottom; row 1: over
  // every other row. Both become glare pixel counts (x 1/255, rounded).
  PIXIMG_CALL(piximg::SetupPrototype(counts.get(), m, 2, 1, TYP_UINT32));
  PixImg inner{}, outer{}, at_bottom{}, at_top{}, at_last{};
  PIXIMG_CALL(piximg::GetRegion(inner, counts.get(), 0, 0, m, 1));
  PIXIMG_CALL(piximg::GetRegion(outer, counts.get(), 0, 1, m, 1));
  PIXIMG_CALL(piximg::GetRegion(at_bottom, sums.get(), 0, bottom, m, 1));
  PIXIMG_CALL(piximg::GetRegion(at_top, sums.get(), 0, top, m, 1));
  PIXIMG_CALL(piximg::GetRegion(at_last, sums.get(), 0, n - 1, m, 1));
  CORE_CALL(MergeImage(&inner, &at_bottom, &at_top, BIOP_DIF));
  CORE_CALL(MergeImage(&outer, &at_last, &inner, BIOP_DIF));
  CORE_CALL(LinTransformImage(&counts.get(), &counts.get(), static_cast<double>(1.0f / 255.0f), 0.0));
  const std::uint32_t* in = piximg::GetLine<std::uint32_t>(counts.get(), 0);
  const std::uint32_t* out = piximg::GetLine<std::uint32_t>(counts.get(), 1);
  const ShotIntegratorParams& p = shot_integrator_params_;
  // A share with a zero denominator counts as no glare.
  const auto share = [](std::uint32_t count, std::int32_t rows) {
    return rows != 0 ? static_cast<float>(count) / static_cast<float>(rows) : 0.0f;
  };
  float score = 1.0f;
  for (std::int32_t x = 0; x < m; ++x) {
    const float f = share(in[x], k);
    if (f > p.flare_high_threshold_col) return 0.0f;
    if (f > p.flare_low_threshold_col && score > 0.5f) score = 0.5f;
  }
  const std::int32_t k_outer = A - k;
  if (score > 0.4f && k_outer != 0) {
    bool light_taken = false;
    for (std::int32_t x = 0; x < m; ++x) {
      const float g = share(out[x], k_outer);
      if (g > p.flare_high_threshold_col) {
        score = static_cast<float>(static_cast<double>(score) - 0.2);
        break;
      }
      if (g > p.flare_low_threshold_col && !light_taken) {
        score = static_cast<float>(static_cast<double>(score) - 0.1);
        light_taken = true;
      }
    }
  }
  return score;
}

float TemplateImageIntegratorSession::ComputeFlareScore(const PixImg& flare_mask, const PixImg& /*template_image*/,
                                                        const PhysicalFieldPointerMap& fields) const {
  if (fields.empty()) return 1.5f;
  const ShotIntegratorParams& p = shot_integrator_params_;
  const std::int64_t W = flare_mask.width, H = flare_mask.height;
  float score = 1.0f;
  for (const auto& [name, field] : fields) {
    const MinRect T = ComputeTextRect(*field);
    std::int32_t symb = 0, space = 0;
    ComputeSymbolAndSpaceWidths(*field, symb, space);
    const std::int32_t pad = symb * p.flare_symb_x + space * p.flare_space_x;
    MinRect F = ComputeFlareRect(*field, pad, p.flare_delta_y);
    bool inside = true;
    if (F.x < 0) F.width += F.x, F.x = 0, inside = false;
    if (F.y < 0) F.height += F.y, F.y = 0, inside = false;
    if (static_cast<std::int64_t>(F.x) + F.width > W) F.width = static_cast<std::int32_t>(W - F.x), inside = false;
    if (static_cast<std::int64_t>(F.y) + F.height > H) F.height = static_cast<std::int32_t>(H - F.y), inside = false;
    const MinRect Q = utils::QuadBoundingRect(field->GetQuadrangle());
    const std::int64_t q_left = std::max<std::int64_t>(Q.x, 0);
    const std::int64_t q_right = std::min<std::int64_t>(static_cast<std::int64_t>(Q.x) + Q.width, W);
    const bool q_out = Q.x < 0 || Q.y < 0 || static_cast<std::int64_t>(Q.x) + Q.width > W ||
                       static_cast<std::int64_t>(Q.y) + Q.height > H;
    const bool field_inside = inside && !q_out;
    const std::int64_t x0 = std::max<std::int64_t>(F.x, q_left);
    const std::int64_t w0 = std::min<std::int64_t>(static_cast<std::int64_t>(F.x) + F.width, q_right) - x0;
    const bool in_bounds = w0 == F.width ? inside : field_inside;

    if (w0 == 0) {  // a region without columns has no glared column
      if (!in_bounds) score = std::min(score, 0.5f);
      continue;
    }
    PixImg view{};
    PIXIMG_CALL(piximg::GetRegion(view, flare_mask, static_cast<std::int32_t>(x0), F.y,
                                  static_cast<std::int32_t>(w0), F.height));
    std::int32_t A = 0, B = 0, C = 0;
    float field_score = 1.0f;
    if (F.height > w0) {
      piximg::ImageGuard transposed;
      PIXIMG_CALL(piximg::CloneTransposedPrototype(transposed.get(), view));
      PIXIMG_CALL(piximg::Transpose<std::uint8_t>(transposed.get(), view));
      A = static_cast<std::int32_t>(w0), B = T.width, C = static_cast<std::int32_t>(T.x - x0);
      field_score = ComputeSingleFieldFlareScore(name, *field, transposed.get(), A, B, C);
    } else {
      A = F.height, B = T.height, C = T.y - F.y;
      field_score = ComputeSingleFieldFlareScore(name, *field, view, A, B, C);
    }
    score = std::min(score, field_score);
    if (!in_bounds) score = std::min(score, 0.5f);
  }
  return score;
}

}  // namespace tolvex_internal
