#include "text/vsg/dynamic_vertical_segmentator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "common/json_document.h"
#include "text/vsg/internal/config_section.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/morphology.h"
#include "piximg/record.h"

namespace vsg {

namespace {

constexpr std::int64_t kUnreachable = -2000000;

using Section = internal::ConfigSection;

[[noreturn]] void Refuse(const std::string& what) { throw std::runtime_error("DynamicVerticalSegmentator: " + what); }

std::string At(std::size_t line) { return " at line " + std::to_string(line); }
std::string At(std::size_t line, std::size_t field) { return At(line) + " field " + std::to_string(field); }

std::int32_t ScaledCost(double cost, const std::string& key, const std::string& where) {
  const double scaled = std::trunc(cost * 20.0);
  if (!(scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    Refuse("\"" + key + "\" is out of range" + where);
  }
  return static_cast<std::int32_t>(scaled);
}

void NotNegative(std::int32_t value, const std::string& key, const std::string& where) {
  if (value < 0) Refuse("\"" + key + "\" cannot be negative" + where);
}

// Ink (255 - value) of every rectangle in constant time: (W + 1) x (H + 1)
// 64-bit sums with a zero first row and column.
class InkSums {
 public:
  explicit InkSums(const PixImg& image)
      : width_(image.width), height_(image.height),
        sums_(static_cast<std::size_t>(width_ + 1) * static_cast<std::size_t>(height_ + 1), 0) {
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* row = piximg::GetLine(image, y);
      std::int64_t running = 0;
      for (int x = 0; x < width_; ++x) {
        running += 255 - row[x];
        At(y + 1, x + 1) = At(y, x + 1) + running;
      }
    }
  }
  // Inclusive bounds; rows and columns outside the image read as the nearest
  // border of the table, so no bound ever leaves it.
  std::int64_t Rect(std::int64_t top, std::int64_t bottom, std::int64_t left, std::int64_t right) const {
    return Get(bottom + 1, right + 1) + Get(top, left) - Get(top, right + 1) - Get(bottom + 1, left);
  }

 private:
  std::int64_t& At(int row, int column) {
    return sums_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_ + 1) + static_cast<std::size_t>(column)];
  }
  std::int64_t Get(std::int64_t row, std::int64_t column) const {
    row = std::clamp<std::int64_t>(row, 0, height_);
    column = std::clamp<std::int64_t>(column, 0, width_);
    return sums_[static_cast<std::size_t>(row * (width_ + 1) + column)];
  }

  int width_, height_;
  std::vector<std::int64_t> sums_;
};

// First-in-first-out maximum over a sliding window: two stacks whose entries
// link to the largest value below them. Among equal values the push stack
// links its newest entry, the drained stack its oldest, and the push stack
// wins ties between the two.
class MaxQueue {
 public:
  struct Entry {
    std::int64_t value;
    std::int32_t column;
    std::size_t link;
  };
  void Clear() {
    a_.clear();
    b_.clear();
  }
  std::size_t Size() const { return a_.size() + b_.size(); }
  void Push(std::int64_t value, std::int32_t column) {
    const std::size_t position = a_.size();
    const std::size_t link = !a_.empty() && value < a_[a_.back().link].value ? a_.back().link : position;
    a_.push_back({value, column, link});
  }
  void DropOldest() {
    if (b_.empty()) {
      while (!a_.empty()) {
        const Entry entry = a_.back();
        a_.pop_back();
        const std::size_t position = b_.size();
        const std::size_t link = !b_.empty() && entry.value < b_[b_.back().link].value ? b_.back().link : position;
        b_.push_back({entry.value, entry.column, link});
      }
    }
    if (!b_.empty()) b_.pop_back();
  }
  const Entry* Max() const {
    const Entry* from_a = a_.empty() ? nullptr : &a_[a_.back().link];
    const Entry* from_b = b_.empty() ? nullptr : &b_[b_.back().link];
    if (from_a == nullptr) return from_b;
    if (from_b == nullptr) return from_a;
    return from_b->value > from_a->value ? from_b : from_a;
  }

 private:
  std::vector<Entry> a_, b_;
};

int CheckLayoutSettings(const std::vector<DynamicLayoutLine>& layout) {
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const DynamicLayoutLine& line = layout[i];
    if (i % 2 == 0) {
      if (line.kind != 0) return -1;
      continue;
    }
    if (line.kind != 1 || i + 1 == layout.size()) return -1;
    if (line.fields.empty()) continue;
    if (line.fields.back().kind != 0) return -1;
    for (std::size_t k = 1; k < line.fields.size(); k += 2) {
      if (line.fields[k].kind != 1) return -1;
    }
  }
  return 0;
}

