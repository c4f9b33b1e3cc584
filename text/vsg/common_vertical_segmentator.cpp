#include "text/vsg/common_vertical_segmentator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "common/json_document.h"
#include "text/vsg/internal/config_section.h"
#include "nn/charrec/char_recognizer.h"
#include "piximg/copy.h"
#include "piximg/gamma_correction.h"
#include "piximg/histogram.h"
#include "piximg/otsu.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "text/preproc/angle_detector.h"
#include "text/preproc/classical_steps.h"

namespace vsg {

namespace {

constexpr const char* kProcessFailed = "CommonVerticalSegmentator::Process: failed to internally process zone image";

// Reading a key of a node that does not exist is the node's error.
void Read(const qz::yajl::Node& node, const char* key, int& value) {
  if (const qz::yajl::Node child = node.MaybeChild(key); child.Exists()) value = child.AsInt();
}
void Read(const qz::yajl::Node& node, const char* key, bool& value) {
  if (const qz::yajl::Node child = node.MaybeChild(key); child.Exists()) value = child.AsBool();
}
void Read(const qz::yajl::Node& node, const char* key, float& value) {
  if (const qz::yajl::Node child = node.MaybeChild(key); child.Exists()) value = static_cast<float>(child.AsDouble());
}
void Read(const qz::yajl::Node& node, const char* key, std::string& value) {
  if (const qz::yajl::Node child = node.MaybeChild(key); child.Exists()) value = child.AsString();
}

using Section = internal::ConfigSection;

MinRect RotatedBack(const MinRect& rect, int width, int height, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float cx = static_cast<float>(width / 2), cy = static_cast<float>(height / 2);
  auto map_x = [&](int x, int y) {
    return static_cast<int>(cx + c * (static_cast<float>(x) - cx) - s * (static_cast<float>(y) - cy));
  };
  auto map_y = [&](int x, int y) {
    return static_cast<int>(cy + s * (static_cast<float>(x) - cx) + c * (static_cast<float>(y) - cy));
  };
  const int x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  const int left = std::min(map_x(x0, y0), map_x(x0, y1));
  const int right = std::max(map_x(x1, y0), map_x(x1, y1));
  const int top = std::min(map_y(x0, y0), map_y(x1, y0));
  const int bottom = std::max(map_y(x0, y1), map_y(x1, y1));
  return {left, top, right - left, bottom - top};
}

}  // namespace

CommonVerticalSegmentator::CommonVerticalSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& dir) {
  const Section processing(settings, "processing", dir);
  ReadProcessing(processing.node());

  const qz::yajl::Node engine = settings.MaybeChild("deskewer_engine");
  if (engine.IsString()) {
    qz::arch::FilePath file = dir;
    file /= engine.AsString();
    deskewer_ = qz::deskewer::DeskewerEngine::Create(file);
  } else if (engine.IsObject()) {
    deskewer_ = qz::deskewer::DeskewerEngine::CreateFromConfig(engine, dir);
  }

  if (const qz::yajl::Node network = settings.MaybeChild("network"); network.Exists()) {
    Read(network, "recognizer_path", recognizer_path_);
    if (!recognizer_path_.empty()) {
      qz::arch::FilePath file = dir;
      file /= recognizer_path_;
      const std::string bytes = file.GetBinaryFileContentAsString();
      if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
          MinCharRecogCreateFromProtobuf(&recognizer_, bytes.data(), static_cast<std::int32_t>(bytes.size())) < 0) {
        throw std::runtime_error("CommonVerticalSegmentator::CommonVerticalSegmentator: failed to load and init network ");
      }
      if (MinCharRecogCreateSession(recognizer_, &session_) < 0) {
        MinCharRecogDelete(&recognizer_);
        throw std::runtime_error(
            "CommonVerticalSegmentator::CommonVerticalSegmentator: failed to create recognition session ");
      }
    }
  }
  try {
    const Section line(settings, "settings", dir);
    const qz::yajl::Node& node = line.node();
    Read(node, "max_v_size", line_.max_v_size);
    Read(node, "min_v_size", line_.min_v_size);
    Read(node, "min_h_size", line_.min_h_size);
    Read(node, "min_h_gap", line_.min_h_gap);
    Read(node, "min_field_length", line_.min_field_length);
    Read(node, "max_field_length", line_.max_field_length);
    Read(node, "step_x", line_.step_x);
    Read(node, "step_y", line_.step_y);
    Read(node, "indent_l", line_.indent_l);
    Read(node, "indent_r", line_.indent_r);
    // Negative paddings would give negative widths.
    line_.step_x = std::max(0, line_.step_x);
    line_.step_y = std::max(0, line_.step_y);
    Read(settings, "may_empty", may_empty_);
    Read(settings, "set_empty_fields", set_empty_fields_);
    layout_ = ReadLayout(settings);
  } catch (...) {
    if (session_ != nullptr) MinCharRecogDeleteSession(&session_);
    if (recognizer_ != nullptr) MinCharRecogDelete(&recognizer_);
    throw;
  }

  if (use_inversion_) steps_.push_back(std::make_unique<qz::text::Invert>());
  if (use_blink_removing_) steps_.push_back(std::make_unique<qz::text::BlinkRemoving>(blink_removing_percent_));
  if (use_background_closing_) {
    steps_.push_back(std::make_unique<qz::text::BackgroundClosing>(background_closing_wx_, background_closing_wy_));
  }
  if (use_morphology_open_) {
    steps_.push_back(std::make_unique<qz::text::MorphologyOpen>(morphology_open_wx_, morphology_open_wy_));
  }
  if (use_morphology_close_) {
    steps_.push_back(std::make_unique<qz::text::MorphologyClose>(morphology_close_wx_, morphology_close_wy_));
  }
  if (use_autocontrast_) {
    steps_.push_back(std::make_unique<qz::text::Autocontrast>(autocontrast_satur_black_, autocontrast_satur_white_));
  }
  if (use_saturation_) steps_.push_back(std::make_unique<qz::text::Saturation>());
}

