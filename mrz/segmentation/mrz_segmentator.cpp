#include "mrz/mrz_segmentator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace tolvex_internal {
namespace {

constexpr int kNone = -1;

using Profile = std::vector<std::int64_t>;

std::uint8_t At(const PixImg& image, int x, int y) { return piximg::GetLine<std::uint8_t>(image, y)[x]; }

// The image reduced to half its size each way (area means).
int Halve(piximg::ImageGuard& dst, const PixImg& src) {
  int code = piximg::CloneResizedPrototype(dst.get(), src, src.width / 2, src.height / 2);
  if (code < 0) return code;
  return piximg::Scale<std::uint8_t, QO_PIXEL>(dst.get(), src);
}

// The rows of the top of each line's character band, per working-image
// column. False refuses the type.
bool FindLines(const PixImg& opened, const MrzSegmentationSettings& s, const MrzDocTypeSegmentation& p,
               std::vector<std::vector<int>>& rows, bool& found) {
  const int W = opened.width, H = opened.height;
  const int U = static_cast<int>(std::ceil(static_cast<double>(p.realHtCell) / s.img_zoom));
  // A band taller than the cell would start above the candidate rows, and a
  // single strip has no mean path row.
  if (W < s.step || H < U || U < p.htChar) return false;
  const int S = (W + s.step - 1) / s.step;
  const int R = H - U;
  if (S < 2 || R < 2) return false;
  const int off = (U - p.htChar) / 2;
  const int bands = H - p.htChar;

  std::vector<std::int64_t> dark(static_cast<std::size_t>(H) * S, 0);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* line = piximg::GetLine<std::uint8_t>(opened, y);
    for (int x = 0; x < W; ++x) dark[static_cast<std::size_t>(y) * S + x / s.step] += 255 - line[x];
  }
  std::vector<std::int64_t> band(static_cast<std::size_t>(bands) * S, 0);
  for (int st = 0; st < S; ++st) {
    std::int64_t sum = 0;
    for (int y = 0; y < p.htChar; ++y) sum += dark[static_cast<std::size_t>(y) * S + st];
    for (int r = 0; r < bands; ++r) {
      band[static_cast<std::size_t>(r) * S + st] = sum;
      sum += dark[static_cast<std::size_t>(r + p.htChar) * S + st] - dark[static_cast<std::size_t>(r) * S + st];
    }
  }
  const auto C = [&](int r, int st) { return band[static_cast<std::size_t>(r + off) * S + st]; };

  std::vector<std::int64_t> E(static_cast<std::size_t>(R) * S);
  std::vector<int> back(static_cast<std::size_t>(R) * S, 0);
  for (int r = 0; r < R; ++r) E[static_cast<std::size_t>(r) * S] = C(r, 0);
  for (int st = 1; st < S; ++st)
    for (int r = 0; r < R; ++r) {
      int arg = kNone;
      std::int64_t best = 0;
      for (int q = std::max(0, r - 1); q <= std::min(R - 1, r + 1); ++q) {
        const std::int64_t v = E[static_cast<std::size_t>(q) * S + st - 1];
        if (arg == kNone || v > best) best = v, arg = q;
      }
      E[static_cast<std::size_t>(r) * S + st] = C(r, st) + best;
      back[static_cast<std::size_t>(r) * S + st] = arg;
    }
  std::vector<double> F(R);
  std::vector<int> M(R);
  for (int r = 0; r < R; ++r) {
    F[r] = static_cast<double>(E[static_cast<std::size_t>(r) * S + S - 1]);
    std::int64_t sum = 0;
    int row = r;
    for (int st = S - 1; st >= 1; --st) {
      row = back[static_cast<std::size_t>(row) * S + st];
      sum += row;
    }
    M[r] = static_cast<int>((sum + S - 2) / (S - 1));
  }