float Score(const ClassSums& s) {
  const float m_gap = static_cast<float>(s.gap_ink) / static_cast<float>(s.gap_weight);
  const float m_field = static_cast<float>(s.field_ink) / static_cast<float>(s.field_weight);
  const float d = m_field - m_gap;
  const float value = static_cast<float>(s.gap_weight) * static_cast<float>(s.field_weight) * d * d;
  return d > 0.0f ? value : -value;
}

// The score with classes of no weight counted as mean 0.
float GuardedScore(const ClassSums& s) {
  if (s.gap_weight < 1 && s.field_weight < 1) return 0.0f;
  const float m_gap = s.gap_weight < 1 ? 0.0f : static_cast<float>(s.gap_ink) / static_cast<float>(s.gap_weight);
  const float m_field =
      s.field_weight < 1 ? 0.0f : static_cast<float>(s.field_ink) / static_cast<float>(s.field_weight);
  const float d = m_field - m_gap;
  const float value = static_cast<float>(s.gap_weight) * static_cast<float>(s.field_weight) * d * d;
  return d > 0.0f ? value : -value;
}

void AddTo(ClassSums& s, std::int32_t kind, std::int64_t weight, std::int64_t ink) {
  if (kind == 1) {
    s.field_weight += weight;
    s.field_ink += ink;
  } else {
    s.gap_weight += weight;
    s.gap_ink += ink;
  }
}

struct LineCell {
  std::int64_t score = kUnreachable;
  std::int32_t previous_end = -1;
  std::int32_t previous_line = -1;
  std::vector<std::int32_t> widths;
};

struct ElementCell {
  std::int64_t score = kUnreachable;
  std::int32_t back = -1;
};

