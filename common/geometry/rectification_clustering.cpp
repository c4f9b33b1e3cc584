#include "common/rectification_clustering.h"

#include <cmath>
#include <cstddef>

namespace qz::geo {

namespace {

struct Cluster {
  std::vector<std::uint64_t> members;  // input positions; the first founded it
  Vector3d mean;                       // unit vector, sum / |sum|
  Vector3d sum;                        // of the members' unit normals
};

double Norm(const Vector3d& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vector3d Divided(const Vector3d& v, double s) { return {v[0] / s, v[1] / s, v[2] / s}; }

}  // namespace

void ClusterRectificationsByNormal(const std::vector<RectificationTransform>& input,
                                   std::vector<RectificationTransform>& output, std::uint64_t max_clusters,
                                   float cos_threshold) {
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const Vector3d& normal = input[i].plane_normal;
    Cluster* chosen = nullptr;
    float best = cos_threshold;
    for (Cluster& cluster : clusters) {
      const Vector3d& mean = cluster.mean;
      const float cosine = static_cast<float>(mean[0] * normal[0] + mean[1] * normal[1] + mean[2] * normal[2]);
      if (cosine > best) {
        best = cosine;
        chosen = &cluster;
      }
    }
    const Vector3d unit = Divided(normal, Norm(normal));
    if (chosen != nullptr) {
      Vector3d& sum = chosen->sum;
      sum = {sum[0] + unit[0], sum[1] + unit[1], sum[2] + unit[2]};
      chosen->mean = Divided(sum, Norm(sum));
      chosen->members.push_back(i);
    } else {
      clusters.push_back(Cluster{{i}, unit, unit});
    }
  }
  if (clusters.size() > max_clusters) clusters.resize(static_cast<std::size_t>(max_clusters));

  // Built aside, so that input and output may be one list.
  std::vector<RectificationTransform> founders;
  founders.reserve(clusters.size());
  for (const Cluster& cluster : clusters) founders.push_back(input[cluster.members.front()]);
  output.swap(founders);
}

}  // namespace qz::geo
