#include "recognizer/session/utils/rect_attributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/det_math.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace tolvex_internal::utils {

namespace {

using Rect = std::array<int, 4>;

// trunc(value * scale) in single precision; refused where the product has no
// 32-bit value.
int Scaled(std::int32_t value, float scale) {
  const float product = static_cast<float>(value) * scale;
  // 2^31 is exactly representable; every float below it and above -2^31 - 1
  // truncates into the range.
  if (!(product > -2147483649.0f && product < 2147483648.0f)) {
    throw std::invalid_argument("Scaled rectangle outside the 32-bit range");
  }
  return static_cast<int>(product);
}

std::int32_t Truncated(double value) {
  if (!(value > -2147483649.0)) return std::numeric_limits<std::int32_t>::min();
  if (!(value < 2147483648.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

void EmitRect(qz::yajl::Emitter& emitter, const int* values) {
  emitter.OpenArray();
  for (int i = 0; i < 4; ++i) emitter.Int(values[i]);
  emitter.CloseArray();
}

[[noreturn]] void ThrowInvalidRectSize() { throw std::invalid_argument("Invalid rect size"); }

}  // namespace

std::string RectsListName(const std::string& name, const std::string& spectrum) {
  if (spectrum == "vis") return name;
  if (spectrum == "ir" || spectrum == "uv" || spectrum == "ovd") return name + "_" + spectrum;
  throw std::invalid_argument("Unknown spectrum type: \"" + spectrum + "\"");
}

std::string RectsToJsonAttribute(const std::string& name, const std::vector<MinRect>& rects,
                                 const std::string& spectrum, float scale_x, float scale_y) {
  const std::string list = RectsListName(name, spectrum);
  if (rects.empty()) return std::string();
  std::vector<Rect> scaled;
  scaled.reserve(rects.size());
  for (const MinRect& r : rects) {
    scaled.push_back({Scaled(r.x, scale_x), Scaled(r.y, scale_y), Scaled(r.width, scale_x),
                      Scaled(r.height, scale_y)});
  }
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    emitter.Key(list);
    emitter.OpenObject();
    emitter.Key("rects");
    emitter.OpenArray();
    for (const Rect& r : scaled) EmitRect(emitter, r.data());
    emitter.CloseArray();
    emitter.CloseObject();
    emitter.CloseObject();
  }
  return out.str();
}

MinQuad2d BandToQuad(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t thickness) {
  // The differences in 64 bits: a band across the whole 32-bit range has no
  // 32-bit difference.
  const double dy = static_cast<double>(std::int64_t{y0} - y1);
  const double dx = static_cast<double>(std::int64_t{x1} - x0);
  const double theta = det_atan2(dy, dx);
  const double a = det_sin(theta) * thickness * 0.5;
  const double b = det_cos(theta) * thickness * 0.5;
  const double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
  return MinQuad2d{{fx0 - a, fy0 - b}, {fx1 - a, fy1 - b}, {fx1 + a, fy1 + b}, {fx0 + a, fy0 + b}};
}

MinRect BoundingRectOfQuad(const MinQuad2d& quad) {
  double min_x = 2147483647.0, min_y = 2147483647.0, max_x = 0.0, max_y = 0.0;
  for (const qz::pnt2<double>& p : {quad.a, quad.b, quad.c, quad.d}) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  return MinRect{Truncated(min_x), Truncated(min_y), Truncated(max_x - min_x), Truncated(max_y - min_y)};
}

std::string QuadToJsonAttribute(const std::string& name, const MinQuad& quad, const std::string& spectrum,
                                float scale_x, float scale_y) {
  const MinQuad2d q{{static_cast<double>(quad.a.x), static_cast<double>(quad.a.y)},
                    {static_cast<double>(quad.b.x), static_cast<double>(quad.b.y)},
                    {static_cast<double>(quad.c.x), static_cast<double>(quad.c.y)},
                    {static_cast<double>(quad.d.x), static_cast<double>(quad.d.y)}};
  return RectsToJsonAttribute(name, {BoundingRectOfQuad(q)}, spectrum, scale_x, scale_y);
}

std::string BandToJsonAttribute(const std::string& name, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                std::int32_t y1, std::int32_t thickness, const std::string& spectrum, float scale_x,
                                float scale_y) {
  return RectsToJsonAttribute(name, {BoundingRectOfQuad(BandToQuad(x0, y0, x1, y1, thickness))}, spectrum, scale_x,
                              scale_y);
}

namespace detail {

void ThrowInvalidBandCount(const std::string& name) {
  throw std::invalid_argument("Zone on template \"" + name + "\" has invalid size of bands!");
}

void SetCheckedZones(qz::ocr::OcrField& field, const std::string& text) { field.attributes["checked_zones"] = text; }

}  // namespace detail

void EmitRects(qz::yajl::Emitter& emitter, const std::vector<std::vector<int>>& rects) {
  for (const std::vector<int>& r : rects) {
    if (r.size() != 4) ThrowInvalidRectSize();
  }
  emitter.OpenObject();
  emitter.Key("rects");
  emitter.OpenArray();
  for (const std::vector<int>& r : rects) EmitRect(emitter, r.data());
  emitter.CloseArray();
  emitter.CloseObject();
}

std::string ParseRectsAttribute(const std::vector<std::string>& texts) {
  std::map<std::string, std::vector<std::vector<int>>> lists;
  std::vector<std::string> keys;
  std::vector<int> values;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    const qz::yajl::Document document(text, "");
    const qz::yajl::Node root(document);
    root.GetKeys(keys);
    for (const std::string& key : keys) {
      const qz::yajl::Node rects = root.Child(key).Child("rects");
      const std::size_t count = rects.Length();
      for (std::size_t i = 0; i < count; ++i) {
        rects.At(i).ToVector(values);
        if (values.size() != 4) ThrowInvalidRectSize();
        std::vector<std::vector<int>>& kept = lists[key];
        if (std::find(kept.begin(), kept.end(), values) == kept.end()) kept.push_back(values);
      }
    }
  }
  if (lists.empty()) return std::string();
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    for (const auto& [name, rects] : lists) {
      emitter.Key(name);
      EmitRects(emitter, rects);
    }
    emitter.CloseObject();
  }
  return out.str();
}

}  // namespace tolvex_internal::utils