// The placement search over the fixed-size layout.
void DP(std::vector<FoundLine>& ans, int width, int height, const std::vector<DynamicLayoutLine>& layout,
        const DynamicSettings& settings, const InkSums& sum) {
  const std::size_t n = layout.size();
  if (n == 0 || layout[0].kind != 0) return;
  const int H = height, W = width;
  std::vector<LineCell> lines(static_cast<std::size_t>(H) * n);
  auto cell = [&](int y, std::size_t i) -> LineCell& { return lines[static_cast<std::size_t>(y) * n + i]; };
  const int h0 = layout[0].height, dh0 = layout[0].delta_height;
  for (int y = 0; y < std::min(h0, H); ++y) cell(y, 0).score = 0;
  std::size_t max_elements = 0;
  for (const DynamicLayoutLine& line : layout) max_elements = std::max(max_elements, line.fields.size());
  std::vector<ElementCell> elements(max_elements * static_cast<std::size_t>(W));
  auto element = [&](std::size_t k, int x) -> ElementCell& {
    return elements[k * static_cast<std::size_t>(W) + static_cast<std::size_t>(x)];
  };
  MaxQueue queue;

  // The best placement of field line i's elements over rows top..bottom
  // after a predecessor of score entry; the value at the right edge.
  auto columns = [&](std::size_t i, std::int64_t entry, int top, int bottom) -> std::int64_t {
    const std::vector<DynamicLayoutField>& fields = layout[i].fields;
    if (fields.empty() || fields[0].kind != 0) {
      throw std::runtime_error("DynamicVerticalSegmentator::DP: layout at line " + std::to_string(i) +
                               " must start with gap");
    }
    const std::size_t m = fields.size();
    std::fill(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(m * static_cast<std::size_t>(W)),
              ElementCell{});
    const int w0 = fields[0].width, dw0 = fields[0].delta_width;
    for (int x = 0; x < std::min(w0, W); ++x) element(0, x) = {entry, -1};
    const int start = m > 1 ? std::max(0, (w0 - dw0) + (fields[1].width - fields[1].delta_width) - 1) : 0;
    for (std::size_t k = 1; k < m; ++k) {
      const DynamicLayoutField& f = fields[k];
      queue.Clear();
      std::int64_t next = -1;
      int x = std::min(start, W - 1);
      while (true) {
        const std::int64_t lo = std::max<std::int64_t>(w0 - dw0, static_cast<std::int64_t>(x) - f.width);
        const std::int64_t hi = static_cast<std::int64_t>(x) - f.width + f.delta_width;
        if (f.kind == 1) {
          ElementCell best;
          for (std::int64_t xp = std::max<std::int64_t>(lo, 0); xp <= hi && xp < W; ++xp) {
            const ElementCell& before = element(k - 1, static_cast<int>(xp));
            if (before.score < kUnreachable + 1) continue;
            best = {before.score + sum.Rect(top, bottom, xp + 1, x) * f.dp_cost, static_cast<std::int32_t>(xp)};
          }
          element(k, x) = best;
        } else {
          if (next < 0) next = std::max<std::int64_t>(lo, 0);
          for (std::int64_t xp = next; xp <= hi && xp < W; ++xp) {
            queue.Push(element(k - 1, static_cast<int>(xp)).score, static_cast<std::int32_t>(xp));
            while (queue.Size() > static_cast<std::size_t>(f.delta_width) + 1) queue.DropOldest();
          }
          next = std::max(next, hi + 1);
          const MaxQueue::Entry* top_entry = queue.Max();
          if (top_entry != nullptr && top_entry->value >= kUnreachable + 1) {
            element(k, x) = {top_entry->value, top_entry->column};
          }
        }
        if (x == W - 1) break;
        x = std::min(x + settings.grid_step_x, W - 1);
      }
    }
    return element(m - 1, W - 1).score;
  };

  auto widths_of = [&](std::size_t m) {
    std::vector<std::int32_t> widths(m, 0);
    int x = W - 1;
    for (std::size_t k = m; k-- > 0;) {
      const int back = element(k, x).back;
      if (back == -1 && k != 0) break;
      widths[k] = x - back;
      x = back;
      if (x < 0) break;
    }
    return widths;
  };

  int y = std::max(0, (h0 - dh0) + (n > 1 ? layout[1].height - layout[1].delta_height : 0) - 1);
  if (y >= H) y = H - 1;
  while (true) {
    for (std::size_t i = 1; i < n; ++i) {
      const DynamicLayoutLine& line = layout[i];
      const std::int64_t lo = std::max<std::int64_t>(h0 - dh0, static_cast<std::int64_t>(y) - line.height);
      const std::int64_t hi = static_cast<std::int64_t>(y) - line.height + line.delta_height;
      LineCell best;
      for (std::int64_t yp = std::max<std::int64_t>(lo, 0); yp <= hi && yp < H; ++yp) {
        const LineCell& before = cell(static_cast<int>(yp), i - 1);
        if (before.score < kUnreachable + 1) continue;
        if (line.kind == 0) {
          if (before.score > best.score) {
            best = {before.score, static_cast<std::int32_t>(yp), static_cast<std::int32_t>(i - 1), {}};
          }
        } else {
          const std::int64_t value = columns(i, before.score, static_cast<int>(yp) + 1, y);
          if (value > best.score) {
            best = {value, static_cast<std::int32_t>(yp), static_cast<std::int32_t>(i - 1), widths_of(line.fields.size())};
          }
        }
      }
      cell(y, i) = std::move(best);
    }
    if (y == H - 1) break;
    y = std::min(y + settings.grid_step_y, H - 1);
  }

  ans.assign(n, FoundLine{});
  if (cell(H - 1, n - 1).score < -999999) return;
  int row = H - 1;
  for (std::size_t i = n; i-- > 0;) {
    const LineCell& found = cell(row, i);
    FoundLine& line = ans[i];
    line.top = i == 0 ? 0 : found.previous_end + 1;
    line.bottom = row;
    line.kind = layout[i].kind;
    if (layout[i].kind == 1) {
      int x0 = 0;
      for (std::size_t k = 0; k < found.widths.size(); ++k) {
        line.segments.push_back({x0, x0 + found.widths[k] - 1, layout[i].fields[k].kind});
        x0 += found.widths[k];
      }
    }
    if (i == 0) break;
    row = found.previous_end;
    if (row < 0) break;
  }
}