CommonVerticalSegmentator::~CommonVerticalSegmentator() {
  if (session_ != nullptr) MinCharRecogDeleteSession(&session_);
  if (recognizer_ != nullptr) MinCharRecogDelete(&recognizer_);
}

void CommonVerticalSegmentator::ReadProcessing(const qz::yajl::Node& node) {
  Read(node, "use_rgb_channel", use_rgb_channel_);
  Read(node, "use_inversion", use_inversion_);
  Read(node, "use_blink_removing", use_blink_removing_);
  Read(node, "blink_removing_percent", blink_removing_percent_);
  Read(node, "use_background_closing", use_background_closing_);
  Read(node, "background_closing_wx", background_closing_wx_);
  Read(node, "background_closing_wy", background_closing_wy_);
  Read(node, "use_morphology_open", use_morphology_open_);
  Read(node, "morphology_open_wx", morphology_open_wx_);
  Read(node, "morphology_open_wy", morphology_open_wy_);
  Read(node, "use_morphology_close", use_morphology_close_);
  Read(node, "morphology_close_wx", morphology_close_wx_);
  Read(node, "morphology_close_wy", morphology_close_wy_);
  Read(node, "use_autocontrast", use_autocontrast_);
  Read(node, "autocontrast_satur_black", autocontrast_satur_black_);
  Read(node, "autocontrast_satur_white", autocontrast_satur_white_);
  Read(node, "use_saturation", use_saturation_);
  Read(node, "use_angle_detector", use_angle_detector_);
  Read(node, "use_line_cut", use_line_cut_);
  Read(node, "use_second_pass", use_second_pass_);
  Read(node, "gamma_level", gamma_level_);
  Read(node, "threshold_additional", threshold_additional_);
}

std::unique_ptr<VerticalSegmentator> CommonVerticalSegmentator::Create(const qz::yajl::Node& settings,
                                                                       const qz::arch::FilePath& dir) const {
  return std::make_unique<CommonVerticalSegmentator>(settings, dir);
}

