#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "common/det_math.h"
#include "mrz/internal/mrz_line_graph.h"
#include "piximg/label_zero_regions.h"
#include "piximg/record.h"

namespace qz::tplfinder::mrz_graph {

constexpr double kPi = 3.141592653589793;

int ComputeComponentBoxes(const PixImg& mask, std::vector<ConnectedComponentBox>& boxes) {
  if (mask.channels != 1 || mask.scalar_type != TYP_UINT8) return -1;
  piximg::ImageGuard labels;
  int code = piximg::CloneRetypifiedPrototype(labels.get(), mask, TYP_UINT32, AO_PREALLOCATED);
  if (code < 0) return code;
  std::uint32_t count = 0;
  code = LabelZeroRegions(&labels.get(), &mask, &count);
  if (code < 0) return code;
  boxes.resize(static_cast<std::size_t>(count) + 1);
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i].label = static_cast<std::int32_t>(i);
  for (int y = 0; y < mask.height; ++y) {
    const std::uint32_t* row = piximg::GetLine<std::uint32_t>(labels.get(), y);
    for (int x = 0; x < mask.width; ++x) {
      ConnectedComponentBox& b = boxes[row[x]];
      b.min_x = std::min(b.min_x, x);
      b.min_y = std::min(b.min_y, y);
      b.max_x = std::max(b.max_x, x);
      b.max_y = std::max(b.max_y, y);
      ++b.pixel_count;
    }
  }
  for (ConnectedComponentBox& b : boxes) {
    b.box_x = b.min_x;
    b.box_y = b.min_y;
    b.box_width = b.max_x - b.min_x + 1;
    b.box_height = b.max_y - b.min_y + 1;
    b.center_x = b.box_x + b.box_width / 2;
    b.center_y = b.box_y + b.box_height / 2;
  }
  return 0;
}

Edge Reverse(const Edge& e) { return {e.length, e.angle + kPi, e.to, e.from}; }

double AngleDistancePi(double a, double b) { return std::fabs(std::remainder(a - b, kPi)); }
double AngleDistance2Pi(double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * kPi)); }
double RelativeDifference(double a, double b) {
  const double m = std::max(std::fabs(a), std::fabs(b));
  return m < 1e-8 ? 0.0 : std::fabs(a - b) / m;
}

double AxialMeanAngle(const std::vector<double>& angles) {
  if (angles.empty()) return 0.0;
  double s = std::sin(angles[0]), c = std::cos(angles[0]);
  for (std::size_t i = 1; i < angles.size(); ++i) {
    const double m = std::hypot(c, s) > 1e-8 ? std::atan2(s, c) : 0.0;
    const double sign = std::cos(m - angles[i]) >= 0.0 ? 1.0 : -1.0;
    s += sign * std::sin(angles[i]);
    c += sign * std::cos(angles[i]);
  }
  return std::hypot(c, s) < 1e-8 ? 0.0 : std::atan2(s, c);
}

double FindDominantDirection(const std::vector<Edge>& edges) {
  if (edges.empty()) return 0.0;
  int count[20] = {};
  std::vector<int> bins(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double v = std::remainder(edges[i].angle, kPi);
    const int bin = std::clamp(static_cast<int>((v + 1.5707963367948965) / 3.141592673589793 * 20.0), 0, 19);
    bins[i] = bin;
    ++count[bin];
  }
  int best = 0, best_sum = -1;
  for (int k = 0; k < 20; ++k) {
    const int s = count[k] + count[(k + 1) % 20];
    if (s > best_sum) best_sum = s, best = k;
  }
  std::vector<double> angles;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (bins[i] == best || bins[i] == (best + 1) % 20) angles.push_back(edges[i].angle);
  return AxialMeanAngle(angles);
}