// Moves line edges and re-places elements so that gap and field pixels
// separate best; returns the final score.
float RefineLines(std::vector<FoundLine>& ans, const std::vector<DynamicLayoutLine>& dps, int width, int height,
                  const DynamicSettings& settings, const InkSums& sum) {
  const std::int64_t W = width, H = height;
  const std::size_t n = ans.size();
  if (n == 0) return 65025.0f;
  ClassSums current;
  auto accumulate = [&](std::size_t i, std::int64_t s) {
    const FoundLine& line = ans[i];
    const std::int64_t rows = line.bottom - line.top + 1;
    if (line.kind == 0) {
      const std::int64_t c = dps[i].otsu_cost;
      AddTo(current, 0, s * c * rows * W, s * c * sum.Rect(line.top, line.bottom, 0, W - 1));
      return;
    }
    for (std::size_t k = 0; k < line.segments.size(); ++k) {
      const FoundSegment& seg = line.segments[k];
      const std::int64_t c = dps[i].fields[k].otsu_cost;
      AddTo(current, seg.kind, s * c * rows * (seg.x1 - seg.x0 + 1), s * c * sum.Rect(line.top, line.bottom, seg.x0, seg.x1));
    }
  };
  const std::int64_t g = settings.local_otsu_window_wing;
  if (g < 0) {
    for (std::size_t i = 0; i < n; ++i) accumulate(i, 1);
  } else {
    for (std::size_t i = 0; i < std::min<std::size_t>(static_cast<std::size_t>(g), n); ++i) accumulate(i, 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (g >= 0) {
      const std::int64_t out = static_cast<std::int64_t>(i) - g - 1;
      const std::int64_t in = static_cast<std::int64_t>(i) + g;
      if (out >= 0) accumulate(static_cast<std::size_t>(out), -1);
      if (in < static_cast<std::int64_t>(n)) accumulate(static_cast<std::size_t>(in), 1);
    }
    if (ans[i].kind != 1 || i == 0 || i + 1 >= n) continue;
    FoundLine& line = ans[i];
    const std::vector<DynamicLayoutField>& fields = dps[i].fields;
    const std::int64_t hi_line = dps[i].height, dhi = dps[i].delta_height;
    // a. The bottom edge against the gap line below.
    {
      const std::int64_t T = line.top, B = line.bottom;
      const DynamicLayoutLine& below = dps[i + 1];
      const std::int64_t c1 = below.otsu_cost;
      const std::int64_t lo = std::clamp<std::int64_t>(
          std::max<std::int64_t>(T + hi_line - dhi - 1, ans[i + 1].bottom - below.height + 1), 0, H);
      const std::int64_t hi = std::clamp<std::int64_t>(
          std::min({T + hi_line, static_cast<std::int64_t>(ans[i + 1].bottom) - below.height + below.delta_height + 1,
                    H - 1}),
          0, H);
      float best = Score(current);
      ClassSums working = current, kept = current;
      bool found = false;
      std::int64_t kept_bottom = B;
      for (std::size_t k = 0; k < line.segments.size(); ++k) {
        const FoundSegment& seg = line.segments[k];
        if (seg.kind != 1) continue;
        const std::int64_t w = seg.x1 - seg.x0 + 1, c = fields[k].otsu_cost;
        AddTo(working, 1, -c * (B - T + 1) * w, -c * sum.Rect(T, B, seg.x0, seg.x1));
        AddTo(working, 0, -c1 * (hi - B) * w, -c1 * sum.Rect(B + 1, hi, seg.x0, seg.x1));
      }
      for (std::int64_t b = lo; b < hi; ++b) {
        ClassSums candidate = working;
        for (std::size_t k = 0; k < line.segments.size(); ++k) {
          const FoundSegment& seg = line.segments[k];
          if (seg.kind != 1) continue;
          const std::int64_t w = seg.x1 - seg.x0 + 1, c = fields[k].otsu_cost;
          AddTo(candidate, 1, c * (b - T + 1) * w, c * sum.Rect(T, b, seg.x0, seg.x1));
          AddTo(candidate, 0, c1 * (hi - b) * w, c1 * sum.Rect(b + 1, hi, seg.x0, seg.x1));
        }
        const float score = Score(candidate);
        if (score > best) {
          best = score;
          kept = candidate;
          kept_bottom = b;
          found = true;
        }
      }
      if (found) {
        line.bottom = static_cast<std::int32_t>(kept_bottom);
        current = kept;
      }
      ans[i + 1].top = line.bottom + 1;
    }
    // b. The top edge against the gap line above.
    {
      const std::int64_t T = line.top, B = line.bottom;
      const DynamicLayoutLine& above = dps[i - 1];
      const std::int64_t c2 = above.otsu_cost;
      const std::int64_t T2 = ans[i - 1].top;
      const std::int64_t lo =
          std::clamp<std::int64_t>(std::max<std::int64_t>(T2 + above.height - above.delta_height - 1, B - hi_line), 1, H);
      const std::int64_t hi =
          std::min<std::int64_t>(std::max<std::int64_t>(std::min(B - hi_line + 1 + dhi, T2 + above.height - 1), 1), H);
      float best = Score(current);
      ClassSums working = current, kept = current;
      bool found = false;
      std::int64_t kept_top = T;
      for (std::size_t k = 0; k < line.segments.size(); ++k) {
        const FoundSegment& seg = line.segments[k];
        if (seg.kind != 1) continue;
        const std::int64_t w = seg.x1 - seg.x0 + 1, c = fields[k].otsu_cost;
        AddTo(working, 1, -c * (B - T + 1) * w, -c * sum.Rect(T, B, seg.x0, seg.x1));
        AddTo(working, 0, -c2 * (T - lo) * w, -c2 * sum.Rect(lo, T - 1, seg.x0, seg.x1));
      }
      for (std::int64_t t = lo + 1; t <= hi; ++t) {
        ClassSums candidate = working;
        for (std::size_t k = 0; k < line.segments.size(); ++k) {
          const FoundSegment& seg = line.segments[k];
          if (seg.kind != 1) continue;
          const std::int64_t w = seg.x1 - seg.x0 + 1, c = fields[k].otsu_cost;
          AddTo(candidate, 1, c * (B - t + 1) * w, c * sum.Rect(t, B, seg.x0, seg.x1));
          AddTo(candidate, 0, c2 * (t - lo) * w, c2 * sum.Rect(lo, t - 1, seg.x0, seg.x1));
        }
        const float score = Score(candidate);
        if (score > best) {
          best = score;
          kept = candidate;
          kept_top = t;
          found = true;
        }
      }
      if (found) {
        line.top = static_cast<std::int32_t>(kept_top);
        current = kept;
      }
      ans[i - 1].bottom = line.top - 1;
    }
    // c. The elements' columns, exactly, over the new rows.
    const std::size_t m = fields.size();
    if (m == 0 || line.segments.size() != m) continue;
    const std::int64_t T = line.top, B = line.bottom, h = B - T + 1;
    struct State {
      bool valid = false;
      ClassSums sums;
      std::int64_t back = 0;
    };
    std::vector<State> states(m * static_cast<std::size_t>(W + 1));
    auto state = [&](std::size_t k, std::int64_t x) -> State& {
      return states[k * static_cast<std::size_t>(W + 1) + static_cast<std::size_t>(x)];
    };
    {
      const std::int64_t c0 = fields[0].otsu_cost;
      for (std::int64_t x = std::max<std::int64_t>(0, fields[0].width - fields[0].delta_width);
           x <= std::min<std::int64_t>(fields[0].width, W); ++x) {
        State& s = state(0, x);
        s.valid = true;
        s.sums = current;
        AddTo(s.sums, 0, c0 * h * x, x > 0 ? c0 * sum.Rect(T, B, 0, x - 1) : 0);
        s.back = 0;
      }
    }
    for (std::size_t k = 1; k < m; ++k) {
      const DynamicLayoutField& f = fields[k];
      const std::int64_t c = f.otsu_cost;
      for (std::int64_t x = 0; x <= W; ++x) {
        State& target = state(k, x);
        float best = 0.0f;
        for (std::int64_t xp = std::max<std::int64_t>(0, x - f.width); xp <= x - f.width + f.delta_width && xp <= W; ++xp) {
          const State& from = state(k - 1, xp);
          if (!from.valid) continue;
          ClassSums candidate = from.sums;
          AddTo(candidate, f.kind, c * h * (x - xp), xp < x ? c * sum.Rect(T, B, xp, x - 1) : 0);
          const float value = GuardedScore(candidate);
          if (!target.valid || value > best) {
            target.valid = true;
            target.sums = candidate;
            target.back = xp;
            best = value;
          }
        }
      }
    }
    std::vector<std::int64_t> starts(m, 0), ends(m, 0);
    std::int64_t end = W;
    for (std::size_t k = m; k-- > 0;) {
      ends[k] = end;
      starts[k] = state(k, end).back;
      end = starts[k];
    }
    for (std::size_t k = 0; k < m; ++k) {
      FoundSegment& seg = line.segments[k];
      const std::int64_t c = fields[k].otsu_cost;
      AddTo(current, seg.kind, -c * h * (seg.x1 - seg.x0 + 1), -c * sum.Rect(T, B, seg.x0, seg.x1));
      seg.x0 = static_cast<std::int32_t>(starts[k]);
      seg.x1 = static_cast<std::int32_t>(ends[k] - 1);
      if (starts[k] < ends[k]) {
        AddTo(current, seg.kind, c * h * (seg.x1 - seg.x0 + 1), c * sum.Rect(T, B, seg.x0, seg.x1));
      }
    }
  }
  return Score(current);
}

}  // namespace