int CommonVerticalSegmentator::Preprocess(PixImg& processed, const PixImg& zone, int& threshold,
                                          float& angle) const {
  piximg::ImageGuard current_holder, spare_holder;
  PixImg* current = &*current_holder;
  PixImg* spare = &*spare_holder;
  if (const int code = qz::text::MakeSingleChannel(*current, zone, use_rgb_channel_); code < 0) return code;
  if (const int code = piximg::ClonePrototype(*spare, *current); code < 0) return code;
  qz::text::ImagePreprocessingData data;
  for (const auto& step : steps_) {
    if (const int code = step->Process(*spare, *current, data); code < 0) return code;
    std::swap(current, spare);
  }
  std::uint32_t counts[256];
  int level = 0;
  if (const int code = qz::text::ByteOtsuLevel(*current, counts, level); code < 0) return code;
  threshold = static_cast<int>(std::clamp(static_cast<float>(level) * (1.0f + threshold_additional_), 0.0f, 255.0f));
  angle = 0.0f;
  if (use_angle_detector_) {
    const qz::text::AngleDetector detector(deskewer_);
    if (const int code = detector.Process(*spare, *current, data); code < 0) return code;
    std::swap(current, spare);
    angle = data.angle;
  }
  const int code = piximg::Copy<std::uint8_t>(processed, *current);
  return code < 0 ? code : 0;
}

int CommonVerticalSegmentator::GammaThreshold(PixImg& processed, int& threshold) const {
  piximg::ImageGuard corrected;
  if (const int code = piximg::ClonePrototype(*corrected, processed); code < 0) return code;
  if (const int code = GammaCorrectionImage(&*corrected, &processed, gamma_level_); code < 0) return code;
  std::uint32_t counts[256];
  int level = 0;
  if (const int code = qz::text::ByteOtsuLevel(*corrected, counts, level); code < 0) return code;
  const std::uint64_t share = static_cast<std::uint64_t>(processed.width * 0.1 * processed.height);
  int q = 0;
  std::uint64_t sum = 0;
  for (int bin = 0; bin <= 254; ++bin) {
    sum += counts[bin];
    if (sum > share) {
      q = bin;
      break;
    }
  }
  threshold = std::max(level, q);
  const int code = piximg::Copy<std::uint8_t>(processed, *corrected);
  return code < 0 ? code : 0;
}

std::vector<DetectedLine> CommonVerticalSegmentator::FindLines(const PixImg& image, int threshold) const {
  const int width = image.width, height = image.height;
  const int min_h = line_.min_h_size;
  std::vector<std::int64_t> profile(static_cast<std::size_t>(std::max(height, 0)), 0);
  // Only the columns inside the image are scanned, whatever the indents.
  const int from = std::max(0, line_.indent_l);
  const std::int64_t to64 = std::min<std::int64_t>(width, static_cast<std::int64_t>(width) - line_.indent_r);
  const int to = static_cast<int>(std::max<std::int64_t>(0, to64));
  int prev_start = -1;
  int consecutive = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = piximg::GetLine(image, y);
    int start = -1;
    std::int64_t ink = 0;
    int run = 0;
    for (int x = from; x < to; ++x) {
      if (row[x] <= threshold) {
        ++ink;
        ++run;
        continue;
      }
      if (run > min_h && start < 0) {
        start = x - run;
        if (use_line_cut_ && prev_start != -1 && std::abs(prev_start - start) > min_h / 2 &&
            consecutive > line_.min_v_size) {
          // The lower of two touching lines starts here: the row separates them.
          ink = 0;
          consecutive = 0;
          run = 0;
          break;
        }
      }
      run = 0;
    }
    if (ink < min_h) {
      profile[static_cast<std::size_t>(y)] = 0;
      consecutive = 0;
      start = -1;
    } else {
      if (start < 0 && run > 0) start = width - run;
      profile[static_cast<std::size_t>(y)] = start < 0 ? 0 : ink;
    }
    if (start >= 0) ++consecutive;
    prev_start = start;
  }
  std::vector<DetectedLine> lines;
  auto add = [&](int top, int h) { lines.push_back({{0, top, width, h}, {}}); };
  int h = 0;
  for (int y = 0; y < height; ++y) {
    if (profile[static_cast<std::size_t>(y)] >= min_h) {
      ++h;
      continue;
    }
    if (h > line_.max_v_size) {
      add(y - h, h / 2);
      add(y - h / 2, h / 2);
    } else if (h >= line_.min_v_size) {
      add(y - h, h);
    }
    h = 0;
  }
  if (h > 0 && h >= line_.min_v_size && h <= line_.max_v_size) add(std::max(0, height - 1 - h), h);
  return lines;
}

