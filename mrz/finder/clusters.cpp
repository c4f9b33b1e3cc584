#include <algorithm>
#include <cmath>

#include "common/det_math.h"
#include "mrz/internal/mrz_line_graph.h"

namespace qz::tplfinder::mrz_graph {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

using Axis = std::array<double, 4>;

bool LineIntersection(const Axis& a, const Axis& b, double& px, double& py) {
  const double ax = a[2] - a[0], ay = a[3] - a[1], bx = b[2] - b[0], by = b[3] - b[1];
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la < 1e-8 || lb < 1e-8) return false;
  const double sine = std::fabs(ax * by - ay * bx) / (la * lb);
  if (sine < 1e-8) return false;
  // Distance of B's first end from A's line, then along B towards A's line.
  const double dist = std::fabs(ax * (b[1] - a[1]) - ay * (b[0] - a[0])) / la;
  const double g = dist / sine;
  const double ux = bx / lb, uy = by / lb;
  const auto line_distance = [&](double x, double y) { return std::fabs(ax * (y - a[1]) - ay * (x - a[0])) / la; };
  const double fx = b[0] + g * ux, fy = b[1] + g * uy, rx = b[0] - g * ux, ry = b[1] - g * uy;
  if (line_distance(fx, fy) < line_distance(rx, ry))
    px = fx, py = fy;
  else
    px = rx, py = ry;
  return true;
}

Segment RotateIntSegment(const Segment& s, double t) {
  const int mx = (s.x0 + s.x1) / 2, my = (s.y0 + s.y1) / 2;
  const double c = det_cos(t), sn = det_sin(t);
  const auto turn = [&](int x, int y, std::int32_t& ox, std::int32_t& oy) {
    ox = mx + static_cast<std::int32_t>(std::trunc(c * (x - mx) - sn * (y - my)));
    oy = my + static_cast<std::int32_t>(std::trunc(sn * (x - mx) + c * (y - my)));
  };
  Segment r;
  turn(s.x0, s.y0, r.x0, r.y0);
  turn(s.x1, s.y1, r.x1, r.y1);
  return r;
}

qz::pnt2<int> ProjectIntPointOntoLine(const qz::pnt2<int>& p, const Segment& s) {
  const Segment n = RotateIntSegment(s, kHalfPi);
  const float nx = static_cast<float>(n.x1 - n.x0), ny = static_cast<float>(n.y1 - n.y0);
  const float len = std::sqrt(nx * nx + ny * ny);
  if (len < 1e-8f) return {s.x0, s.y0};
  const float h = static_cast<float>(PointToLineDistance(p, s));
  const qz::pnt2<int> a{static_cast<int>(p.x + nx / len * h), static_cast<int>(p.y + ny / len * h)};
  const qz::pnt2<int> b{static_cast<int>(p.x - nx / len * h), static_cast<int>(p.y - ny / len * h)};
  return PointToLineDistance(a, s) < PointToLineDistance(b, s) ? a : b;
}

void SelectFromLongRun(const std::vector<TextLineCandidate>& lines, int first, int last,
                       std::vector<TextLineCandidate>& out) {
  const int n = last - first + 1;
  if (n <= 2) return;
  int best_i = -1, best_k1 = -1, best_k2 = -1;
  double best_nearest = 1000000.0, best_mean = 1000000.0;
  for (int i = first; i <= last; ++i) {
    std::vector<std::pair<double, int>> d;
    for (int k = first; k <= last; ++k) {
      const double v = k == i ? 1000000.0
                              : std::hypot(double(lines[i].x0) - lines[k].x0, double(lines[i].y0) - lines[k].y0) +
                                    std::hypot(double(lines[i].x1) - lines[k].x1, double(lines[i].y1) - lines[k].y1);
      d.push_back({v, k});
    }
    std::sort(d.begin(), d.end());
    const double a = d[0].first, b = d[1].first;
    if (b * 0.5 <= a) {
      if (a < best_nearest + 0.1 && (a + b) / 2 < best_mean)
        best_i = i, best_k1 = d[0].second, best_k2 = d[1].second, best_nearest = a, best_mean = (a + b) / 2;
    } else if (a < best_nearest + 0.1) {
      best_i = i, best_k1 = d[0].second, best_k2 = -1, best_nearest = a, best_mean = (a + b) / 2;
    }
  }
  if (best_i < 0) return;
  out.push_back(lines[best_i]);
  out.push_back(lines[best_k1]);
  if (best_k2 >= 0) out.push_back(lines[best_k2]);
}

