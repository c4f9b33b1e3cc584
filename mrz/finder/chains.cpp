#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "common/det_math.h"
#include "mrz/internal/mrz_line_graph.h"

namespace qz::tplfinder::mrz_graph {
namespace {

constexpr double kPi = 3.141592653589793;
const Edge kNoEdge{-1.0, -1.0, -1, -1};

std::size_t EdgeCount(const DistanceGraph& graph) {
  std::size_t n = 0;
  for (const auto& list : graph.adjacency) n += list.size();
  return n;
}

Edge NextChainEdge(const DistanceGraph& graph, const MrzTplFinderSettings& settings, const Edge& c) {
  const Edge* best = nullptr;
  for (const Edge& p : graph.adjacency[c.to]) {
    const double m = std::max(p.length, c.length);
    if (!(std::fabs(p.length - c.length) / m < settings.max_edges_len_deviation_while_constructing_chains)) continue;
    if (!(AngleDistance2Pi(p.angle, c.angle) < settings.max_angle_deviation_while_constructing_chains)) continue;
    if (!best || p.length < best->length) best = &p;
  }
  return best ? *best : kNoEdge;
}

Chain GrowChain(const DistanceGraph& graph, const MrzTplFinderSettings& settings, const Edge& seed, bool backwards) {
  Chain result;
  Edge current = backwards ? Reverse(seed) : seed;
  // A walk on a forest never meets a point twice; the bound keeps any other
  // graph from holding it.
  const std::size_t limit = EdgeCount(graph);
  while (result.size() < limit) {
    const Edge next = NextChainEdge(graph, settings, current);
    if (next.from < 0) break;
    result.push_back(next.to < next.from ? Reverse(next) : next);
    current = next;
  }
  return result;
}

void DeduplicateEdges(Chain& chain) {
  for (Edge& e : chain)
    if (e.to < e.from) e = Reverse(e);
  Chain unique;
  std::set<std::pair<std::int32_t, std::int32_t>> seen;
  for (const Edge& e : chain)
    if (seen.insert({e.from, e.to}).second) unique.push_back(e);
  std::stable_sort(unique.begin(), unique.end(),
                   [](const Edge& a, const Edge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); });
  chain = std::move(unique);
}

Chain FindContinuation(const DistanceGraph& graph, const MrzTplFinderSettings& settings, const Edge& s, double m,
                       double d) {
  if (AngleDistance2Pi(d, s.angle) > kPi / 2) d += kPi;
  const qz::pnt2<int> origin = graph.points[s.to];
  std::deque<std::pair<std::int32_t, Chain>> queue;
  queue.push_back({s.to, {}});
  double best = 0.0;
  Chain result;
  // Each edge is taken at most once on a forest; the bound holds elsewhere.
  std::size_t budget = EdgeCount(graph) + 1;
  while (!queue.empty() && budget > 0) {
    --budget;
    auto [v, path] = std::move(queue.front());
    queue.pop_front();
    const double dx = static_cast<double>(graph.points[v].x) - origin.x;
    const double dy = static_cast<double>(graph.points[v].y) - origin.y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (dist > best) best = dist, result = path;
    for (const Edge& e : graph.adjacency[v])
      if (AngleDistance2Pi(d, e.angle) < kPi / 2 &&
          e.length <= (1.0 + settings.max_len_deviation_from_aver_while_continuing_chain) * m) {
        Chain next = path;
        next.push_back(e);
        queue.push_back({e.to, std::move(next)});
      }
  }
  return result;
}

}  // namespace

double SegmentAngle(const Segment& s) {
  if (s.x0 == s.x1 && s.y0 == s.y1) return 0.0;
  return det_atan2(static_cast<double>(s.y1) - s.y0, static_cast<double>(s.x1) - s.x0);
}

double SegmentLength(const Segment& s) {
  return std::hypot(static_cast<double>(s.x1) - s.x0, static_cast<double>(s.y1) - s.y0);
}