DynamicVerticalSegmentator::DynamicVerticalSegmentator(const qz::yajl::Node& config, const qz::arch::FilePath& path) {
  {
    const Section preprocessing(config, "preprocessing", path);
    preprocessing_ = std::make_unique<qz::text::ImagePreprocessing>(preprocessing.node(), path);
  }
  const Section section(config, "settings", path);
  const qz::yajl::Node& s = section.node();
  settings_.gap_left = s.MaybeChild("gap_left").AsInt();
  settings_.gap_right = s.MaybeChild("gap_right").AsInt();
  settings_.gap_top = s.MaybeChild("gap_top").AsInt();
  settings_.gap_bot = s.MaybeChild("gap_bot").AsInt();
  settings_.grid_step_x = s.MaybeChild("grid_step_x").AsInt();
  settings_.grid_step_y = s.MaybeChild("grid_step_y").AsInt();
  settings_.rejection_threshold = static_cast<float>(s.MaybeChild("rejection_threshold").AsDouble());
  if (s.HasChild("adapter_top_padding")) settings_.adapter_top_padding = s.Child("adapter_top_padding").AsInt();
  if (s.HasChild("adapter_bot_padding")) settings_.adapter_bot_padding = s.Child("adapter_bot_padding").AsInt();
  settings_.default_gap_dp_cost = ScaledCost(s.Child("default_gap_dp_cost").AsDouble(), "default_gap_dp_cost", "");
  settings_.default_gap_otsu_cost =
      ScaledCost(s.Child("default_gap_otsu_cost").AsDouble(), "default_gap_otsu_cost", "");
  if (s.HasChild("local_otsu_window_wing")) settings_.local_otsu_window_wing = s.Child("local_otsu_window_wing").AsInt();
  // A step below 1 would never advance the search.
  if (settings_.grid_step_x < 1) Refuse("\"grid_step_x\" must be at least 1");
  if (settings_.grid_step_y < 1) Refuse("\"grid_step_y\" must be at least 1");
  NotNegative(settings_.adapter_top_padding, "adapter_top_padding", "");
  NotNegative(settings_.adapter_bot_padding, "adapter_bot_padding", "");
  // Paddings of the zone add to its height in 32 bits.
  if (static_cast<std::int64_t>(settings_.adapter_top_padding) + settings_.adapter_bot_padding > (1 << 20)) {
    Refuse("\"adapter_top_padding\" is out of range");
  }

  if (config.HasChild("input_fields_sequence") && config.HasChild("output_fields_sequence")) {
    for (const char* key : {"input_fields_sequence", "output_fields_sequence"}) {
      const qz::yajl::Node names = config.Child(key);
      std::vector<std::string>& target =
          std::string(key) == "input_fields_sequence" ? input_fields_sequence_ : output_fields_sequence_;
      for (std::size_t i = 0; i < names.Length(); ++i) target.push_back(names.At(i).AsString());
    }
  }

  const qz::yajl::Node lines = config.MaybeChild("layout");
  const std::size_t count = lines.Length();
  for (std::size_t l = 0; l < count; ++l) {
    const qz::yajl::Node node = lines.At(l);
    DynamicLayoutLine line;
    line.kind = node.MaybeChild("line_type").AsString() == "gap" ? 0 : 1;
    line.height = node.MaybeChild("height").AsInt();
    if (node.HasChild("delta_height")) line.delta_height = node.Child("delta_height").AsInt();
    NotNegative(line.height, "height", At(l));
    NotNegative(line.delta_height, "delta_height", At(l));
    if (line.height < line.delta_height) Refuse("delta_height cannot be greater than height" + At(l));
    if (line.kind == 0) {
      line.otsu_cost = settings_.default_gap_otsu_cost;
    } else if (node.HasChild("fields")) {
      const qz::yajl::Node fields = node.Child("fields");
      for (std::size_t f = 0; f < fields.Length(); ++f) {
        const qz::yajl::Node item = fields.At(f);
        DynamicLayoutField field;
        field.kind = item.MaybeChild("field_type").AsString() == "gap" ? 0 : 1;
        field.width = item.MaybeChild("width").AsInt();
        if (item.HasChild("delta_width")) field.delta_width = item.Child("delta_width").AsInt();
        NotNegative(field.width, "width", At(l, f));
        NotNegative(field.delta_width, "delta_width", At(l, f));
        if (field.width < field.delta_width) Refuse("delta_width cannot be greater than width" + At(l, f));
        if (field.kind == 1) {
          field.dp_cost = ScaledCost(item.MaybeChild("cost").AsDouble(), "cost", At(l, f));
          field.otsu_cost = field.dp_cost;
          field.is_optional = item.HasChild("is_optional") ? item.Child("is_optional").AsBool() : true;
          field.gap_right = item.HasChild("gap_right") ? item.Child("gap_right").AsInt() : settings_.gap_right;
          field.gap_left = item.HasChild("gap_left") ? item.Child("gap_left").AsInt() : settings_.gap_left;
          field.gap_bot = item.HasChild("gap_bot") ? item.Child("gap_bot").AsInt() : settings_.gap_bot;
          field.gap_top = item.HasChild("gap_top") ? item.Child("gap_top").AsInt() : settings_.gap_top;
          if (item.HasChild("field_name")) field.field_name = item.Child("field_name").AsString();
        } else {
          const qz::yajl::Node cost = item.MaybeChild("cost");
          const std::int32_t scaled =
              cost.IsNumber() ? ScaledCost(cost.AsDouble(), "cost", At(l, f)) : settings_.default_gap_dp_cost;
          if (scaled != 0) Refuse("non-zero gap cost is not supported" + At(l, f));
          if (item.HasChild("is_optional")) Refuse("is_optional makes no sense for gap" + At(l, f));
          field.otsu_cost = settings_.default_gap_otsu_cost;
        }
        line.fields.push_back(std::move(field));
      }
    }
    layout_.push_back(std::move(line));
  }
}

