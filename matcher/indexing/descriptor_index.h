#pragma once
// The descriptor index: for a query descriptor it finds the stored
// descriptors within a given distance, in sets of fixed-length descriptors
// (packed bits, bytes, single or double floats). It never copies
// descriptors: it reads them from a provider, an ordered list of descriptor
// images (PixImg) in which every row is one descriptor, and names a
// descriptor by its (entry id, row).
//
// Use: construct over a provider, configure, add the provider's entries in id
// order, build, search:
//
//   indexing::DescriptorIndex index(&provider);
//   index.configure(32, 4, 128, 64, 2.0f, TYP_REAL32, 2);
//   for (int i = 0; i < n; ++i) index.addDescriptors(i);
//   index.buildIndex(false);
//   std::vector<std::vector<indexing::DescriptorSearchResultVariant>> hits;
//   index.radiusSearch(hits, queries, radius, 1000, false);
//
// An entry (or query image) is accepted when its row holds exactly
// ceil(descriptor_size x b / 8) bytes, b the bits of the index's scalar type
// (1, 8, 32 or 64); the image's own type and width are not compared, so
// float descriptors may come as byte images four times as wide.
//
// Distances by (scalar type, metric):
//   metric 1  sum of absolute differences  (TYP_UINT1: Hamming distance)
//   metric 2  Euclidean distance           (TYP_UINT1: its square root)
//   metric 3  squared Euclidean distance   (TYP_UINT1: Hamming distance)
//   metric 4  largest absolute difference  (TYP_UINT1: Hamming distance)
// TYP_REAL64 components are compared in single precision.
//
// The search spends at most max_dist_count distance computations per query.
// Descriptors are examined in the order they were added (entry by entry, row
// by row), so a budget at least the number of descriptors makes the search
// exact.
//
// Results are the image core's codes: 0, -1 bad arguments, -6 an unsupported
// scalar type or metric, -7 a wrong state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "piximg/pix_img.h"

namespace indexing {

// One hit of a radius search.
struct DescriptorSearchResultVariant {
  std::size_t id = 0;   // the provider entry
  std::size_t row = 0;  // the row within it
  float distance = 0.0f;
};

// The source of the index's descriptor images.
class DescriptorProviderInterface {
 public:
  virtual ~DescriptorProviderInterface() = default;
  // Entry id, which must stay where it is while an index refers to it.
  virtual PixImg* GetDescriptors(std::size_t id) = 0;
  // Grows the provider to at least n entries.
  virtual void ResizeToAtLeast(std::size_t n) = 0;
};

class DescriptorIndexImpl;

class DescriptorIndex {
 public:
  // An unconfigured index over the provider, which must outlive it.
  explicit DescriptorIndex(DescriptorProviderInterface* provider);
  ~DescriptorIndex();
  DescriptorIndex(const DescriptorIndex&) = delete;
  DescriptorIndex& operator=(const DescriptorIndex&) = delete;

  // Sets the parameters and empties the index. -1 when max_leaf_size <
  // num_of_branches (nothing changes); -6 for a (scalar type, metric) pair
  // without a distance (the index then has none, and adding and searching
  // fail until it is configured again). rebuild_threshold is kept with the
  // parameters; it does not affect adding, building or searching.
  int configure(std::size_t num_of_branches, std::size_t num_of_trees, std::size_t max_leaf_size,
                std::size_t descriptor_size, float rebuild_threshold, PixTyp scalar_type, int metric,
                bool multithreading = false);
  // Adds every row of provider entry id. -1 (nothing added) when the entry's
  // row width differs from the descriptors'; -7 when the index has no
  // distance.
  int addDescriptors(int id);
  // Rebuilds the index over the entries added so far. -7 when the index has
  // no distance.
  int buildIndex(bool multithreading);
  // result[i]: the hits of query row i within the radius (a negative radius:
  // every descriptor examined), by (id, row), among the first max_dist_count
  // descriptors examined. -1 (result untouched) when the query rows' width
  // differs from the descriptors'; -7 without a distance; an index without
  // entries empties result and returns 0. multithreading: one task per query
  // row in the current task arena.
  int radiusSearch(std::vector<std::vector<DescriptorSearchResultVariant>>& result, const PixImg& queries,
                   float radius, std::uint32_t max_dist_count, bool multithreading) const;

  // The configured parameters.
  std::size_t GetDescriptorSize() const;
  PixTyp GetScalarType() const;
  int GetMetric() const;
  float GetRebuildThreshold() const;
  // Entries and descriptors added.
  std::size_t GetSetCount() const;
  std::size_t GetDescriptorCount() const;

 private:
  std::unique_ptr<DescriptorIndexImpl> impl_;
};

// The distance of two descriptors of `length` elements of the scalar type,
// or a negative number for a pair without a distance function (for tests
// and brute-force comparisons).
float DescriptorDistance(PixTyp scalar_type, int metric, const std::uint8_t* a, const std::uint8_t* b,
                         std::int32_t length);

}  // namespace indexing
