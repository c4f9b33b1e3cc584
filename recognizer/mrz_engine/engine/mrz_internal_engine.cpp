#include "recognizer/mrz_engine/mrz_internal_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "common/image_scores.h"
#include "common/image_utils.h"
#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/rotate.h"
#include "piximg/scale.h"

namespace tolvex_internal {
namespace {

using qz::utils::ImageOverlaysContainer;

// An owned image that the image-core calls take by reference or by pointer,
// released on every path.
class OwnedImage {
 public:
  OwnedImage() = default;
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { piximg::FreeImage(image_); }
  operator PixImg&() { return image_; }
  operator PixImg*() { return &image_; }
  PixImg& get() { return image_; }
  const PixImg& get() const { return image_; }

 private:
  PixImg image_{};
};

constexpr double kFocusQuantiles[4] = {0.9, 0.1, 0.5, 0.95};
constexpr int kStandardHeight = 200;
constexpr int kMaxStandardWidth = 65535;
constexpr int kCheFillerCells = 21;

int TotalCells(const MrzSegmentationResult& r) {
  int n = 0;
  for (const auto& line : r.char_rects) n += static_cast<int>(line.size());
  return n;
}

// The focus score: the level below which 30 % of the cells' sharpness levels
// lie. False when a cell's scores cannot be had.
bool FocusScore(const PixImg& image, MrzSegmentationResult& r) {
  if (image.p_zero_line == nullptr) return false;
  std::int64_t histogram[256] = {};
  std::int64_t n = 0;
  for (const auto& line : r.char_rects)
    for (const MinRect& rect : line) {
      ImageScores scores{kFocusQuantiles[0], kFocusQuantiles[1], kFocusQuantiles[2], kFocusQuantiles[3], 0, 0, 0};
      if (CalculateScores(&scores, image, &rect, true) < 0) return false;
      if (scores.sharpness < 0 || scores.sharpness > 255) return false;
      ++histogram[scores.sharpness];
      ++n;
    }
  const std::int64_t target = static_cast<std::int64_t>(0.3 * static_cast<double>(n));
  std::int64_t sum = 0;
  int score = 255;
  for (int k = 0; k < 256; ++k) {
    sum += histogram[k];
    if (sum >= target) {
      score = k;
      break;
    }
  }
  r.focus_score = score;
  return true;
}

// Neighbouring lines must keep their cells at regular distances.
bool RectanglesSane(const MrzSegmentationResult& r, const MrzInternalEngineData& data) {
  const auto& types = data.segmentation_settings.doc_types;
  if (r.doc_type_index < 0 || r.doc_type_index >= static_cast<int>(types.size())) return false;
  const std::int64_t tolerance = types[r.doc_type_index].garbageTolerance;
  const bool che = types[r.doc_type_index].type == CHE_DL;
  const auto& lines = r.char_rects;
  const auto n = [&](int i) { return static_cast<std::int64_t>(lines[i].size()); };
  const auto apart = [&](int i, int j) { return std::llabs(n(i) - n(j)) > tolerance; };
  if (lines.size() == 2) {
    if (apart(0, 1)) return false;
  } else if (lines.size() == 3) {
    if (che ? apart(1, 2) : (apart(0, 1) || apart(0, 2) || apart(1, 2))) return false;
  } else {
    return false;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::int64_t k = std::min(n(static_cast<int>(i) - 1), n(static_cast<int>(i)));
    std::vector<double> d(static_cast<std::size_t>(k));
    double largest = 0.0;
    for (std::int64_t j = 0; j < k; ++j) {
      const double dx = static_cast<double>(lines[i - 1][j].x) - lines[i][j].x;
      const double dy = static_cast<double>(lines[i - 1][j].y) - lines[i][j].y;
      d[j] = std::sqrt(dx * dx + dy * dy);
      largest = std::max(largest, d[j]);
    }
    for (double& v : d) v /= largest;
    const std::int64_t s1 = k * (k + 1) / 2, s2 = k * (k + 1) * (2 * k + 1) / 6;
    const double det = static_cast<double>(k * s2 - s1 * s1);
    if (std::fabs(det) < 1e-7) return false;
    double sy = 0.0, sxy = 0.0;
    for (std::int64_t j = 0; j < k; ++j) {
      sy += d[j];
      sxy += d[j] * static_cast<double>(j + 1);
    }
    const double a = (static_cast<double>(s2) * sy - static_cast<double>(s1) * sxy) / det;
    const double b = (static_cast<double>(k) * sxy - static_cast<double>(s1) * sy) / det;
    double residual = 0.0;
    for (std::int64_t j = 0; j < k; ++j) {
      const double e = d[j] - (a + b * static_cast<double>(j + 1));
      residual += e * e;
    }
    residual = std::sqrt(residual / static_cast<double>(k));
    if (!(residual < data.segmentation_settings.segm_dev_thresh)) return false;
  }
  return true;
}

// The pass's rectangles on the recognition image.
std::vector<std::vector<MinRect>> ScaleRects(const MrzSegmentationResult& r, double factor) {
  std::vector<std::vector<MinRect>> out = r.char_rects;
  const auto scale = [&](std::int32_t v) {
    const double s = std::trunc(v * factor);
    return static_cast<std::int32_t>(std::clamp(s, -2147483648.0, 2147483647.0));
  };
  for (auto& line : out)
    for (MinRect& rect : line) rect = {scale(rect.x), scale(rect.y), scale(rect.width), scale(rect.height)};
  return out;
}

std::int32_t RoundToInt(double v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

qz::fpw::PhysicalField StatusField(const std::string& name, std::map<std::string, std::string> attributes) {
  qz::ocr::OcrField field;
  field.attributes = std::move(attributes);
  return qz::fpw::PhysicalField(qz::fpw::PhysicalField::kValueField, name, field, qz::fpw::FieldQuad{});
}

}  // namespace

bool MrzInternalEngine::HasValidLeadImage(const std::shared_ptr<ImageOverlaysContainer>& container) {
  if (!container) return false;
  const qz::utils::OverlayType lead = container->GetLeadOverlayType();
  if (lead == qz::utils::OverlayType::COUNT || !container->IsAvailable(lead)) return false;
  return piximg::AssureImageIsAllocated<CT_CONTRACT>(container->GetLeadOverlayRef()) >= 0;
}

MrzInternalEngine::MrzInternalEngine(const qz::arch::FilePath& path)
    : data_(std::make_unique<MrzInternalEngineData>(path)), segmentator_(std::make_unique<MrzSegmentator>(*data_)) {}

void MrzInternalEngine::PreprocessImage(std::shared_ptr<ImageOverlaysContainer>& preprocessed,
                                        std::shared_ptr<ImageOverlaysContainer>& zone, bool perform_mrz_search,
                                        const std::shared_ptr<qz::tplfinder::TplFinderSession>& search_session,
                                        bool& found, MinQuad2d& quad, int& candidates) const {
  if (!HasValidLeadImage(zone))
    throw std::runtime_error("MrzInternalEngine::PreprocessImage: bad input");
  const PixImg& zone_image = zone->GetLeadOverlayRef();
  if (zone_image.width < 1 || zone_image.height < 1)
    throw std::runtime_error("MrzInternalEngine::PreprocessImage: bad input");
  if (zone_image.channels != 1 && zone_image.channels != 3 && zone_image.channels != 4)
    throw std::runtime_error("MrzInternalEngine::PreprocessImage: incorrect number of channels");
  found = false;
  std::int32_t template_width = 0, template_height = 0;
  if (perform_mrz_search) {
    if (!search_session) throw std::runtime_error("perform_mrz_search is true, but ffe or session is nullptr");
    qz::tplfinder::TplFinderResult result;
    search_session->ProcessStreamFrame(zone, result);
    if (!result.variants.empty() && !result.variants.front().empty()) {
      const qz::tplfinder::TplFinderResultVariant& variant = result.variants.front();
      const qz::tplfinder::Template& first = variant.front();
      if (first.type.str == "mrz_reject") {
        const auto count = first.attributes.find("text_lines_candidates_count");
        if (count != first.attributes.end()) {
          std::istringstream in(count->second);
          int value = 0;
          if (in >> value) candidates = value;
        }
      } else if (variant.size() == 1) {
        quad = first.quad.quad;
        template_width = first.type.size.width;
        template_height = first.type.size.height;
        found = template_width > 0 && template_height > 0;
      }
    }
  }
  if (found) {
    const MinQuad2f quad_f{{static_cast<float>(quad.a.x), static_cast<float>(quad.a.y)},
                           {static_cast<float>(quad.b.x), static_cast<float>(quad.b.y)},
                           {static_cast<float>(quad.c.x), static_cast<float>(quad.c.y)},
                           {static_cast<float>(quad.d.x), static_cast<float>(quad.d.y)}};
    preprocessed->AddProjToQuadParent(zone, template_width, template_height, quad_f);
  } else {
    // Zones far longer than an MRZ are cut to a width the segmentation can
    // still hold in memory.
    const double width = static_cast<double>(zone_image.width) * kStandardHeight / zone_image.height;
    const int standard_width = static_cast<int>(std::clamp(width + 0.5, 1.0, static_cast<double>(kMaxStandardWidth)));
    int standard_height = kStandardHeight;
    preprocessed->SetParent(
        zone,
        [standard_width, standard_height](const PixImg& src, PixImg& dst, const qz::utils::OverlayType&) {
          PIXIMG_CALL(piximg::CloneResizedPrototype(dst, src, standard_width, standard_height));
          PIXIMG_CALL(piximg::Scale<uint8_t, QO_PIXEL>(dst, src));
        },
        standard_width, standard_height);
  }
  preprocessed->SetLeadOverlayType(qz::utils::OverlayType::GRAYSCALE);
}

qz::fpw::PhysicalFieldMap MrzInternalEngine::ProcessImage(
    std::shared_ptr<ImageOverlaysContainer>& zone, std::shared_ptr<ImageOverlaysContainer>& preprocessed, bool& found,
    MinQuad2d& quad, const std::set<std::string>& allowed_doctypes, const std::string& name, bool perform_rotation,
    bool perform_mrz_search, const std::shared_ptr<qz::tplfinder::TplFinderSession>& search_session,
    bool only_mrz_detection, bool enable_multithreading) const {
  if (!HasValidLeadImage(zone))
    throw std::runtime_error("MrzInternalEngine::ProcessSnapshot failed: snapshot image is not initialized");
  found = false;
  quad = MinQuad2d{};
  int candidates = -1;
  PreprocessImage(preprocessed, zone, perform_mrz_search, search_session, found, quad, candidates);

  qz::fpw::PhysicalFieldMap fields;
  if (perform_mrz_search && !found) {
    if (candidates > 0) {
      qz::fpw::PhysicalField status =
          StatusField(name, {{"reason", "MRZ lines were rejected: " + std::to_string(candidates)}});
      const PixImg& lead = preprocessed->GetLeadOverlayRef();
      status.GetImage()->SetParent(
          preprocessed,
          [](const PixImg& src, PixImg& dst, const qz::utils::OverlayType&) {
            PIXIMG_CALL(piximg::GetRegion(dst, src, 0, 0, src.width, src.height));
          },
          lead.width, lead.height);
      fields.emplace("mrz_status", std::move(status));
    }
    return fields;
  }
  if (only_mrz_detection) return fields;

  const std::shared_ptr<ImageOverlaysContainer>& preprocessed_image_overlay = preprocessed;
  OwnedImage preproc_img, mrz_image, rotated_original_image;
  PIXIMG_CALL(piximg::ClonePrototype( preproc_img, preprocessed_image_overlay->GetLeadOverlayRef(), AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Copy<uint8_t>( preproc_img, preprocessed_image_overlay->GetLeadOverlayRef()));
  if (found) {
    PIXIMG_CALL(piximg::ClonePrototype(mrz_image, preproc_img));
    PIXIMG_CALL(piximg::Copy<uint8_t>(mrz_image, preproc_img));
  } else {
    const PixImg& basic_overlay = zone->GetLeadOverlayRef();
    PIXIMG_CALL(piximg::ClonePrototype(mrz_image, basic_overlay));
    PIXIMG_CALL(piximg::Copy<uint8_t>(mrz_image, basic_overlay));
  }

  const MrzSegmentationSettings& settings = data_->segmentation_settings;
  const int passes = (data_->orientation_ocrengine && perform_rotation) ? 2 : 1;
  std::vector<std::string> reasons;
  int rejections = 0;
  MrzSegmentationResult selected;
  bool selected_accepted = false, scored = false, use_rotated = false;
  double best_score = 0.0;
  const double to_recognition = static_cast<double>(mrz_image.get().width) / preproc_img.get().width;

  for (int pass = 0; pass < passes; ++pass) {
    MrzSegmentationResult segm_res;
    segm_res.found = true;
    CORE_CALL(segmentator_->Segmentation( preproc_img, segm_res, allowed_doctypes));

    if (settings.do_second_pass && (segm_res.line_count == 2 || segm_res.line_count == 3)) {
      // The centre of the image without its side margins, at the image's
      // aspect ratio, segmented again at full size.
      const double margin = std::clamp(segm_res.line_count == 2 ? settings.sp_twolined_margin
                                                                : settings.sp_threelined_margin,
                                       0.0, 0.49);
      const int W = preproc_img.get().width, H = preproc_img.get().height;
      const int x = static_cast<int>(margin * W + 0.5);
      const int w = W - 2 * x;
      const int h = static_cast<int>(static_cast<double>(w) * H / W + 0.5);
      const int y = (H - h) / 2;
      if (w >= 1 && h >= 1) {
        OwnedImage spsegm_image;
        PIXIMG_CALL(piximg::ClonePrototype(spsegm_image, preproc_img));
        PixImg spsegm_reg = qz::utils::GetImageRegion(preproc_img.get(), x, y, w, h);
        PIXIMG_CALL(piximg::Scale<uint8_t, QO_PIXEL>(spsegm_image, spsegm_reg));
        MrzSegmentationResult spsegm_res;
        spsegm_res.found = true;
        CORE_CALL(segmentator_->Segmentation( spsegm_image, spsegm_res, allowed_doctypes));
        for (auto& line : spsegm_res.char_rects)
          for (MinRect& r : line)
            r = {RoundToInt(static_cast<double>(r.x) * w / W + x), RoundToInt(static_cast<double>(r.y) * h / H + y),
                 RoundToInt(static_cast<double>(r.width) * w / W), RoundToInt(static_cast<double>(r.height) * h / H)};
        if (!segm_res.found)
          segm_res = spsegm_res;
        else if (spsegm_res.found && !spsegm_res.char_rects.empty() && TotalCells(spsegm_res) > TotalCells(segm_res))
          segm_res = spsegm_res;
      }
    }
    CORE_CALL(segmentator_->EqualizeSegmentedLines(segm_res));

    std::string reason;
    if (!segm_res.found) {
      reason = "rejected at segmentation phase";
    } else if (static_cast<int>(segm_res.char_rects.size()) != segm_res.line_count) {
      reason = "wrong number of lines found";
    } else {
      const bool che = segm_res.doc_type_index >= 0 &&
                       segm_res.doc_type_index < static_cast<int>(settings.doc_types.size()) &&
                       settings.doc_types[segm_res.doc_type_index].type == CHE_DL;
      for (std::size_t l = 0; l < segm_res.char_rects.size() && reason.empty(); ++l) {
        const std::size_t needed = (che && l == 0) ? 9 : static_cast<std::size_t>(std::max(0, segm_res.char_count));
        if (segm_res.char_rects[l].size() < needed) reason = "wrong number of characters found";
      }
      if (reason.empty()) {
        if (!FocusScore(preproc_img.get(), segm_res))
          reason = "failed to calculate focus score";
        else if (segm_res.focus_score < data_->rejection_settings.focus_threshold)
          segm_res.found = false, reason = "rejected by focus score threshold";
      }
      if (reason.empty() && data_->rejection_settings.garbage_filtering_enabled && !RectanglesSane(segm_res, *data_))
        reason = "rejected by rectangles sanity check";
    }

    if (!reason.empty()) {
      ++rejections;
      reasons.push_back(reason);
    } else if (!data_->orientation_ocrengine) {
      selected = segm_res;
      selected_accepted = true;
    } else {
      const auto rects = ScaleRects(segm_res, to_recognition);
      if (pass == 1) {
        PIXIMG_CALL(piximg::ClonePrototype(rotated_original_image, mrz_image));
        PIXIMG_CALL(piximg::RotateBy90<uint8_t>(rotated_original_image, mrz_image, 2));
      }
      const PixImg& original_image = pass == 1 ? rotated_original_image.get() : mrz_image.get();
      double score = 0.0;
      for (const auto& line : rects)
        for (const MinRect& rect : line) {
          PixImg sub_image{};
          PIXIMG_CALL(piximg::GetRegion(sub_image, original_image, rect.x, rect.y, rect.width, rect.height));
          const qz::ocr::OcrCell cell = data_->orientation_ocrengine->RecognizeCell(sub_image, enable_multithreading);
          if (!cell.variants.empty()) score += cell.variants.front().confidence;
        }
      if (pass == 0) {
        selected = segm_res;
        selected_accepted = true;
        scored = true;
        best_score = score;
      } else if (scored) {
        // A turned MRZ reads worse to the orientation engine than an upright
        // one: the turned pass wins only against a strictly higher score.
        if (best_score > score) {
          selected = segm_res;
          selected_accepted = true;
          use_rotated = true;
        }
        best_score = score;
      } else {
        scored = true;
        best_score = score;
      }
    }
    if (pass == 0 && passes == 2) PIXIMG_CALL(piximg::RotateBy90<uint8_t>(preproc_img, preproc_img, 2));
  }

  if (!selected_accepted) {
    std::string reason;
    for (const std::string& r : reasons) reason += r + "; ";
    qz::fpw::PhysicalField status =
        StatusField(name, {{"reason", reason},
                           {"countRejection", std::to_string(rejections)},
                           {"mrz_rotate_number", rejections == passes ? std::string("countRejection")
                                                                      : std::to_string(passes)}});
    status.GetImage()->AddWorkingOverlay<std::uint8_t>(preproc_img.get(), true);
    fields.emplace("mrz_status", std::move(status));
    return fields;
  }

  qz::geo::ProjectiveTransformD transform;
  const bool mapped = perform_mrz_search && found;
  if (mapped)
    transform = qz::geo::ProjectiveTransformD(
        quad, {static_cast<double>(preproc_img.get().width), static_cast<double>(preproc_img.get().height)},
        {0.0, 0.0});
  const PixImg& recog_image = use_rotated ? rotated_original_image.get() : mrz_image.get();
  const auto rects = ScaleRects(selected, to_recognition);
  const auto& types = settings.doc_types;
  const bool che = selected.doc_type_index >= 0 && selected.doc_type_index < static_cast<int>(types.size()) &&
                   types[selected.doc_type_index].type == CHE_DL;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& line = rects[i];
    if (line.empty()) continue;
    qz::ocr::OcrString cells;
    MinPoint2i lower_left{recog_image.width, recog_image.height}, upper_right{0, 0};
    for (const MinRect& rect : line) {
      PixImg sub_image{};
      PIXIMG_CALL(piximg::GetRegion(sub_image, recog_image, rect.x, rect.y, rect.width, rect.height));
      qz::ocr::OcrCell cell = data_->ocr_engine->RecognizeCell(sub_image, enable_multithreading);
      cell.quad = {{rect.x, rect.y}, {rect.x + rect.width, rect.y}, {rect.x + rect.width, rect.y + rect.height},
                   {rect.x, rect.y + rect.height}};
      cells.cells.push_back(std::move(cell));
      lower_left = {std::min(lower_left.x, rect.x), std::min(lower_left.y, rect.y)};
      upper_right = {std::max(upper_right.x, rect.x + rect.width), std::max(upper_right.y, rect.y + rect.height)};
    }
    if (che && i == 0) {
      qz::ocr::OcrCell filler;
      filler.variants.push_back({static_cast<std::uint16_t>('<'), 1.0f, 0.0f});
      filler.confidence = 1.0f;
      for (int k = 0; k < kCheFillerCells; ++k) cells.cells.push_back(filler);
    }
    PixImg line_image{};
    PIXIMG_CALL(piximg::GetRegion(line_image, recog_image, lower_left.x, lower_left.y, upper_right.x - lower_left.x, upper_right.y - lower_left.y));
    const std::string key = (rects.size() == 2 ? "mrz2_line" : "mrz3_line") + std::to_string(i + 1);
    cells.ShiftCells({-lower_left.x, -lower_left.y});

    const MinRect& F = line.front();
    const MinRect& L = line.back();
    qz::quad2<double> q{{static_cast<double>(F.x), static_cast<double>(F.y)},
                        {static_cast<double>(L.x) + L.width, static_cast<double>(L.y)},
                        {static_cast<double>(L.x) + L.width, static_cast<double>(L.y) + L.height},
                        {static_cast<double>(F.x), static_cast<double>(F.y) + F.height}};
    if (use_rotated) {
      // Back onto the upright recognition image first; corner 0 stays where
      // the turned line starts to read.
      const double wr = recog_image.width, hr = recog_image.height;
      for (qz::pnt2<double>* p : {&q.a, &q.b, &q.c, &q.d}) *p = {wr - p->x, hr - p->y};
    }
    if (mapped) q = qz::geo::TransformQuadrangle(transform, q);
    const auto to_int = [](double v) {
      return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    };
    const qz::fpw::FieldQuad field_quad{{to_int(q.a.x), to_int(q.a.y)}, {to_int(q.b.x), to_int(q.b.y)},
                                        {to_int(q.c.x), to_int(q.c.y)}, {to_int(q.d.x), to_int(q.d.y)}};
    qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kTextField, name, qz::ocr::OcrField(), field_quad);
    field.GetOcrField().value = std::move(cells);
    field.GetImage()->AddWorkingOverlay<std::uint8_t>(line_image, true);
    fields.emplace(key, std::move(field));
  }
  return fields;
}

}  // namespace tolvex_internal
