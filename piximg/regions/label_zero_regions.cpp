// Zero-region labelling over runs: the zero runs of each row are united with
// the touching zero runs of the row above (union-find whose roots are always
// the region's first run in raster order), then numbered in that order.

#include "piximg/label_zero_regions.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/regions/row_runs.h"

namespace {

template <typename Index>
class Regions {
 public:
  // Cuts every row into zero runs and unites those of consecutive rows that
  // share a column.
  void Collect(const PixImg& mask) {
    std::vector<std::int32_t> starts(static_cast<std::size_t>(mask.width) + 1);
    row_first_.reserve(static_cast<std::size_t>(mask.height) + 1);
    for (int y = 0; y < mask.height; ++y) {
      const std::uint8_t* row = RowPtr(mask, y);
      const int runs = FindRunStarts(row, mask.width, starts.data());
      const Index begin = static_cast<Index>(from_.size());
      row_first_.push_back(begin);
      for (int i = 0; i < runs; ++i) {
        if (row[starts[i]] != 0) continue;
        from_.push_back(starts[i]);
        to_.push_back(starts[i + 1]);
        parent_.push_back(static_cast<Index>(parent_.size()));
      }
      if (y > 0) Link(row_first_[y - 1], begin, begin, static_cast<Index>(from_.size()));
    }
    row_first_.push_back(static_cast<Index>(from_.size()));
  }

  // Numbers the regions and writes every run's label; -4 when they outnumber
  // the labels.
  int Write(PixImg& labels, std::uint32_t* count) {
    std::vector<std::uint32_t> label(from_.size());
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < from_.size(); ++i) {
      const Index root = Root(static_cast<Index>(i));
      if (root == i) {
        if (next == UINT32_MAX - 1) return MR_INTERNAL_ERROR;  // the last label would be 2^32 - 1
        label[i] = ++next;
      } else {
        label[i] = label[root];
      }
    }
    for (int y = 0; y < labels.height; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(RowPtr(labels, y));
      for (Index i = row_first_[y]; i < row_first_[y + 1]; ++i)
        std::fill(out + from_[i], out + to_[i], label[i]);
    }
    *count = next;
    return 0;
  }

 private:
  Index Root(Index i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }

  void Unite(Index a, Index b) {
    a = Root(a);
    b = Root(b);
    if (a < b)
      parent_[b] = a;
    else if (b < a)
      parent_[a] = b;
  }

  // Runs [a, a_end) of one row and [b, b_end) of the next, both left to right.
  void Link(Index a, Index a_end, Index b, Index b_end) {
    while (a < a_end && b < b_end) {
      if (std::max(from_[a], from_[b]) < std::min(to_[a], to_[b])) Unite(a, b);
      if (to_[a] < to_[b])
        ++a;
      else
        ++b;
    }
  }

  std::vector<std::int32_t> from_, to_;
  std::vector<Index> parent_;
  std::vector<Index> row_first_;
};

template <typename Index>
int Label(PixImg& labels, const PixImg& mask, std::uint32_t* count) {
  try {
    Regions<Index> regions;
    regions.Collect(mask);
    return regions.Write(labels, count);
  } catch (const std::bad_alloc&) {
    return MR_NO_MEMORY;
  }
}

}  // namespace

int LabelZeroRegions(PixImg* labels, const PixImg* mask, std::uint32_t* count) {
  if (labels == nullptr || mask == nullptr || count == nullptr) return MR_BAD_ARGS;
  if (mask->scalar_type != TYP_UINT8 || mask->channels != 1) return MR_BAD_ARGS;
  if (labels->scalar_type != TYP_UINT32 || labels->channels != 1) return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*labels) < 0 ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(*mask) < 0)
    return MR_BAD_ARGS;
  if (labels->width != mask->width || labels->height != mask->height) return MR_BAD_ARGS;
  if (CheckImageOverlap(*labels, *mask) != 1) return MR_BAD_ARGS;
  if (const int rc = ZeroFillImage32(*labels); rc != 0) return rc;
  // One zero run per two columns at most: 32-bit run indices serve any image
  // below 2^33 pixels.
  const std::uint64_t most_runs =
      (static_cast<std::uint64_t>(mask->width) + 1) / 2 * static_cast<std::uint64_t>(mask->height);
  if (most_runs < UINT32_MAX) return Label<std::uint32_t>(*labels, *mask, count);
  return Label<std::uint64_t>(*labels, *mask, count);
}