  const double g = p.gapLine;
  const int h = p.htChar;
  const auto weight = [&](int d) { return 1.0 - std::fabs(g - std::min<double>(d, 2.0 * g)) / g; };
  std::vector<int> ends(p.nLines, 0);
  if (p.nLines == 2) {
    double best = (1.0 - (g - 1.0) / g) * (F[0] + F[1]);
    int bi = 0, bk = 0;
    for (int i = 0; i < R; ++i)
      for (int k = i + 1; k < R; ++k)
        if (M[k] - M[i] >= h) {
          const double v = weight(k - i) * (F[i] + F[k]);
          if (v > best) best = v, bi = i, bk = k;
        }
    if (bk - bi < h) found = false;
    ends = {bi, bk};
  } else if (p.nLines == 3) {
    double best = (1.0 - (g - 1.0) / g) * (F[0] + F[1]);
    int bi = 0, bk = 0, bl = 0;
    for (int i = 0; i < R; ++i)
      for (int k = i + 1; k < R; ++k) {
        if (M[k] - M[i] < h) continue;
        const double wk = weight(k - i);
        for (int l = k + 1; l < R; ++l)
          if (M[l] - M[k] >= h) {
            const double v = std::min(wk, weight(l - k)) * (F[i] + F[k] + F[l]);
            if (v > best) best = v, bi = i, bk = k, bl = l;
          }
      }
    if (bk - bi < h || bl - bk < h) found = false;
    ends = {bi, bk, bl};
  }

  rows.assign(p.nLines, std::vector<int>(W, 0));
  for (int l = 0; l < p.nLines; ++l) {
    int row = ends[l], on_edge = 0;
    for (int st = S - 1; st >= 0; --st) {
      for (int x = st * s.step; x < std::min(W, (st + 1) * s.step); ++x) rows[l][x] = row + off;
      if (row == 0 || row >= R - 1) ++on_edge;
      if (st > 0) row = back[static_cast<std::size_t>(row) * S + st];
    }
    if (on_edge >= s.count_false) found = false;
  }
  return true;
}

// Per column, the darkest sample of the line's band widened by the vertical
// margin: light in the gaps between characters, dark where one crosses.
Profile ColumnProfile(const PixImg& q, const std::vector<int>& rows, int ht, int margin) {
  Profile profile(q.width, 255);
  for (int x = 0; x < q.width; ++x) {
    const int y0 = std::max(0, rows[x] - margin), y1 = std::min(q.height - 1, rows[x] + ht + margin);
    int v = 255;
    for (int y = y0; y <= y1; ++y) v = std::min<int>(v, At(q, x, y));
    profile[x] = v;
  }
  return profile;
}

// The character boundaries of a line, right to left.
std::vector<int> BoundaryChain(const Profile& P, const MrzDocTypeSegmentation& p, int needed, int thresh_gap,
                               bool& found) {
  const int W = static_cast<int>(P.size());
  const int q = p.wdChar + p.wdGap;
  const int b = static_cast<int>(q * 0.5 + 0.5);
  const int d = p.gapDelta;
  const auto clip = [](std::int64_t v) { return std::max<std::int64_t>(v, 0); };
  Profile gap(W, 0), left(W, 0), right(W, 0);
  for (int x = 0; x < W; ++x) {
    if (x >= b && x < W - b) {
      gap[x] = clip(P[x] - std::max(P[x - b], P[x + b]));
      left[x] = clip(std::min({P[x], P[x - b], P[x - b + 1]}) - std::max(P[x + b - 1], P[x + b]));
      right[x] = clip(std::min({P[x], P[x + b - 1], P[x + b]}) - std::max(P[x - b], P[x - b + 1]));
    } else if (x < b) {
      left[x] = clip(P[x] - std::max(P[x + b - 1], P[x + b]));
    } else {
      right[x] = clip(P[x] - std::max(P[x - b], P[x - b + 1]));
    }
  }
  Profile T(W, 0);
  std::vector<int> pred(W, kNone);
  int end = kNone;
  std::int64_t end_value = 0;
  for (int x = 0; x < W; ++x) {
    // A predecessor lies strictly left of x, so every chain walk ends.
    const int lo = std::max(0, x - q - d - 1), hi = std::min({W - 1, x - q + d + 1, x - 1});
    std::int64_t best = 0;
    int arg = kNone;
    for (int c = lo; c <= hi; ++c)
      if (arg == kNone || T[c] > best) best = T[c], arg = c;
    T[x] = best + gap[x];
    pred[x] = arg;
    if (T[x] < left[x]) T[x] = left[x], pred[x] = kNone;
    const std::int64_t candidate = best + right[x] > T[x] ? best + right[x] : T[x];
    if (candidate > end_value) end_value = candidate, end = x;
  }
  std::vector<int> boundaries;
  if (end == kNone) {
    found = false;
    return boundaries;
  }
  for (int c = end; c != kNone; c = pred[c]) boundaries.push_back(c);
  const int n = static_cast<int>(boundaries.size());
  if (n < needed || static_cast<std::int64_t>(0.5 + static_cast<double>(T[end]) / n) < thresh_gap) found = false;
  return boundaries;
}

