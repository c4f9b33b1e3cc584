#include "text/vsg/layout_matching.h"

#include <cstddef>
#include <optional>

namespace vsg {

namespace {

using FieldMap = std::map<std::string, FieldData>;

// The score of band d's fields on layout line e; the objects' entries go
// into map, replacing entries of the same name.
float LineScore(const DetectedLine& band, const LayoutLine& line, FieldMap& map) {
  const std::size_t n = line.objects.size();
  const std::size_t b = band.fields.size();
  if (n == 0) return line.is_optional ? 0.5f : 1.0f;
  if (n == b) {
    for (std::size_t i = 0; i < n; ++i) map[line.objects[i].name] = band.fields[i];
  } else {
    long spare = static_cast<long>(b) - static_cast<long>(n);
    for (const LayoutObject& object : line.objects) spare += object.is_optional ? 1 : 0;
    if (spare < 0) return 0.0f;
    std::size_t cursor = 0;
    for (const LayoutObject& object : line.objects) {
      if (!object.is_optional) {
        // spare >= 0 leaves a field for every mandatory object.
        map[object.name] = band.fields[cursor++];
      } else if (spare > 0) {
        map[object.name] = band.fields[cursor++];
        --spare;
      }
    }
  }
  return line.is_optional ? 0.8f : 1.0f;
}

bool MandatoryPresent(const std::vector<LayoutLine>& layout, const FieldMap& map) {
  for (const LayoutLine& line : layout) {
    if (line.is_optional) continue;
    for (const LayoutObject& object : line.objects) {
      if (!object.is_optional && map.find(object.name) == map.end()) return false;
    }
  }
  return true;
}

struct Placement {
  float score = 0.0f;
  FieldMap map;
};

class Matcher {
 public:
  Matcher(const std::vector<DetectedLine>& lines, const std::vector<LayoutLine>& layout)
      : lines_(lines), layout_(layout), memo_(lines.size() * layout.size()) {}

  // Band d on layout line e, into a fresh map; computed once per (d, e).
  const Placement& Place(std::size_t d, std::size_t e) {
    std::optional<Placement>& slot = memo_[d * layout_.size() + e];
    if (slot) return *slot;
    Placement result;
    const std::size_t f = lines_.size();
    const std::size_t count = layout_.size();
    if (d + 1 == f) {
      result.score = LineScore(lines_[d], layout_[e], result.map);
    } else {
      // Enough layout lines must remain below for the later bands.
      for (std::size_t next = e + 1; next + (f - d - 1) <= count; ++next) {
        const Placement& below = Place(d + 1, next);
        if (!(below.score > 0.0f)) continue;
        FieldMap map = below.map;
        const float score = below.score * LineScore(lines_[d], layout_[e], map);
        if (score > result.score) {
          result.score = score;
          result.map = std::move(map);
        }
      }
    }
    slot = std::move(result);
    return *slot;
  }

 private:
  const std::vector<DetectedLine>& lines_;
  const std::vector<LayoutLine>& layout_;
  std::vector<std::optional<Placement>> memo_;
};

}  // namespace

float MatchLayout(const std::vector<DetectedLine>& lines, const std::vector<LayoutLine>& layout,
                  std::map<std::string, FieldData>& fields) {
  const std::size_t f = lines.size();
  const std::size_t count = layout.size();
  std::size_t optional = 0;
  for (const LayoutLine& line : layout) optional += line.is_optional ? 1 : 0;
  if (f == 0 || f > count || f + optional < count) return 0.0f;
  Matcher matcher(lines, layout);
  float best = 0.0f;
  for (std::size_t start = 0; start + f <= count; ++start) {
    const Placement& placed = matcher.Place(0, start);
    const float score = placed.score * (MandatoryPresent(layout, placed.map) ? 1.0f : 0.0f);
    if (score > best) {
      best = score;
      fields = placed.map;
    }
  }
  return best;
}

}  // namespace vsg