void AddShortLines(std::vector<Cluster>& clusters, const std::vector<TextLineCandidate>& shorts,
                   const DistanceGraph& graph, const MrzTplFinderSettings& settings) {
  for (Cluster& cluster : clusters) {
    if (cluster.size() != 2 || (cluster[0].point_count != 30 && cluster[1].point_count != 30)) continue;
    const TextLineCandidate& second = cluster[1];
    const Segment r = (cluster[1].point_count == 30 ? cluster[1] : cluster[0]).segment();
    const double k = static_cast<double>(graph.short_line_edge_count) / 29.0;
    const qz::pnt2<int> step{static_cast<int>(std::trunc(k * (r.x1 - r.x0))),
                             static_cast<int>(std::trunc(k * (r.y1 - r.y0)))};
    const qz::pnt2<int> target{r.x0 + step.x, r.y0 + step.y};
    for (const TextLineCandidate& s : shorts) {
      if (!AreNeighbourLines(second, s, settings)) continue;
      const double ma = settings.max_angle_between_textlines_to_be_parallel;
      const double md = settings.max_distance_for_textlines_to_be_collinear;
      if (AreCollinear(s.segment(), cluster[0].segment(), ma, md) ||
          AreCollinear(s.segment(), cluster[1].segment(), ma, md))
        continue;
      const qz::pnt2<int> g = ProjectIntPointOntoLine({s.x0, s.y0}, r);
      const qz::pnt2<int> o = ProjectIntPointOntoLine({s.x1, s.y1}, r);
      const double num = std::max(std::hypot(double(o.x) - target.x, double(o.y) - target.y),
                                  std::hypot(double(g.x) - r.x0, double(g.y) - r.y0));
      const double den = std::max(std::hypot(double(step.x), double(step.y)), std::hypot(double(o.x) - g.x, double(o.y) - g.y));
      if (!(den > 0.0 && num / den < 0.2)) continue;
      const double target_angle = SegmentAngle(second.segment());
      const double o_angle = AngleDistancePi(SegmentAngle(s.segment()), target_angle);
      const Segment p = RotateIntSegment(s.segment(), o_angle), q = RotateIntSegment(s.segment(), -o_angle);
      const Segment chosen =
          AngleDistancePi(SegmentAngle(p), target_angle) < AngleDistancePi(SegmentAngle(q), target_angle) ? p : q;
      cluster.push_back({s.point_count, s.pitch, chosen.x0, chosen.y0, chosen.x1, chosen.y1});
      break;
    }
  }
}

}  // namespace

std::array<double, 4> SortTextLines(std::vector<TextLineCandidate>& lines, const std::array<double, 4>* given) {
  if (lines.empty()) return {0, 0, 0, 0};
  Axis axis;
  if (given) {
    axis = *given;
  } else {
    double x0 = lines[0].x0, y0 = lines[0].y0, x1 = lines[0].x1, y1 = lines[0].y1;
    if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, c = det_cos(kHalfPi), s = det_sin(kHalfPi);
    axis = {mx + c * (x0 - mx) - s * (y0 - my), my + s * (x0 - mx) + c * (y0 - my), mx + c * (x1 - mx) - s * (y1 - my),
            my + s * (x1 - mx) + c * (y1 - my)};
  }
  const double vx = axis[2] - axis[0], vy = axis[3] - axis[1];
  const double angle = (std::fabs(vx) < 1e-8 && std::fabs(vy) < 1e-8) ? 0.0 : det_atan2(vy, vx);
  const double c = det_cos(-angle), s = det_sin(-angle);
  std::vector<std::pair<double, TextLineCandidate>> keyed;
  for (const TextLineCandidate& l : lines) {
    double px = 0, py = 0;
    if (!LineIntersection(axis, {double(l.x0), double(l.y0), double(l.x1), double(l.y1)}, px, py)) px = py = 0;
    keyed.push_back({c * px - s * py, l});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const Segment r = {0, 0, static_cast<std::int32_t>(std::trunc(vy)), static_cast<std::int32_t>(std::trunc(-vx))};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLineCandidate l = keyed[i].second;
    const double dot = double(l.x1 - l.x0) * r.x1 + double(l.y1 - l.y0) * r.y1;
    if (dot < 0) std::swap(l.x0, l.x1), std::swap(l.y0, l.y1);
    lines[i] = l;
  }
  return axis;
}

