#include "mrz/wordgen/wrdgen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The duplicate test hashes position vectors into this many chained buckets.
constexpr std::uint64_t kBuckets = 3499;
// The store of produced vectors is reserved for depth + 10 vectors up front,
// but for no more than this many: it grows one vector at a time beyond, so a
// huge depth costs nothing until candidates are really produced.
constexpr std::int64_t kMaxReservedVectors = 4096;

// One queued successor: the vector `parent` with alternative index
// `position` raised by one (position == len: the root). Greater entries come
// first, compared on (score, parent, position). Stored vectors are numbered
// below 2^31 (Store refuses more), so 32 bits hold a parent: a search keeps
// up to len entries per examined candidate, and their size is its memory.
struct Entry {
  float score;
  std::uint32_t parent;
  std::uint32_t position;
};

bool operator<(const Entry& a, const Entry& b) {
  if (a.score != b.score) return a.score < b.score;
  if (a.parent != b.parent) return a.parent < b.parent;
  return a.position < b.position;
}

class Generator {
 public:
  // Throws std::bad_alloc when the first reservations fail.
  Generator(const MinOcrCell* cells, int len, int depth, WrdgenPrefixCheck prefix_check, const void* context)
      : cells_(cells),
        len_(static_cast<std::size_t>(len)),
        prefix_check_(prefix_check),
        context_(context),
        buckets_(kBuckets, -1),
        candidate_(len_, 0),
        codes_(len_, 0) {
    float root = 1.0f;
    std::int32_t widest = 0;
    for (std::size_t i = 0; i < len_; ++i) {
      root *= cells_[i].alternatives[0].confidence;
      widest = std::max(widest, cells_[i].count);
    }
    base_ = 1 + static_cast<std::uint64_t>(widest);
    const std::int64_t reserved = std::clamp<std::int64_t>(static_cast<std::int64_t>(depth) + 10, 0,
                                                            kMaxReservedVectors);
    store_.reserve(static_cast<std::size_t>(reserved) * len_);
    links_.reserve(static_cast<std::size_t>(reserved));
    queue_.reserve(static_cast<std::size_t>(reserved) * 2);
    Push(Entry{root, 0, static_cast<std::uint32_t>(len_)});
  }

  // 1 with the next new candidate's position vector in `positions` and its
  // codes in Codes(), 0 when none is left.
  int Next(std::int32_t* positions) {
    while (!queue_.empty()) {
      std::pop_heap(queue_.begin(), queue_.end());
      const Entry entry = queue_.back();
      queue_.pop_back();
      if (entry.position != len_) {
        std::copy_n(store_.begin() + static_cast<std::ptrdiff_t>(entry.parent * len_), len_, candidate_.begin());
        ++candidate_[entry.position];
      }
      const std::uint64_t bucket = Hash(candidate_);
      if (IsStored(bucket)) continue;
      const std::uint32_t number = Store(bucket);
      std::copy(candidate_.begin(), candidate_.end(), positions);
      for (std::size_t i = 0; i < len_; ++i) codes_[i] = cells_[i].alternatives[candidate_[i]].code;
      AddSuccessors(entry.score, number);
      return 1;
    }
    return 0;
  }

  const std::int32_t* Codes() const { return codes_.data(); }

 private:
  void Push(const Entry& entry) {
    queue_.push_back(entry);
    std::push_heap(queue_.begin(), queue_.end());
  }

  std::uint64_t Hash(const std::vector<std::int32_t>& vector) const {
    std::uint64_t h = 0;
    for (const std::int32_t x : vector) h = ((h * base_) % kBuckets + static_cast<std::uint64_t>(x) + 1) % kBuckets;
    return h;
  }

  bool IsStored(std::uint64_t bucket) const {
    for (std::int32_t n = buckets_[bucket]; n >= 0; n = links_[static_cast<std::size_t>(n)]) {
      if (std::memcmp(store_.data() + static_cast<std::size_t>(n) * len_, candidate_.data(),
                      len_ * sizeof(std::int32_t)) == 0) {
        return true;
      }
    }
    return false;
  }