void OrderChainEdges(Chain& chain) {
  DeduplicateEdges(chain);
  if (chain.empty()) return;
  std::map<std::int32_t, std::vector<Edge>> incidence;
  for (const Edge& e : chain) {
    incidence[e.from].push_back(e);
    incidence[e.from].push_back(Reverse(e));
    incidence[e.to].push_back(e);
    incidence[e.to].push_back(Reverse(e));
  }
  std::int32_t start = -1;
  for (const auto& [point, list] : incidence)
    if (list.size() == 2) {
      start = point;
      break;
    }
  if (start < 0) return;  // not a simple path: left as it is
  Chain ordered;
  std::int32_t current = start;
  const std::size_t edges = chain.size();
  while (ordered.size() + 1 != incidence.size() && ordered.size() < edges) {
    const Edge* step = nullptr;
    for (const Edge& q : incidence[current])
      if (q.from == current && (ordered.empty() || q.to != ordered.back().from)) {
        step = &q;
        break;
      }
    if (!step) break;
    ordered.push_back(*step);
    current = step->to;
  }
  chain = std::move(ordered);
}

void FindChains(const DistanceGraph& graph, const MrzTplFinderSettings& settings, std::vector<Chain>& chains,
                std::vector<Chain>& short_chains) {
  const std::size_t n = graph.points.size();
  const auto degree_two = [&](std::int32_t v) { return graph.adjacency[v].size() == 2; };
  std::vector<bool> taken(n, false);
  for (std::size_t v = 0; v < n; ++v)
    for (const Edge& seed : graph.adjacency[v]) {
      if (!(seed.from < seed.to) || !degree_two(seed.from) || !degree_two(seed.to)) continue;
      if (taken[seed.from] || taken[seed.to]) continue;
      Chain chain = GrowChain(graph, settings, seed, false);
      chain.push_back(seed);
      const Chain backward = GrowChain(graph, settings, seed, true);
      chain.insert(chain.end(), backward.begin(), backward.end());
      if (static_cast<std::int64_t>(chain.size()) >= settings.min_chain_size) {
        OrderChainEdges(chain);
        chains.push_back(chain);
      }
      if (chain.size() == graph.short_line_edge_count) short_chains.push_back(chain);
      for (const Edge& e : chain) taken[e.from] = taken[e.to] = true;
    }
}

void ContinueChain(const DistanceGraph& graph, const MrzTplFinderSettings& settings, Chain& chain) {
  if (chain.empty()) return;
  double sum = 0.0;
  for (const Edge& e : chain) sum += e.length;
  const double m = sum / static_cast<double>(chain.size());
  const qz::pnt2<int> a = graph.points[chain.front().from], b = graph.points[chain.back().to];
  const double d = (a.x == b.x && a.y == b.y) ? 0.0
                                               : det_atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
  const Chain forward = FindContinuation(graph, settings, chain.back(), m, d);
  const Chain backward = FindContinuation(graph, settings, Reverse(chain.front()), m, d);
  chain.insert(chain.end(), forward.begin(), forward.end());
  chain.insert(chain.end(), backward.begin(), backward.end());
  OrderChainEdges(chain);
}

double PointToLineDistance(const qz::pnt2<int>& p, const Segment& s) {
  const double len = SegmentLength(s);
  if (len < 1e-8) return std::hypot(static_cast<double>(p.x) - s.x0, static_cast<double>(p.y) - s.y0);
  return std::fabs((static_cast<double>(s.y0) - p.y) * (static_cast<double>(s.x0) - s.x1) -
                   (static_cast<double>(s.x0) - p.x) * (static_cast<double>(s.y0) - s.y1)) /
         len;
}

bool AreCollinear(const Segment& a, const Segment& b, double max_angle, double max_relative_distance) {
  if (AngleDistancePi(SegmentAngle(a), SegmentAngle(b)) > max_angle) return false;
  const double dmin = std::min({PointToLineDistance({a.x0, a.y0}, b), PointToLineDistance({a.x1, a.y1}, b),
                                PointToLineDistance({b.x0, b.y0}, a), PointToLineDistance({b.x1, b.y1}, a)});
  return dmin < std::max(SegmentLength(a), SegmentLength(b)) * max_relative_distance;
}