bool AreNeighbourLines(const TextLineCandidate& a, const TextLineCandidate& b, const MrzTplFinderSettings& settings) {
  if (AngleDistancePi(SegmentAngle(a.segment()), SegmentAngle(b.segment())) >
      settings.max_angle_between_textlines_to_be_parallel)
    return false;
  if (RelativeDifference(a.pitch, b.pitch) > settings.periodicity_tolerance_while_clustering_textlines) return false;
  const double points = static_cast<double>(a.point_count) + b.point_count;
  if (points <= 0) return false;
  const double w = (a.point_count * a.pitch + b.point_count * b.pitch) / points;
  const bool a_longer = SegmentLength(a.segment()) >= SegmentLength(b.segment());
  const TextLineCandidate& longer = a_longer ? a : b;
  const TextLineCandidate& other = a_longer ? b : a;
  const qz::pnt2<int> mid{(longer.x0 + longer.x1) / 2, (longer.y0 + longer.y1) / 2};
  const double d = PointToLineDistance(mid, other.segment());
  if (!(w > 0)) return false;
  return settings.min_interval_between_textlines < d / w && d / w < settings.max_interval_between_textlines;
}

std::vector<Cluster> ClusterTextLines(const std::vector<TextLineCandidate>& lines,
                                      const MrzTplFinderSettings& settings) {
  std::vector<Cluster> clusters;
  const int n = static_cast<int>(lines.size());
  if (n < 2) return clusters;
  std::vector<TextLineCandidate> reserve;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const bool continues = i + 1 < n && AreNeighbourLines(lines[i], lines[i + 1], settings) &&
                           RelativeDifference(SegmentLength(lines[i].segment()), SegmentLength(lines[i + 1].segment())) <=
                               settings.max_textlines_len_deviation_while_clustering_textlines;
    if (continues) continue;
    const int size = i - start + 1;
    if (size == 2 || size == 3)
      clusters.emplace_back(lines.begin() + start, lines.begin() + i + 1);
    else if (size >= 4 && size <= 6)
      SelectFromLongRun(lines, start, i, reserve);
    start = i + 1;
  }
  if (clusters.empty() && !reserve.empty()) clusters.push_back(reserve);
  return clusters;
}

std::vector<Cluster> FindTextLineClusters(DistanceGraph& graph, std::int32_t& line_counter,
                                          const MrzTplFinderSettings& settings) {
  const std::vector<Edge> forest = graph.BuildMinimumSpanningForest();
  graph.ResetEdges(forest);
  std::vector<Chain> chains, short_chains;
  FindChains(graph, settings, chains, short_chains);
  for (Chain& chain : chains) ContinueChain(graph, settings, chain);
  std::vector<TextLineCandidate> lines = MergeChainsIntoTextLines(graph, chains, settings);
  std::vector<TextLineCandidate> shorts = MergeChainsIntoTextLines(graph, short_chains, settings);
  const Axis axis = SortTextLines(lines, nullptr);
  if (std::hypot(axis[2] - axis[0], axis[3] - axis[1]) < 1e-8)
    SortTextLines(shorts, nullptr);
  else
    SortTextLines(shorts, &axis);
  line_counter += static_cast<std::int32_t>(lines.size());
  std::vector<Cluster> clusters = ClusterTextLines(lines, settings);
  AddShortLines(clusters, shorts, graph, settings);
  return clusters;
}