void CommonVerticalSegmentator::FindFields(std::vector<DetectedLine>& lines, const PixImg& image,
                                           int threshold) const {
  const std::size_t f = lines.size();
  const std::size_t count = layout_.size();
  std::size_t optional = 0;
  for (const LayoutLine& line : layout_) optional += line.is_optional ? 1 : 0;
  if (f == 0 || f > count || f + optional < count) return;
  const int width = image.width, height = image.height;
  std::vector<int> columns(static_cast<std::size_t>(width), 0);
  for (DetectedLine& line : lines) {
    const MinRect band = line.rect;
    std::fill(columns.begin(), columns.end(), 0);
    for (int y = band.y; y < band.y + band.height && y < height; ++y) {
      const std::uint8_t* row = piximg::GetLine(image, y);
      for (int x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] += row[x] <= threshold ? 1 : 0;
    }
    const int needed = band.height / 2;
    std::vector<FieldData> fields;
    int x = 0;
    while (x < width) {
      if (columns[static_cast<std::size_t>(x)] < needed) {
        ++x;
        continue;
      }
      const int d = x;
      while (x < width && columns[static_cast<std::size_t>(x)] >= needed) ++x;
      if (x - d < line_.min_h_size) continue;
      if (fields.empty() || d - (fields.back().rect.x + fields.back().rect.width) >= line_.min_h_gap) {
        FieldData field;
        field.confidence = 1.0f;
        field.rect = {d, band.y, x - d, band.height};
        fields.push_back(field);
      } else {
        fields.back().rect.width = x - fields.back().rect.x;
      }
    }
    std::vector<FieldData> kept;
    for (FieldData& field : fields) {
      if (line_.min_field_length != 0 && field.rect.width < line_.min_field_length) continue;
      if (line_.max_field_length != 0 && field.rect.width >= line_.max_field_length) continue;
      const int px = std::max(0, field.rect.x - line_.step_x);
      const int py = std::max(0, field.rect.y - line_.step_y);
      field.rect = {px, py, std::min(width - px, field.rect.width + 2 * line_.step_x),
                    std::min(height - py, field.rect.height + 2 * line_.step_y)};
      kept.push_back(field);
    }
    line.fields = std::move(kept);
  }
}

std::map<std::string, FieldData> CommonVerticalSegmentator::Process(const PixImg& zone_image, float& confidence,
                                                                    const std::string&) const {
  piximg::ImageGuard processed;
  if (zone_image.scalar_type != TYP_UINT8 || piximg::AssureImageIsAllocated(zone_image) < 0 ||
      piximg::CloneDimensionedPrototype(*processed, zone_image, 1) < 0) {
    throw std::runtime_error("CommonVerticalSegmentator::Process: failed to allocate internal processing image");
  }
  int threshold = 0;
  float angle = 0.0f;
  if (Preprocess(*processed, zone_image, threshold, angle) < 0) throw std::runtime_error(kProcessFailed);
  std::vector<DetectedLine> lines = FindLines(*processed, threshold);
  FindFields(lines, *processed, threshold);
  std::map<std::string, FieldData> result;
  confidence = MatchLayout(lines, layout_, result);
  if (confidence == 0.0f && use_second_pass_) {
    if (GammaThreshold(*processed, threshold) < 0) throw std::runtime_error(kProcessFailed);
    lines = FindLines(*processed, threshold);
    FindFields(lines, *processed, threshold);
    result.clear();
    confidence = MatchLayout(lines, layout_, result);
  }
  const int width = zone_image.width, height = zone_image.height;
  if (may_empty_ && result.empty()) {
    std::string name;
    for (const LayoutLine& line : layout_) {
      if (line.is_optional) continue;
      for (const LayoutObject& object : line.objects) {
        if (!object.is_optional) {
          name = object.name;
          break;
        }
      }
    }
    if (!name.empty()) {
      confidence = 1.0f;
      FieldData field;
      field.confidence = 1.0f;
      field.is_empty = set_empty_fields_;
      const int max_v = line_.max_v_size;
      field.rect = {std::min(line_.min_h_size, width), height - max_v >= 2 ? (height - max_v) >> 1 : 0,
                    std::max(0, width - 2 * line_.min_h_size), std::min(max_v, height)};
      result[name] = field;
    }
  }
  for (auto& [name, field] : result) {
    if (std::fabs(angle) <= angle_threshold_) {
      field.angle = 0.0f;
      field.source_rect = field.rect;
    } else {
      field.angle = angle;
      field.source_rect = RotatedBack(field.rect, width, height, angle);
    }
  }
  return result;
}

}  // namespace vsg
