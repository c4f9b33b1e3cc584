// The descriptor index as one flat leaf: descriptors are kept as row
// pointers into the provider's entries, in the order they were added, and a
// search examines them in that order until its budget is spent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arch/task_group.h"
#include "matcher/indexing/descriptor_index.h"
#include "matcher/indexing/internal/distance.h"
#include "piximg/record.h"

namespace indexing {

class DescriptorIndexImpl {
 public:
  explicit DescriptorIndexImpl(DescriptorProviderInterface* provider) : provider_(provider) {}

  int Configure(std::size_t branches, std::size_t trees, std::size_t leaf, std::size_t size, float threshold,
                PixTyp type, int metric) {
    if (leaf < branches) return -1;
    distance_ = internal::SelectDistance(type, metric);
    if (distance_ == nullptr) return -6;
    scalar_type_ = type;
    metric_ = metric;
    descriptor_size_ = size;
    num_of_branches_ = branches;
    num_of_trees_ = trees;
    max_leaf_size_ = leaf;
    rebuild_threshold_ = threshold;
    num_sets_ = 0;
    descriptors_.clear();
    return 0;
  }

  // The bytes of one descriptor row.
  std::int64_t RowBytes() const {
    return (static_cast<std::int64_t>(descriptor_size_) * internal::ScalarBits(scalar_type_) + 7) / 8;
  }

  // Whether an image's rows hold exactly one descriptor each.
  bool FitsRows(const PixImg& image) const {
    if (image.height <= 0) return true;
    return GetMinImageLineSize(image) == RowBytes();
  }

  int Add(int id) {
    if (distance_ == nullptr) return -7;
    const PixImg* entry = provider_->GetDescriptors(static_cast<std::size_t>(id));
    if (entry == nullptr || !FitsRows(*entry)) return -1;
    for (std::int32_t row = 0; row < entry->height; ++row) {
      descriptors_.push_back(Descriptor{static_cast<std::size_t>(id), static_cast<std::size_t>(row),
                                        piximg::GetLine(*entry, row)});
    }
    ++num_sets_;
    return 0;
  }

  int Search(std::vector<std::vector<DescriptorSearchResultVariant>>& result, const PixImg& queries, float radius,
             std::uint32_t budget, bool multithreading) const {
    if (!FitsRows(queries)) return -1;
    if (distance_ == nullptr) return -7;
    if (num_sets_ == 0) {
      result.clear();
      return 0;
    }
    const std::size_t rows = queries.height > 0 ? static_cast<std::size_t>(queries.height) : 0;
    result.resize(rows);
    const auto search_row = [&](std::size_t q) {
      const std::uint8_t* query = piximg::GetLine(queries, static_cast<int>(q));
      std::vector<DescriptorSearchResultVariant>& hits = result[q];
      hits.clear();
      const std::size_t examined = std::min<std::size_t>(budget, descriptors_.size());
      const auto length = static_cast<std::int32_t>(descriptor_size_);
      for (std::size_t i = 0; i < examined; ++i) {
        const Descriptor& d = descriptors_[i];
        const float distance = distance_(d.row_bytes, query, length);
        if (radius < 0.0f ? distance == distance : distance <= radius) hits.push_back({d.id, d.row, distance});
      }
    };
    if (!multithreading) {
      for (std::size_t q = 0; q < rows; ++q) search_row(q);
      return 0;
    }
    qz::arch::parallel_internal::TbbParallelUtils::TaskGroup group(-1, -1, false);
    for (std::size_t q = 0; q < rows; ++q) group.ScheduleTask([&search_row, q] { search_row(q); });
    group.RunScheduledTasks();
    return 0;
  }

  struct Descriptor {
    std::size_t id;
    std::size_t row;
    const std::uint8_t* row_bytes;
  };

  DescriptorProviderInterface* provider_;
  internal::DistanceFunction distance_ = nullptr;
  PixTyp scalar_type_ = TYP_UINT1;
  int metric_ = 0;
  std::size_t descriptor_size_ = 0;
  std::size_t num_of_branches_ = 0;
  std::size_t num_of_trees_ = 0;
  std::size_t max_leaf_size_ = 0;
  float rebuild_threshold_ = 0.0f;
  std::size_t num_sets_ = 0;
  std::vector<Descriptor> descriptors_;
};

DescriptorIndex::DescriptorIndex(DescriptorProviderInterface* provider)
    : impl_(std::make_unique<DescriptorIndexImpl>(provider)) {}

DescriptorIndex::~DescriptorIndex() = default;

int DescriptorIndex::configure(std::size_t num_of_branches, std::size_t num_of_trees, std::size_t max_leaf_size,
                               std::size_t descriptor_size, float rebuild_threshold, PixTyp scalar_type, int metric,
                               bool /*multithreading*/) {
  return impl_->Configure(num_of_branches, num_of_trees, max_leaf_size, descriptor_size, rebuild_threshold,
                          scalar_type, metric);
}

int DescriptorIndex::addDescriptors(int id) { return impl_->Add(id); }

int DescriptorIndex::buildIndex(bool /*multithreading*/) { return impl_->distance_ == nullptr ? -7 : 0; }

int DescriptorIndex::radiusSearch(std::vector<std::vector<DescriptorSearchResultVariant>>& result,
                                  const PixImg& queries, float radius, std::uint32_t max_dist_count,
                                  bool multithreading) const {
  return impl_->Search(result, queries, radius, max_dist_count, multithreading);
}

std::size_t DescriptorIndex::GetDescriptorSize() const { return impl_->descriptor_size_; }
PixTyp DescriptorIndex::GetScalarType() const { return impl_->scalar_type_; }
int DescriptorIndex::GetMetric() const { return impl_->metric_; }
float DescriptorIndex::GetRebuildThreshold() const { return impl_->rebuild_threshold_; }
std::size_t DescriptorIndex::GetSetCount() const { return impl_->num_sets_; }
std::size_t DescriptorIndex::GetDescriptorCount() const { return impl_->descriptors_.size(); }

}  // namespace indexing