MinRect ClipToImage(const MinRect& r, int width, int height) {
  const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
  const int x1 = std::clamp(r.x + std::max(r.width, 0), x0, width);
  const int y1 = std::clamp(r.y + std::max(r.height, 0), y0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

double Deviation(const PixImg& image, const MinRect& r) {
  double sum = 0.0, squares = 0.0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* line = piximg::GetLine<std::uint8_t>(image, y);
    for (int x = r.x; x < r.x + r.width; ++x) {
      sum += line[x];
      squares += static_cast<double>(line[x]) * line[x];
    }
  }
  const double n = std::max<double>(1.0, static_cast<double>(r.width) * r.height);
  return std::sqrt(std::max(0.0, squares / n - sum * sum / (n * n)));
}

// Keeps the run of contrasted cells around the middle of the line.
void ContrastTrim(const PixImg& image, const std::vector<MinRect>& cells, std::vector<MinRect>& kept, int expected,
                  bool skip_right_margin_test, bool& found) {
  const int n = static_cast<int>(cells.size());
  if (n == 0) {
    found = false;
    return;
  }
  std::vector<double> deviation(n);
  for (int i = 0; i < n; ++i) deviation[i] = Deviation(image, cells[i]);
  std::vector<double> sorted = deviation;
  std::sort(sorted.begin(), sorted.end());
  const double t = sorted[static_cast<std::size_t>(n * 0.2)] / 2.5;
  const int c = n / 2;
  int first = 0, last = n - 1;
  for (int i = c; i >= 0; --i)
    if (deviation[i] < t) {
      first = i + 1;
      break;
    }
  for (int i = c; i < n; ++i)
    if (deviation[i] < t) {
      last = i - 1;
      break;
    }
  for (int i = first; i <= last; ++i) kept.push_back(cells[i]);
  if (static_cast<int>(kept.size()) < expected - 1) found = false;
  if (found && !kept.empty()) {
    const double w = std::max(image.width, 1);
    const double left = kept.front().x / w;
    const double right = (image.width - kept.back().x - kept.back().width) / w;
    if (left > 0.2 && right < 0.04) found = false;
    if (!skip_right_margin_test && left < 0.04 && right > 0.2) found = false;
  }
}

// Moves every cell of every line to the band of the opened input that is
// darkest along a smooth path over the cells.
int RefineVertically(const PixImg& input, const MrzSegmentationSettings& s, const MrzDocTypeSegmentation& p,
                     std::vector<std::vector<MinRect>>& lines) {
  const int H0 = input.height;
  piximg::ImageGuard opened;
  int code = piximg::ClonePrototype(opened.get(), input, AO_PREALLOCATED);
  if (code < 0) return code;
  code = piximg::MorphOpen<std::uint8_t, BO_REPEAT>(opened.get(), input, (p.wdChar + p.wdGap) * s.img_zoom, 3);
  if (code < 0) return code;
  const int Z = p.htChar * s.img_zoom;
  const int K = 2 * (Z / 2) + 1;
  const double ctr = (Z - 1) * 0.5;
  std::vector<double> weight(Z);
  for (int m = 0; m < Z; ++m) weight[m] = 1.0 + (ctr - std::fabs(m - ctr)) / ctr;
  for (std::vector<MinRect>& cells : lines) {
    const int n = static_cast<int>(cells.size());
    if (n == 0) continue;
    std::vector<std::int64_t> G(static_cast<std::size_t>(K) * n, 0);
    for (int c = 0; c < n; ++c) {
      const MinRect& cell = cells[c];
      if (cell.width <= 0 || H0 <= 0) continue;
      PixImg strip{};
      code = piximg::GetRegion(strip, opened.get(), cell.x, 0, cell.width, H0);
      if (code < 0) return code;
      piximg::ImageGuard column;
      code = piximg::CloneResizedPrototype(column.get(), strip, 1, H0);
      if (code < 0) return code;
      code = piximg::Scale<std::uint8_t, QO_PIXEL>(column.get(), strip);
      if (code < 0) return code;
      for (int k = 0; k < K; ++k) {
        const int r = cell.y - Z / 2 + k;
        if (r < 0 || r + Z > H0) continue;
        std::int64_t sum = 0;
        for (int m = 0; m < Z; ++m) sum += static_cast<std::int64_t>(weight[m] * (255 - At(column.get(), 0, r + m)) + 0.5);
        G[static_cast<std::size_t>(k) * n + c] = sum;
      }
    }
    std::vector<std::int64_t> E(G);
    std::vector<int> back(static_cast<std::size_t>(K) * n, 0);
    for (int c = 1; c < n; ++c)
      for (int k = 0; k < K; ++k) {
        int arg = kNone;
        std::int64_t best = 0;
        for (int q = std::max(0, k - 2); q <= std::min(K - 1, k + 2); ++q) {
          const std::int64_t v = E[static_cast<std::size_t>(q) * n + c - 1];
          if (arg == kNone || v > best) best = v, arg = q;
        }
        E[static_cast<std::size_t>(k) * n + c] += best;
        back[static_cast<std::size_t>(k) * n + c] = arg;
      }
    int k_best = 0;
    std::int64_t best = 0;
    for (int k = 0; k < K; ++k)
      if (E[static_cast<std::size_t>(k) * n + n - 1] > best) best = E[static_cast<std::size_t>(k) * n + n - 1], k_best = k;
    std::vector<int> offset(n);
    offset[n - 1] = k_best;
    for (int c = n - 1; c >= 1; --c) offset[c - 1] = back[static_cast<std::size_t>(offset[c]) * n + c];
    for (int c = 0; c < n; ++c) {
      MinRect& cell = cells[c];
      cell.y = std::max(0, cell.y + offset[c] - p.realHtCell / 2);
      cell.height = std::max(0, std::min(p.realHtCell, H0 - cell.y));
    }
  }
  return 0;
}

[[noreturn]] void Refuse(const std::string& what) {
  throw std::runtime_error("MrzSegmentator: invalid segmentation settings: " + what);
}

}  // namespace