std::set<std::string> DynamicVerticalSegmentator::GetSupportedFields() const {
  std::set<std::string> names;
  for (const DynamicLayoutLine& line : layout_) {
    if (line.kind != 1) continue;
    for (const DynamicLayoutField& field : line.fields) {
      if (field.kind == 1) names.insert(field.field_name);
    }
  }
  return names;
}

std::unique_ptr<VerticalSegmentator> DynamicVerticalSegmentator::Create(const qz::yajl::Node& settings,
                                                                        const qz::arch::FilePath& dir) const {
  return std::make_unique<DynamicVerticalSegmentator>(settings, dir);
}

int DynamicVerticalSegmentator::FindLines(const PixImg& zone_image, std::map<std::string, FieldData>& fields,
                                          float& confidence) const {
  const int W = zone_image.width, H = zone_image.height;
  if (piximg::AssureImageIsAllocated(zone_image) < 0 || zone_image.scalar_type != TYP_UINT8 ||
      zone_image.channels != 1) {
    CORE_CALL(-1);
  }
  const InkSums sum(zone_image);
  std::vector<DynamicLayoutLine> dps = layout_;
  std::vector<DynamicLayoutLine> dps_static = layout_;
  for (std::size_t i = 0; i < dps.size(); ++i) {
    for (DynamicLayoutLine* copy : {&dps[i], &dps_static[i]}) {
      copy->height = std::min(copy->height, H - 1);
      for (DynamicLayoutField& field : copy->fields) {
        field.width = std::min(field.width, W - 1);
        field.delta_width = std::min(field.delta_width, W - 1);
      }
    }
    dps[i].delta_height = std::min(dps[i].delta_height, H - 10);
    dps_static[i].delta_height = std::min(dps_static[i].delta_height, H - 1);
    if (dps_static[i].kind == 1) {
      dps_static[i].height -= (3 * dps_static[i].delta_height) / 4;
      dps_static[i].delta_height = 0;
      for (DynamicLayoutField& field : dps_static[i].fields) {
        if (field.kind != 1) continue;
        field.width -= (4 * field.delta_width) / 5;
        field.delta_width = 0;
      }
    }
  }
  CORE_CALL(CheckLayoutSettings(dps));
  std::vector<FoundLine> ans;
  DP(ans, W, H, dps_static, settings_, sum);
  const float final_score = RefineLines(ans, dps, W, H, settings_, sum);
  const float area = static_cast<float>(static_cast<std::int64_t>(H) * W);
  const float normalised = final_score / ((area * 255.0f * 0.5f) * (area * 255.0f * 0.5f)) / 400.0f;
  confidence = normalised * 0.100000024f + 0.9f;

  for (std::size_t i = 0; i < ans.size(); ++i) {
    const FoundLine& line = ans[i];
    if (line.kind != 1) continue;
    for (std::size_t k = 0; k < line.segments.size(); ++k) {
      const FoundSegment& seg = line.segments[k];
      if (seg.kind != 1) continue;
      const DynamicLayoutField& f = dps[i].fields[k];
      const std::int64_t T = line.top, B = line.bottom;
      const std::int64_t left = std::max<std::int64_t>(0, seg.x0 - static_cast<std::int64_t>(f.gap_left));
      const std::int64_t right = std::min<std::int64_t>(seg.x1 + static_cast<std::int64_t>(f.gap_right), W - 1);
      const std::int64_t bottom = std::min<std::int64_t>(B + f.gap_bot, H - 1);
      std::int64_t top = T - f.gap_top;
      top = std::max<std::int64_t>(top, settings_.adapter_top_padding != 0 ? settings_.adapter_top_padding : 0);
      float field_confidence = 1.0f;
      if (f.is_optional) {
        const std::int64_t h = B - T + 1, w = seg.x1 - seg.x0 + 1;
        if (w * h == 0) continue;
        const std::int64_t s_top = i > 0 ? T - std::min<std::int64_t>(h / 2, (T - ans[i - 1].top + 1) / 2) : T;
        const std::int64_t s_bottom = i + 1 < ans.size() ? B + std::min<std::int64_t>(h / 2, (ans[i + 1].bottom - B + 1) / 2) : B;
        const std::int64_t s_left = k > 0 ? seg.x0 - std::min<std::int64_t>(w / 2, (seg.x0 - line.segments[k - 1].x0 + 1) / 2) : seg.x0;
        const std::int64_t s_right =
            k + 1 < line.segments.size() ? seg.x1 + std::min<std::int64_t>(w / 2, (line.segments[k + 1].x1 - seg.x1 + 1) / 2) : seg.x1;
        const std::int64_t ring = (s_bottom - s_top + 1) * (s_right - s_left + 1) - w * h;
        float score = 0.0f;
        if (ring > 0) {
          const std::int64_t field_ink = sum.Rect(T, B, seg.x0, seg.x1);
          const std::int64_t surround_ink = sum.Rect(s_top, s_bottom, s_left, s_right);
          const float ring_mean = 255.0f - static_cast<float>(surround_ink - field_ink) / static_cast<float>(ring);
          const float field_mean = 255.0f - static_cast<float>(field_ink) / static_cast<float>(w * h);
          score = (ring_mean - field_mean) / (ring_mean + 0.00001f);
          if (score < settings_.rejection_threshold) continue;
        }
        field_confidence = score;
      }
      FieldData data;
      data.confidence = field_confidence;
      data.rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(right - left + 1), static_cast<std::int32_t>(bottom - top + 1)};
      fields[f.field_name] = data;
    }
  }
  return 0;
}

