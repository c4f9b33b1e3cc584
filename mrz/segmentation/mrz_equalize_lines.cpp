#include <cmath>
#include <limits>

#include "mrz/mrz_segmentator.h"

namespace tolvex_internal {
namespace {

using Line = std::vector<MinRect>;

double Distance(const MinRect& a, const MinRect& b) {
  const double dx = (static_cast<double>(a.x) + a.width / 2) - (static_cast<double>(b.x) + b.width / 2);
  const double dy = (static_cast<double>(a.y) + a.height / 2) - (static_cast<double>(b.y) + b.height / 2);
  return std::sqrt(dx * dx + dy * dy);
}

struct Split {
  MinRect a, b, c;
};

// Two neighbouring cells that hold three characters, cut into three.
Split SplitPair(const MinRect& p, const MinRect& q) {
  const int total = p.width + q.width;
  const int wb = total / 3, wa = (total - wb) / 2, wc = total - wb - wa;
  return {{p.x, p.y, wa, p.height},
          {p.x + wa, (p.y + q.y) / 2, wb, (p.height + q.height) / 2},
          {p.x + wa + wb, q.y, wc, q.height}};
}

MinRect MergePair(const MinRect& p, const MinRect& q) {
  return {p.x + 2, (q.y + p.y) / 2, q.width + p.width - 4, p.height};
}

// Tries to split a too-wide pair near either end of both lines (44-character
// lines of equal length); the cheapest candidate, if cheaper than the current
// pairing, replaces its line, which then holds one cell more.
void RepairMergedPair(Line& line0, Line& line1) {
  const int n = static_cast<int>(line0.size());
  std::vector<double> lp(n), rp(n);
  for (int k = 0; k < n; ++k) {
    lp[k] = (k ? lp[k - 1] : 0.0) + Distance(line0[k], line1[k]);
    rp[k] = (k ? rp[k - 1] : 0.0) + Distance(line0[n - 1 - k], line1[n - 1 - k]);
  }
  double best_cost = lp[n - 1];
  Line best;
  Line* best_target = nullptr;
  const int l5 = std::min(n, 5);
  for (int pass = 0; pass < 2; ++pass) {
    Line& M = pass == 0 ? line0 : line1;
    const Line& R = pass == 0 ? line1 : line0;
    for (int i = 1; i <= l5 - 2; ++i) {
      // A candidate whose cost would need a sum before the line's start is
      // out of reach for lines this short.
      if (n - i - 3 < 0) continue;
      if (!(M[i].width > 29 && M[i + 1].width > 29 && M[i].width > M[i - 1].width &&
            (i + 2 >= n || M[i + 2].width < M[i + 1].width)))
        continue;
      const Split s = SplitPair(M[i], M[i + 1]);
      double cost = rp[n - i - 3] + Distance(R[i + 1], s.c) + Distance(R[i], s.b) + Distance(R[i - 1], s.a);
      if (i >= 2) cost += Distance(R[i - 2], M[i - 1]);
      if (i >= 3) cost += Distance(R[i - 3], M[i - 2]);
      if (cost < best_cost) {
        best_cost = cost;
        best.assign(M.begin(), M.begin() + i);
        best.insert(best.end(), {s.a, s.b, s.c});
        best.insert(best.end(), M.begin() + i + 2, M.end());
        best_target = &M;
      }
    }
    for (int j = 1; j <= l5 - 2; ++j) {
      if (n - j - 3 < 0) continue;
      const MinRect& p = M[n - 2 - j];
      const MinRect& q = M[n - 1 - j];
      if (!(p.width > 29 && q.width > 29 && q.width > M[n - j].width && (j + 2 >= n || M[n - 3 - j].width < p.width)))
        continue;
      const Split s = SplitPair(p, q);
      double cost = lp[n - j - 3] + Distance(R[n - j - 2], s.a) + Distance(R[n - j - 1], s.b) + Distance(R[n - j], s.c);
      for (int k = 1; k <= j - 1; ++k) cost += Distance(M[n - j + k - 1], R[n - j + k]);
      if (cost < best_cost) {
        best_cost = cost;
        best.assign(M.begin(), M.begin() + (n - j - 2));
        best.insert(best.end(), {s.a, s.b, s.c});
        best.insert(best.end(), M.begin() + (n - j), M.end());
        best_target = &M;
      }
    }
  }
  if (best_target) *best_target = best;
}

// Brings the longer line to the shorter one's length: the window of cells
// closest to the shorter line, or (36-character lines one cell apart) the
// merge of two narrow halves of one character.
void CutToShorter(Line& S, Line& G, int char_count) {
  const int ns = static_cast<int>(S.size()), ng = static_cast<int>(G.size());
  double best_offset_cost = std::numeric_limits<double>::infinity();
  int best_offset = 0;
  for (int v = 0; v <= ng - ns; ++v) {
    double cost = 0.0;
    for (int k = 0; k < ns; ++k) cost += Distance(S[k], G[v + k]);
    if (cost < best_offset_cost) best_offset_cost = cost, best_offset = v;
  }
  double best_merge_cost = 1e100;
  int best_merge = 0;
  const bool can_merge = char_count == 36 && ng == ns + 1;
  if (can_merge) {
    std::vector<double> ls(ns), rs(ns);
    for (int k = 0; k < ns; ++k) {
      ls[k] = (k ? ls[k - 1] : 0.0) + Distance(S[k], G[k]);
      rs[k] = (k ? rs[k - 1] : 0.0) + Distance(S[ns - 1 - k], G[ng - 1 - k]);
    }
    bool first = true;
    for (int k = 0; k <= ng - 2; ++k) {
      double cost = 1e100;
      if (G[k].width <= 25 && G[k + 1].width <= 25)
        cost = (k >= 1 ? ls[k - 1] : 0.0) + (k + 2 < ng ? rs[ng - k - 3] : 0.0) + Distance(S[k], MergePair(G[k], G[k + 1]));
      if (first || cost < best_merge_cost) best_merge_cost = cost, best_merge = k;
      first = false;
    }
  }
  if (!can_merge || best_offset_cost < best_merge_cost) {
    G = Line(G.begin() + best_offset, G.begin() + best_offset + ns);
  } else {
    Line merged(G.begin(), G.begin() + best_merge);
    merged.push_back(MergePair(G[best_merge], G[best_merge + 1]));
    merged.insert(merged.end(), G.begin() + best_merge + 2, G.end());
    G = merged;
  }
}

}  // namespace

int MrzSegmentator::EqualizeSegmentedLines(MrzSegmentationResult& result) const {
  if (!result.found || result.line_count == 3) return 0;
  if (result.line_count != 2 || result.char_rects.size() != 2) return -1;
  Line& line0 = result.char_rects[0];
  Line& line1 = result.char_rects[1];
  if (result.char_count == 44 && line0.size() == line1.size() && !line0.empty()) RepairMergedPair(line0, line1);
  if (line0.size() == line1.size()) return 0;
  if (line0.size() < line1.size())
    CutToShorter(line0, line1, result.char_count);
  else
    CutToShorter(line1, line0, result.char_count);
  return 0;
}

}  // namespace tolvex_internal