namespace {

template <typename P, typename Product>
std::array<double, 4> Fit(const std::vector<P>& points, Product product) {
  if (points.empty()) return {0, 0, 0, 0};
  if (points.size() == 1) return {double(points[0].x), double(points[0].y), double(points[0].x), double(points[0].y)};
  const double n = static_cast<double>(points.size());
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const P& p : points) {
    sx += p.x, sy += p.y;
    sxx += product(p.x, p.x), syy += product(p.y, p.y), sxy += product(p.x, p.y);
    min_x = std::min<double>(min_x, p.x), max_x = std::max<double>(max_x, p.x);
    min_y = std::min<double>(min_y, p.y), max_y = std::max<double>(max_y, p.y);
  }
  const double gx = n * sxx - sx * sx, gy = n * syy - sy * sy, c = n * sxy - sx * sy;
  if (std::fabs(gx) > std::fabs(gy)) {
    const double slope = std::fabs(gx) < 1e-8 ? 0.0 : c / gx;
    const double icpt = std::fabs(gx) < 1e-8 ? sy / n : (sy - slope * sx) / n;
    return {min_x, slope * min_x + icpt, max_x, slope * max_x + icpt};
  }
  const double slope = std::fabs(gy) < 1e-8 ? 0.0 : c / gy;
  const double icpt = std::fabs(gy) < 1e-8 ? sx / n : (sx - slope * sy) / n;
  return {slope * min_y + icpt, min_y, slope * max_y + icpt, max_y};
}

std::int32_t Trunc(double v) { return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); }

}  // namespace

Segment FitSegmentToPoints(const std::vector<qz::pnt2<int>>& points) {
  // Products of coordinates in 32 bits, as the integer fit has always taken them.
  const auto f = Fit(points, [](int a, int b) { return static_cast<double>(static_cast<std::int32_t>(
                                                    static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b))); });
  return {Trunc(f[0]), Trunc(f[1]), Trunc(f[2]), Trunc(f[3])};
}

std::array<double, 4> FitSegmentToPoints(const std::vector<qz::pnt2<double>>& points) {
  return Fit(points, [](double a, double b) { return a * b; });
}

std::vector<TextLineCandidate> MergeChainsIntoTextLines(const DistanceGraph& graph, const std::vector<Chain>& chains,
                                                        const MrzTplFinderSettings& settings) {
  struct Group {
    std::set<std::int32_t> own, all;
    std::size_t edges = 0;
    double length = 0.0;
    bool merged = false;
  };
  std::vector<Group> groups(chains.size());
  for (std::size_t i = 0; i < chains.size(); ++i) {
    for (const Edge& e : chains[i]) {
      groups[i].own.insert(e.from), groups[i].own.insert(e.to);
      groups[i].length += e.length;
    }
    groups[i].all = groups[i].own;
    groups[i].edges = chains[i].size();
  }
  const auto own_segment = [&](std::size_t i) {
    std::vector<qz::pnt2<int>> pts;
    for (std::int32_t k : groups[i].own) pts.push_back(graph.points[k]);
    return FitSegmentToPoints(pts);
  };
  const auto own_mean = [&](std::size_t i) {
    return chains[i].empty() ? 0.0 : [&] {
      double s = 0.0;
      for (const Edge& e : chains[i]) s += e.length;
      return s / static_cast<double>(chains[i].size());
    }();
  };
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].merged) continue;
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      if (groups[j].merged) continue;
      if (AreCollinear(own_segment(i), own_segment(j), settings.max_angle_between_textlines_to_be_parallel,
                       settings.max_distance_for_textlines_to_be_collinear) &&
          RelativeDifference(own_mean(i), own_mean(j)) < settings.periodicity_tolerance_while_clustering_textlines) {
        groups[j].merged = true;
        groups[i].all.insert(groups[j].all.begin(), groups[j].all.end());
        groups[i].edges += groups[j].edges;
        groups[i].length += groups[j].length;
      }
    }
  }
  std::vector<TextLineCandidate> lines;
  for (const Group& g : groups) {
    if (g.merged || g.edges == 0) continue;
    std::vector<qz::pnt2<double>> pts;
    for (std::int32_t k : g.all) pts.push_back({double(graph.points[k].x), double(graph.points[k].y)});
    const auto f = FitSegmentToPoints(pts);
    lines.push_back({static_cast<std::int32_t>(g.all.size()), g.length / static_cast<double>(g.edges), Trunc(f[0]),
                     Trunc(f[1]), Trunc(f[2]), Trunc(f[3])});
  }
  return lines;
}

}  // namespace qz::tplfinder::mrz_graph