std::map<std::string, FieldData> DynamicVerticalSegmentator::Process(const PixImg& zone_image, float& confidence,
                                                                     const std::string& zone_name) const {
  std::map<std::string, FieldData> result;
  // Nothing to place on a zone without two rows and columns.
  if (zone_image.width < 2 || zone_image.height < 2) {
    confidence = 0.0f;
    return result;
  }
  piximg::ImageGuard processing, output, adapting, closed;
  if (piximg::CloneDimensionedPrototype(*processing, zone_image, 1) < 0) {
    throw std::runtime_error("DynamicVerticalSegmentator::Process: failed to allocate internal processing image");
  }
  if (piximg::ClonePrototype(*output, *processing) < 0) {
    throw std::runtime_error("DynamicVerticalSegmentator::Process: failed to internally process zone image");
  }
  qz::text::ImagePreprocessingData data;
  preprocessing_->Process(*output, zone_image, data, zone_name);
  if (piximg::Copy<std::uint8_t>(*processing, *output) < 0) {
    throw std::runtime_error("DynamicVerticalSegmentator::Process: failed to internally process zone image");
  }
  const int top_padding = settings_.adapter_top_padding, bottom_padding = settings_.adapter_bot_padding;
  const int zone_height = processing->height, zone_width = processing->width;
  if (piximg::CloneResizedPrototype(*adapting, *processing, zone_width, top_padding + zone_height + bottom_padding) <
      0) {
    throw std::runtime_error("DynamicVerticalSegmentator::Process: failed to allocate internal adapting image");
  }
  {
    int code = piximg::CopyFragment<std::uint8_t>(*adapting, *processing, 0, top_padding, 0, 0, zone_width,
                                                   zone_height);
    if (code >= 0) code = piximg::ClonePrototype(*closed, *processing);
    if (code >= 0) code = CloseImage(&*closed, &*processing, 20, 15, BO_SYMMETRIC);
    for (int y = 0; code >= 0 && y < top_padding; ++y) {
      code = piximg::CopyFragment<std::uint8_t>(*adapting, *closed, 0, y, 0, 0, zone_width, 1);
    }
    for (int y = 0; code >= 0 && y < bottom_padding; ++y) {
      code = piximg::CopyFragment<std::uint8_t>(*adapting, *closed, 0, top_padding + zone_height + y, 0,
                                                zone_height - 1, zone_width, 1);
    }
    if (code < 0) throw std::runtime_error("DynamicVerticalSegmentator::Process: failed to adapt image");
  }
  FindLines(*adapting, result, confidence);
  std::vector<std::string> removed;
  for (auto& [name, field] : result) {
    std::int64_t y = static_cast<std::int64_t>(field.rect.y) - top_padding;
    std::int64_t h = field.rect.height;
    std::int64_t bottom = y + h;
    bool keep = true;
    if (bottom > zone_height) {
      if (bottom - bottom_padding - 1 <= zone_height) {
        h = zone_height - y;
        bottom = zone_height;
      } else {
        keep = false;
      }
    }
    if (keep && y >= 0 && bottom <= zone_height && h >= 3) {
      field.rect.y = static_cast<std::int32_t>(y);
      field.rect.height = static_cast<std::int32_t>(h);
    } else {
      removed.push_back(name);
    }
  }
  for (const std::string& name : removed) result.erase(name);
  if (!input_fields_sequence_.empty() && !output_fields_sequence_.empty()) {
    std::vector<FieldData> found;
    for (const std::string& name : input_fields_sequence_) {
      const auto entry = result.find(name);
      if (entry == result.end()) continue;
      found.push_back(entry->second);
      result.erase(entry);
    }
    for (std::size_t j = 0; j < found.size() && j < output_fields_sequence_.size(); ++j) {
      result[output_fields_sequence_[j]] = found[j];
    }
  }
  for (auto& [name, field] : result) {
    field.angle = data.angle;
    field.confidence = 1.0f;
    field.is_empty = false;
    field.source_rect = field.rect;
  }
  return result;
}

}  // namespace vsg
