#pragma once
// The geometry of the line-graph MRZ finder: dark connected components as
// points, the distance graph of the points with its spanning forest and
// dominant direction, chains of evenly spaced edges, text lines, clusters of
// parallel text lines and the quadrangle of a cluster.
//
// Angles are radians; stored edge angles may lie anywhere in a few turns and
// are compared modulo pi or 2 pi (AngleDistancePi, AngleDistance2Pi). Every
// walk over edges is bounded by the number of edges it may take, so that no
// input can make it run forever.

#include <array>
#include <cstdint>
#include <vector>

#include "mrz/mrz_tplfinder.h"
#include "piximg/pix_img.h"

namespace qz::tplfinder::mrz_graph {

struct ConnectedComponentBox {
  std::int32_t label = -1;
  std::int32_t min_x = 1000000000;
  std::int32_t min_y = 1000000000;
  std::int32_t max_x = -1;
  std::int32_t max_y = -1;
  std::int32_t pixel_count = 0;
  std::int32_t center_x = 0;
  std::int32_t center_y = 0;
  std::int32_t box_x = 0;
  std::int32_t box_y = 0;
  std::int32_t box_width = 0;
  std::int32_t box_height = 0;
};

// One record per label of the 4-connected regions of zero pixels (record 0:
// every other pixel). 0, or the negative code of the labelling.
int ComputeComponentBoxes(const PixImg& mask, std::vector<ConnectedComponentBox>& boxes);

struct Edge {
  double length = 0.0;
  double angle = 0.0;
  std::int32_t from = 0;
  std::int32_t to = 0;
};
Edge Reverse(const Edge& e);

double AngleDistancePi(double a, double b);
double AngleDistance2Pi(double a, double b);
double RelativeDifference(double a, double b);
double AxialMeanAngle(const std::vector<double>& angles);
double FindDominantDirection(const std::vector<Edge>& edges);
MinRect PointsBoundingRect(const std::vector<qz::pnt2<int>>& points);

class DistanceGraph {
 public:
  // Joins every two points closer than max_edge_length; appends each edge
  // once (from < to) to edges.
  DistanceGraph(const std::vector<qz::pnt2<int>>& points, double max_edge_length, MinSize size,
                std::vector<Edge>& edges);
  double FindRoiAndMainDirection(const MrzTplFinderSettings& settings, MinRect& roi) const;
  void KeepEdgesAlongDirection(const MrzTplFinderSettings& settings, double direction);
  void ResetEdges(const std::vector<Edge>& edges);
  std::vector<Edge> BuildMinimumSpanningForest() const;
  std::vector<std::vector<Edge>> SplitEdgesIntoComponents(const std::vector<Edge>& edges) const;

  std::vector<std::vector<Edge>> adjacency;
  std::vector<qz::pnt2<int>> points;
  std::uint64_t short_line_edge_count = 8;
};

struct Segment {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
double SegmentAngle(const Segment& s);
double SegmentLength(const Segment& s);

struct TextLineCandidate {
  std::int32_t point_count = 0;
  double pitch = 0.0;
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Segment segment() const { return {x0, y0, x1, y1}; }
};

using Chain = std::vector<Edge>;
using Cluster = std::vector<TextLineCandidate>;

void FindChains(const DistanceGraph& graph, const MrzTplFinderSettings& settings, std::vector<Chain>& chains,
                std::vector<Chain>& short_chains);
void ContinueChain(const DistanceGraph& graph, const MrzTplFinderSettings& settings, Chain& chain);
void OrderChainEdges(Chain& chain);
std::vector<TextLineCandidate> MergeChainsIntoTextLines(const DistanceGraph& graph, const std::vector<Chain>& chains,
                                                        const MrzTplFinderSettings& settings);
bool AreCollinear(const Segment& a, const Segment& b, double max_angle, double max_relative_distance);
double PointToLineDistance(const qz::pnt2<int>& p, const Segment& s);
Segment FitSegmentToPoints(const std::vector<qz::pnt2<int>>& points);
std::array<double, 4> FitSegmentToPoints(const std::vector<qz::pnt2<double>>& points);

std::vector<Cluster> FindTextLineClusters(DistanceGraph& graph, std::int32_t& line_counter,
                                          const MrzTplFinderSettings& settings);
std::array<double, 4> SortTextLines(std::vector<TextLineCandidate>& lines, const std::array<double, 4>* axis);
bool AreNeighbourLines(const TextLineCandidate& a, const TextLineCandidate& b, const MrzTplFinderSettings& settings);
std::vector<Cluster> ClusterTextLines(const std::vector<TextLineCandidate>& lines,
                                      const MrzTplFinderSettings& settings);

// Quadrangles: corners 0..3, top-left, top-right, bottom-right, bottom-left
// along the text once ordered.
using Quad = std::array<qz::pnt2<double>, 4>;
Quad ClusterQuadrangle(const Cluster& cluster);
void OrderQuadrangleCorners(Quad& quad);
void ExtendQuadrangle(Quad& quad, double ratio, int width, int height);
// 200 x length / height; 2147483647 for a quadrangle without height (which
// the finder does not report).
std::int32_t TemplateWidth(const Quad& quad);
void MakeRotatedRectangle(Quad& quad, double aspect);

}  // namespace qz::tplfinder::mrz_graph