  std::uint32_t Store(std::uint64_t bucket) {
    const std::size_t number = links_.size();
    // Links are int32 like the buckets; a search this long has exhausted
    // memory long before on any real machine.
    if (number >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
    store_.insert(store_.end(), candidate_.begin(), candidate_.end());
    links_.push_back(buckets_[bucket]);
    buckets_[bucket] = static_cast<std::int32_t>(number);
    return static_cast<std::uint32_t>(number);
  }

  void AddSuccessors(float score, std::uint32_t number) {
    for (std::size_t c = 0; c < len_; ++c) {
      if (prefix_check_ != nullptr && !prefix_check_(codes_.data(), static_cast<unsigned>(c), context_)) return;
      const std::int32_t j = candidate_[c] + 1;
      if (j >= cells_[c].count) continue;
      const MinOcrAlternative* alternatives = cells_[c].alternatives;
      const float successor = (alternatives[j].confidence / alternatives[j - 1].confidence) * score;
      // Zero, negative and NaN scores are never produced.
      if (successor > 0.0f) Push(Entry{successor, number, static_cast<std::uint32_t>(c)});
    }
  }

  const MinOcrCell* cells_;
  std::size_t len_;
  WrdgenPrefixCheck prefix_check_;
  const void* context_;
  std::uint64_t base_ = 1;
  std::vector<Entry> queue_;
  std::vector<std::int32_t> store_;    // vector n at [n * len, (n + 1) * len)
  std::vector<std::int32_t> links_;    // next stored vector of the same bucket, -1 at the end
  std::vector<std::int32_t> buckets_;  // first stored vector of each bucket, -1 when empty
  std::vector<std::int32_t> candidate_;
  std::vector<std::int32_t> codes_;
};

bool ValidCells(const MinOcrCell* cells, int len) {
  for (int i = 0; i < len; ++i) {
    if (cells[i].alternatives == nullptr || cells[i].count <= 0) return false;
  }
  return true;
}

}  // namespace

int MinOcrCellAllocate(MinOcrCell* cell, int count) {
  if (cell == nullptr || count <= 0) return -1;
  cell->alternatives = static_cast<MinOcrAlternative*>(std::calloc(static_cast<std::size_t>(count),
                                                                   sizeof(MinOcrAlternative)));
  if (cell->alternatives == nullptr) return -2;
  cell->count = count;
  return 0;
}

int MinOcrCellFree(MinOcrCell* cell) {
  if (cell == nullptr) return -1;
  std::free(cell->alternatives);
  return 0;
}

int WrdgenDecodePositionAsString(std::int32_t* wstr, const MinOcrCell* sequence,
                                 const std::int32_t* suitablePositionsPtr, int len) {
  if (wstr == nullptr || sequence == nullptr || suitablePositionsPtr == nullptr || len <= 0) return -1;
  for (int i = 0; i < len; ++i) wstr[i] = sequence[i].alternatives[suitablePositionsPtr[i]].code;
  return 0;
}

int WrdgenFindSuitable(const MinOcrCell* sequence, WrdgenIsSuitable isSuitable, std::int32_t** suitablePositions,
                       int len, int maxResults, int depth, void* context, WrdgenPrefixCheck prefixCheck) {
  if (isSuitable == nullptr || suitablePositions == nullptr || sequence == nullptr) return -1;
  for (int i = 0; i < maxResults; ++i) {
    if (suitablePositions[i] == nullptr) return -1;
  }
  if (len <= 0 || !ValidCells(sequence, len)) return -1;
  std::unique_ptr<Generator> generator;
  std::vector<std::int32_t> positions;
  try {
    generator = std::make_unique<Generator>(sequence, len, depth, prefixCheck, context);
    positions.resize(static_cast<std::size_t>(len));
  } catch (const std::bad_alloc&) {
    return -2;
  }
  if (maxResults <= 0) return 0;
  int found = 0;
  for (int examined = 0; examined < depth;) {
    ++examined;
    if (generator->Next(positions.data()) == 0) return found;
    if (!isSuitable(generator->Codes(), len, context)) continue;
    std::copy(positions.begin(), positions.end(), suitablePositions[found]);
    if (++found == maxResults) return found;
    examined = 0;
  }
  return found;
}