MrzSegmentator::MrzSegmentator(const MrzInternalEngineData& data) : settings_(data.segmentation_settings) {
  const MrzSegmentationSettings& s = settings_;
  if (s.step <= 0) Refuse("\"step\" must be positive");
  if (s.img_zoom <= 0) Refuse("\"img_zoom\" must be positive");
  if (static_cast<std::int64_t>(s.wd_char) + s.wd_gap <= 0) Refuse("\"wd_char\" + \"wd_gap\" must be positive");
  if (!std::isfinite(s.q_err) || std::fabs(s.q_err) > 1000.0) Refuse("\"q_err\" out of range");
  for (const MrzDocTypeSegmentation& p : s.doc_types) {
    const std::string name = "doc type " + MrzDocSubtypeKey(p.type) + ": ";
    if (p.nLines < 1 || p.nLines > 3) Refuse(name + "\"nLines\" must be 1, 2 or 3");
    if (p.nGaps < 2) Refuse(name + "\"nGaps\" must be at least 2");
    if (p.htChar <= 0 || p.htChar > 1 << 16) Refuse(name + "\"htChar\" out of range");
    if (p.wdChar < 0 || p.wdGap < 0 || p.wdChar + p.wdGap <= 0 || p.wdChar + p.wdGap > 1 << 16)
      Refuse(name + "\"wdChar\" + \"wdGap\" out of range");
    if (p.realHtCell <= 0 || p.realHtCell > 1 << 20) Refuse(name + "\"realHtCell\" out of range");
    if (p.gapLine <= 0) Refuse(name + "\"gapLine\" must be positive");
    if (p.gapDelta < 0 || p.gapDelta > 1 << 16) Refuse(name + "\"gapDelta\" out of range");
    if (s.img_zoom > (1 << 16) / std::max(p.htChar, p.wdChar + p.wdGap)) Refuse(name + "sizes times \"img_zoom\" too large");
    types_.push_back(p.type);
  }
}