MinRect PointsBoundingRect(const std::vector<qz::pnt2<int>>& points) {
  if (points.empty()) return {0, 0, 0, 0};
  int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (const auto& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

DistanceGraph::DistanceGraph(const std::vector<qz::pnt2<int>>& pts, double max_edge_length, MinSize,
                             std::vector<Edge>& edges)
    : adjacency(pts.size()), points(pts) {
  const std::size_t n = points.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = static_cast<double>(points[j].x) - points[i].x;
      const double dy = static_cast<double>(points[j].y) - points[i].y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (!(d < max_edge_length)) continue;
      const Edge e{d, (dx == 0.0 && dy == 0.0) ? 0.0 : det_atan2(dy, dx), static_cast<std::int32_t>(i),
                   static_cast<std::int32_t>(j)};
      adjacency[i].push_back(e);
      adjacency[j].push_back(Reverse(e));
      edges.push_back(e);
    }
}

void DistanceGraph::KeepEdgesAlongDirection(const MrzTplFinderSettings& settings, double direction) {
  for (auto& list : adjacency)
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Edge& e) {
                                return !(AngleDistancePi(e.angle, direction) <
                                         settings.max_angle_deviation_from_median_in_graph);
                              }),
               list.end());
}

void DistanceGraph::ResetEdges(const std::vector<Edge>& edges) {
  for (auto& list : adjacency) list.clear();
  for (const Edge& e : edges) {
    adjacency[e.from].push_back(e);
    adjacency[e.to].push_back(Reverse(e));
  }
}

std::vector<Edge> DistanceGraph::BuildMinimumSpanningForest() const {
  const auto less = [](const Edge& a, const Edge& b) {
    return std::tie(a.length, a.from, a.to) < std::tie(b.length, b.from, b.to);
  };
  std::vector<bool> visited(points.size(), false);
  std::vector<Edge> result;
  for (std::size_t s = 0; s < points.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    std::set<Edge, decltype(less)> candidates(less);
    for (const Edge& e : adjacency[s]) candidates.insert(e);
    while (!candidates.empty()) {
      auto it = candidates.begin();
      while (it != candidates.end() && visited[it->to]) ++it;
      if (it == candidates.end()) break;
      const Edge chosen = *it;
      candidates.erase(candidates.begin(), std::next(it));
      result.push_back(chosen);
      visited[chosen.to] = true;
      for (const Edge& e : adjacency[chosen.to])
        if (!visited[e.to]) candidates.insert(e);
    }
  }
  return result;
}

std::vector<std::vector<Edge>> DistanceGraph::SplitEdgesIntoComponents(const std::vector<Edge>& edges) const {
  std::vector<std::vector<Edge>> local(points.size());
  for (const Edge& e : edges) {
    local[e.from].push_back(e);
    local[e.to].push_back(Reverse(e));
  }
  std::vector<bool> visited(points.size(), false);
  std::vector<std::vector<Edge>> components;
  for (std::size_t s = 0; s < points.size(); ++s) {
    if (visited[s]) continue;
    std::vector<Edge> component;
    std::vector<std::int32_t> stack{static_cast<std::int32_t>(s)};
    while (!stack.empty()) {
      const std::int32_t v = stack.back();
      stack.pop_back();
      visited[v] = true;
      for (const Edge& e : local[v])
        if (!visited[e.to]) {
          visited[e.to] = true;
          stack.push_back(e.to);
          component.push_back(e);
        }
    }
    components.push_back(std::move(component));
  }
  return components;
}

double DistanceGraph::FindRoiAndMainDirection(const MrzTplFinderSettings& settings, MinRect& roi) const {
  const std::vector<Edge> forest = BuildMinimumSpanningForest();
  const auto components = SplitEdgesIntoComponents(forest);
  std::set<std::int32_t> used;
  for (const auto& c : components)
    if (static_cast<std::int64_t>(c.size()) >= settings.min_considered_graph_connected_component_size_while_finding_roi)
      for (const Edge& e : c) used.insert(e.from), used.insert(e.to);
  std::vector<qz::pnt2<int>> kept;
  for (std::int32_t i : used) kept.push_back(points[i]);
  roi = PointsBoundingRect(kept);
  return FindDominantDirection(forest);
}

}  // namespace qz::tplfinder::mrz_graph