// ---- the quadrangle of a cluster -------------------------------------------------

namespace {

using P = qz::pnt2<double>;

struct Seg {
  P a, b;
};

Seg RotateSegment(const Seg& s, double t) {
  const P c{(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2};
  const double cs = det_cos(t), sn = det_sin(t);
  const auto turn = [&](const P& p) {
    return P{c.x + cs * (p.x - c.x) - sn * (p.y - c.y), c.y + sn * (p.x - c.x) + cs * (p.y - c.y)};
  };
  return {turn(s.a), turn(s.b)};
}

double LineDistance(const P& p, const Seg& s) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len = std::hypot(dx, dy);
  if (len < 1e-8) return std::hypot(p.x - s.a.x, p.y - s.a.y);
  return std::fabs(dx * (p.y - s.a.y) - dy * (p.x - s.a.x)) / len;
}

P ProjectPointOntoLine(const P& p, const Seg& s) {
  const Seg turned = RotateSegment(s, kHalfPi);
  const float nx0 = static_cast<float>(turned.b.x - turned.a.x), ny0 = static_cast<float>(turned.b.y - turned.a.y);
  const float len = std::sqrt(nx0 * nx0 + ny0 * ny0);
  if (len < 1e-8f) return s.a;
  const float nx = nx0 / len, ny = ny0 / len;
  const double d = LineDistance(p, s);
  const float fd = static_cast<float>(d);
  const P q1{static_cast<float>(p.x) - fd * nx, static_cast<float>(p.y) - fd * ny};
  const P q2{static_cast<float>(p.x) + fd * nx, static_cast<float>(p.y) + fd * ny};
  return LineDistance(q2, s) < LineDistance(q1, s) ? q2 : q1;
}

double MidLineLength(const Quad& q, bool left_right) {
  const P a = left_right ? P{(q[0].x + q[3].x) / 2, (q[0].y + q[3].y) / 2} : P{(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2};
  const P b = left_right ? P{(q[1].x + q[2].x) / 2, (q[1].y + q[2].y) / 2} : P{(q[3].x + q[2].x) / 2, (q[3].y + q[2].y) / 2};
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

Quad ClusterQuadrangle(const Cluster& cluster) {
  std::vector<Seg> segs;
  for (const TextLineCandidate& l : cluster) segs.push_back({{double(l.x0), double(l.y0)}, {double(l.x1), double(l.y1)}});
  if (segs.empty()) return {};
  const std::size_t n = segs.size();
  const Seg mid = n % 2 ? segs[n / 2]
                        : Seg{{(segs.front().a.x + segs.back().a.x) / 2, (segs.front().a.y + segs.back().a.y) / 2},
                              {(segs.front().b.x + segs.back().b.x) / 2, (segs.front().b.y + segs.back().b.y) / 2}};
  const double dx = mid.b.x - mid.a.x, dy = mid.b.y - mid.a.y;
  const double e = (std::fabs(dx) < 1e-8 && std::fabs(dy) < 1e-8) ? 0.0 : det_atan2(dy, dx);
  const double ce = std::cos(e), se = std::sin(e);
  std::vector<P> proj;
  for (const Seg& s : segs) proj.push_back(ProjectPointOntoLine(s.a, mid)), proj.push_back(ProjectPointOntoLine(s.b, mid));
  std::stable_sort(proj.begin(), proj.end(),
                   [&](const P& a, const P& b) { return a.x * ce + a.y * se < b.x * ce + b.y * se; });
  const P A = proj.front(), B = proj.back();
  return {ProjectPointOntoLine(A, segs.front()), ProjectPointOntoLine(B, segs.front()), ProjectPointOntoLine(B, segs.back()),
          ProjectPointOntoLine(A, segs.back())};
}

void OrderQuadrangleCorners(Quad& q) {
  Seg lr{{(q[0].x + q[3].x) / 2, (q[0].y + q[3].y) / 2}, {(q[1].x + q[2].x) / 2, (q[1].y + q[2].y) / 2}};
  const Seg tb{{(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2}, {(q[3].x + q[2].x) / 2, (q[3].y + q[2].y) / 2}};
  Seg axis = std::hypot(lr.b.x - lr.a.x, lr.b.y - lr.a.y) < std::hypot(tb.b.x - tb.a.x, tb.b.y - tb.a.y) ? tb : lr;
  if (axis.a.x > axis.b.x) std::swap(axis.a, axis.b);
  const double dx = axis.b.x - axis.a.x, dy = axis.b.y - axis.a.y;
  const double a = (std::fabs(dx) < 1e-8 && std::fabs(dy) < 1e-8) ? 0.0 : det_atan2(dy, dx);
  const P centre{(axis.a.x + axis.b.x) / 2, (axis.a.y + axis.b.y) / 2};
  const double c = det_cos(-a), s = det_sin(-a);
  std::array<std::pair<double, P>, 4> keyed;
  for (int i = 0; i < 4; ++i) {
    const double vx = q[i].x - centre.x, vy = q[i].y - centre.y;
    const double tx = c * vx - s * vy, ty = s * vx + c * vy;
    keyed[i] = {(std::fabs(tx) < 1e-8 && std::fabs(ty) < 1e-8) ? 0.0 : det_atan2(ty, tx), q[i]};
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (int i = 0; i < 4; ++i) q[i] = keyed[i].second;
}

void ExtendQuadrangle(Quad& q, double ratio, int width, int height) {
  const double e = ratio * MidLineLength(q, true);
  const auto scaled = [&](P v) {
    const double len = std::hypot(v.x, v.y);
    return len <= 1e-8 ? v : P{v.x / len * e, v.y / len * e};
  };
  const P top = scaled({q[1].x - q[0].x, q[1].y - q[0].y}), bottom = scaled({q[2].x - q[3].x, q[2].y - q[3].y});
  const P left = scaled({q[3].x - q[0].x, q[3].y - q[0].y}), right = scaled({q[2].x - q[1].x, q[2].y - q[1].y});
  Quad r = {P{q[0].x - top.x - left.x, q[0].y - top.y - left.y}, P{q[1].x + top.x - right.x, q[1].y + top.y - right.y},
            P{q[2].x + right.x + bottom.x, q[2].y + right.y + bottom.y},
            P{q[3].x + left.x - bottom.x, q[3].y + left.y - bottom.y}};
  for (P& p : r) {
    p.x = p.x < 0 ? 0 : (p.x >= width - 1 ? width - 1 : p.x);
    p.y = p.y < 0 ? 0 : (p.y >= height - 1 ? height - 1 : p.y);
  }
  q = r;
}

std::int32_t TemplateWidth(const Quad& q) {
  const double l = MidLineLength(q, true), t = MidLineLength(q, false);
  if (t < 1e-8) return l < 1e-8 ? 200 : 2147483647;
  const double w = std::trunc(200.0 * l / t);
  return w >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(w);
}

void MakeRotatedRectangle(Quad& q, double k) {
  const P ml{(q[0].x + q[3].x) / 2, (q[0].y + q[3].y) / 2}, mr{(q[1].x + q[2].x) / 2, (q[1].y + q[2].y) / 2};
  const double h = std::hypot(mr.x - ml.x, mr.y - ml.y);
  if (h < 1e-8) return;
  const Seg turned = RotateSegment({ml, mr}, kHalfPi);
  const double nx0 = turned.b.x - turned.a.x, ny0 = turned.b.y - turned.a.y, nl = std::hypot(nx0, ny0);
  const P n{nx0 / nl, ny0 / nl};
  const double half = h / k / 2;
  q = {P{ml.x - half * n.x, ml.y - half * n.y}, P{mr.x - half * n.x, mr.y - half * n.y},
       P{mr.x + half * n.x, mr.y + half * n.y}, P{ml.x + half * n.x, ml.y + half * n.y}};
}

}  // namespace qz::tplfinder::mrz_graph