int MrzSegmentator::Segmentation(const PixImg& image, MrzSegmentationResult& result,
                                 const std::set<std::string>& allowed_doctypes) const {
  int code = piximg::AssureImageIsAllocated(image);
  if (code < 0) return code;
  if (image.channels != 1 || image.scalar_type != TYP_UINT8) return -1;
  if (settings_.doc_types.empty() || types_.empty()) return -7;
  if (settings_.doc_types.size() != types_.size()) return -4;
  result.found = false;

  piximg::ImageGuard half, work, opened;
  if ((code = Halve(half, image)) < 0) return code;
  if ((code = Halve(work, half.get())) < 0) return code;
  piximg::FreeImage(half.get());
  const PixImg& Q = work.get();
  if ((code = piximg::ClonePrototype(opened.get(), Q, AO_PREALLOCATED)) < 0) return code;
  const int wing = static_cast<int>((settings_.wd_char + settings_.wd_gap) * 0.5 + 0.5);
  if ((code = piximg::MorphOpen<std::uint8_t, BO_REPEAT>(opened.get(), Q, wing, 0)) < 0) return code;
  const int W = Q.width;

  for (std::size_t i = 0; i < settings_.doc_types.size(); ++i) {
    const std::string key = MrzDocSubtypeKey(types_[i]);
    if (key.empty() || allowed_doctypes.count(key) == 0) continue;
    const MrzDocTypeSegmentation& p = settings_.doc_types[i];
    const bool che = types_[i] == CHE_DL;
    const int z = settings_.img_zoom;
    const int pitch = p.wdChar + p.wdGap;
    const int half_pitch = static_cast<int>(pitch * 0.5 + 0.5);

    result.found = true;
    std::vector<std::vector<int>> rows;
    // Sizes the working image cannot hold refuse the type, as does a line
    // search that gives up.
    if (p.htChar * z < 2 || W < 2 * half_pitch + 1 || !FindLines(opened.get(), settings_, p, rows, result.found)) {
      result.found = false;
      continue;
    }
    if (!result.found) continue;

    const int margin = static_cast<int>(p.htChar * settings_.q_err + 0.5);
    std::vector<std::vector<int>> boundaries(p.nLines);
    bool too_many = false;
    for (int l = 0; l < p.nLines; ++l) {
      const Profile profile = ColumnProfile(Q, rows[l], p.htChar, margin);
      const int needed = (che && l == 0) ? 10 : p.nGaps;
      boundaries[l] = BoundaryChain(profile, p, needed, settings_.thresh_gap, result.found);
      if (static_cast<std::int64_t>(boundaries[l].size()) > static_cast<std::int64_t>(p.nGaps) + p.garbageTolerance)
        too_many = true;
    }
    if (!result.found || too_many) {
      result.found = false;
      continue;
    }

    result.doc_type_index = static_cast<std::int32_t>(i);
    result.line_count = p.nLines;
    result.char_count = p.nGaps - 1;
    const int e = p.realHtCell - p.htChar * z;
    const int e_top = static_cast<int>(e * 0.5), e_bottom = e - e_top;
    result.char_rects.assign(p.nLines, {});
    for (int l = 0; l < p.nLines; ++l) {
      const std::vector<int>& b = boundaries[l];
      std::vector<MinRect> cells;
      for (std::size_t j = b.size() - 1; j >= 1; --j) {
        const int yb = rows[l][b[j]];
        MinRect cell;
        cell.x = z * b[j] + z / 2;
        cell.y = std::max(0, z * yb - e_top);
        cell.width = z * (b[j - 1] - b[j]);
        cell.height = std::min(z * (p.htChar + yb) + e_bottom, image.height) - cell.y;
        cells.push_back(ClipToImage(cell, image.width, image.height));
      }
      if (che && l == 0 && cells.size() > 9) cells.resize(9);
      const int expected = (che && l == 0) ? 10 : p.nGaps;
      ContrastTrim(image, cells, result.char_rects[l], expected, che && l == 0, result.found);
    }
    for (int l = 0; l < p.nLines && result.found; ++l) {
      const int expected = (che && l == 0) ? 9 : result.char_count;
      if (static_cast<int>(result.char_rects[l].size()) < expected) result.found = false;
    }
    if (result.found) return RefineVertically(image, settings_, p, result.char_rects);
  }
  return 0;
}

}  // namespace tolvex_internal
