// Run-based connected components with block storage and record recycling.

#include "piximg/conn_comps.h"

#include <cstdint>
#include <new>

#include "piximg/record.h"
#include "piximg/regions/row_runs.h"

namespace {

constexpr std::uint64_t kRunBlock = 200;
constexpr std::uint64_t kEntryBlock = 500;

// n consecutive items of the first block with room for them (else of a new
// block of max(minimum, n) items); *index receives the block's index.
template <typename T>
T* Reserve(std::vector<CCBlock<T>>& blocks, std::uint64_t& first_open, std::uint64_t n,
           std::uint64_t minimum, std::uint64_t* index) {
  for (std::uint64_t i = first_open; i < blocks.size(); ++i) {
    CCBlock<T>& b = blocks[i];
    if (b.capacity - b.used < n) continue;
    T* items = b.storage + b.used;
    b.used += n;
    b.live += n;
    *index = i;
    while (first_open < blocks.size() && blocks[first_open].used == blocks[first_open].capacity)
      ++first_open;
    return items;
  }
  const std::uint64_t capacity = n > minimum ? n : minimum;
  // May throw before anything is allocated.
  if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() < 8 ? 8 : 2 * blocks.size());
  CCBlock<T> b{new T[capacity], capacity, n, n};
  blocks.push_back(b);
  *index = blocks.size() - 1;
  if (n == capacity && first_open == *index) ++first_open;
  return b.storage;
}

// Gives back n items of block i; -4 when it holds fewer.
template <typename T>
int Give(std::vector<CCBlock<T>>& blocks, std::uint64_t& first_open, std::uint64_t i,
         std::uint64_t n) {
  CCBlock<T>& b = blocks[i];
  if (b.live < n) return MR_INTERNAL_ERROR;
  b.live -= n;
  if (b.live == 0) {
    b.used = 0;
    if (i < first_open) first_open = i;
  }
  return 0;
}

// The root of r's component. Links are halved on the way: a root stays a root
// and the members of a component stay the same, so nothing observable changes,
// but chains of a large component stay short.
// A zeroed record from the state's slabs; slabs grow from 64 records to 4096.
ConnComp* NewRecord(CCState& s) {
  if (s.slab_next == s.slab_end) {
    const std::size_t count = s.record_slabs.empty()          ? 64
                              : s.record_slabs.size() >= 7 ? 4096
                                                            : 64u << s.record_slabs.size();
    if (s.record_slabs.size() == s.record_slabs.capacity())
      s.record_slabs.reserve(s.record_slabs.empty() ? 16 : 2 * s.record_slabs.size());
    ConnComp* slab = new ConnComp[count];
    s.record_slabs.push_back(slab);
    s.slab_next = slab;
    s.slab_end = slab + count;
  }
  ConnComp* c = s.slab_next++;
  *c = ConnComp{};
  return c;
}

CCRun* Find(CCRun* r) {
  while (r->parent != r) {
    r->parent = r->parent->parent;
    r = r->parent;
  }
  return r;
}

class Scanner {
 public:
  Scanner(CCState& s, ConnComp** out) : s_(s), out_(out) {}

  void ScanRow(const std::uint8_t* pixels) {
    std::int32_t* starts = s_.breaks.data();
    const int runs = FindRunStarts(pixels, s_.width, starts);
    std::uint64_t kept = 0;
    for (int i = 0; i < runs; ++i) kept += s_.keep_zero_runs || pixels[starts[i]] != 0;
    CCRun* cur = nullptr;
    const std::uint32_t row = static_cast<std::uint32_t>(s_.row);
    if (kept > 0) {
      std::uint64_t block = 0;
      cur = Reserve(s_.run_blocks, s_.first_open_run_block, kept, kRunBlock, &block);
      CCRun* r = cur;
      for (int i = 0; i < runs; ++i) {
        const std::uint8_t value = pixels[starts[i]];
        if (value == 0 && !s_.keep_zero_runs) continue;
        r->x = starts[i];
        r->y = row;
        r->length = starts[i + 1] - starts[i];
        r->value = value;
        r->next = nullptr;
        r->parent = r;
        r->last = r;
        r->top_row = row;
        r->last_row = row;
        r->run_count = 1;
        r->block_index = block;
        ++r;
      }
    }
    s_.cur_begin = cur;
    s_.cur_end = cur + kept;
    LinkRows();
    for (CCRun* p = s_.prev_begin; p != s_.prev_end; ++p) {
      CCRun* root = Find(p);
      if (root->run_count != 0 && root->last_row != row) Emit(root);
    }
    s_.prev_begin = s_.cur_begin;
    s_.prev_end = s_.cur_end;
    s_.cur_begin = s_.cur_end = nullptr;
    s_.row = static_cast<std::int32_t>(static_cast<std::uint32_t>(s_.row) + 1u);  // wraps, no overflow
  }

  // Emits every component still open in the last scanned row.
  void Close() {
    for (CCRun* p = s_.prev_begin; p != s_.prev_end; ++p) {
      CCRun* root = Find(p);
      if (root->run_count != 0) Emit(root);
    }
    s_.prev_begin = s_.prev_end = nullptr;
  }

 private:
  // A current run c reaches back to column x, or ends before it.
  bool Reaches(const CCRun& c, std::int64_t x) const {
    const std::int64_t end = static_cast<std::int64_t>(c.x) + c.length;
    return eight_ ? end >= x : end > x;
  }
  bool Overlaps(const CCRun& c, std::int64_t x, std::int64_t end) const {
    const std::int64_t lo = c.x > x ? c.x : x;
    const std::int64_t c_end = static_cast<std::int64_t>(c.x) + c.length;
    const std::int64_t hi = c_end < end ? c_end : end;
    return eight_ ? lo <= hi : lo < hi;
  }

  // Unites every previous-row run with the current-row runs of its value it
  // touches, left to right; the scan position in the current row moves with
  // the previous-row runs, stepping back only over runs that still reach.
  void LinkRows() {
    CCRun* cur = s_.cur_begin;
    const std::int64_t count = s_.cur_end - s_.cur_begin;
    const std::uint32_t row = static_cast<std::uint32_t>(s_.row);
    const std::uint32_t max_height = static_cast<std::uint32_t>(s_.max_height);
    std::int64_t at = 0;
    for (CCRun* p = s_.prev_begin; p != s_.prev_end; ++p) {
      CCRun* root = Find(p);
      // With max_height -1 this always holds; otherwise a component that
      // already spans max_height rows takes no more.
      if (max_height + root->top_row - 1u - root->last_row < row - root->last_row) continue;
      const std::int64_t x = p->x, end = x + p->length;
      while (at > 0 && Reaches(cur[at - 1], x)) --at;
      while (at < count && !Reaches(cur[at], x)) ++at;
      for (; at < count && Overlaps(cur[at], x, end); ++at)
        if (cur[at].value == p->value) Unite(p, &cur[at]);
    }
  }

  void Unite(CCRun* p, CCRun* c) {
    CCRun* a = Find(p);
    CCRun* b = Find(c);
    if (a == b) return;
    CCRun* keep = b->run_count > a->run_count ? b : a;
    CCRun* gone = keep == a ? b : a;
    gone->parent = keep;
    keep->last->next = gone;
    keep->last = gone->last;
    keep->run_count += gone->run_count;
    const std::uint32_t row = static_cast<std::uint32_t>(s_.row);
    if (row - gone->top_row > row - keep->top_row) keep->top_row = gone->top_row;
    keep->last_row = row;
  }

  void Emit(CCRun* root) {
    const std::uint64_t n = static_cast<std::uint64_t>(root->run_count);
    std::uint64_t block = 0;
    ConnCompRun* entries =
        Reserve(s_.entry_blocks, s_.first_open_entry_block, n, kEntryBlock, &block);
    ConnComp* cc = s_.pool;
    if (cc != nullptr) {
      s_.pool = cc->prev;
      if (s_.pool != nullptr) s_.pool->next = nullptr;
      *cc = ConnComp{};
    } else {
      cc = NewRecord(s_);  // a failure here leaves the reserved entries unused
    }
    cc->prev = s_.tail;
    if (s_.tail != nullptr)
      s_.tail->next = cc;
    else
      s_.first = cc;
    s_.tail = cc;
    cc->runs = entries;
    cc->run_count = n;
    cc->block_index = block;
    std::int64_t min_x = root->x, max_end = root->x;
    std::int64_t area = 0;
    ConnCompRun* e = entries;
    for (CCRun* r = root; r != nullptr; r = r->next, ++e) {
      *e = ConnCompRun{r->x, static_cast<std::int32_t>(r->y), r->length};
      if (r->x < min_x) min_x = r->x;
      const std::int64_t end = static_cast<std::int64_t>(r->x) + r->length;
      if (end > max_end) max_end = end;
      area += r->length;
      Give(s_.run_blocks, s_.first_open_run_block, r->block_index, 1);
    }
    cc->rect = MinRect{static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(root->top_row),
                       static_cast<std::int32_t>(max_end - min_x),
                       static_cast<std::int32_t>(root->last_row - root->top_row + 1)};
    cc->area = static_cast<std::int32_t>(area);
    root->run_count = 0;
    if (*out_ == nullptr) *out_ = cc;
  }

  CCState& s_;
  ConnComp** out_;
  const bool eight_ = s_.connectivity == CT_8_CONNECTED;
};

}  // namespace

int InitializeCCState(CCState** state, int width, bool keep_zero_runs,
                      ConnectivityType connectivity, int max_height) {
  if (state == nullptr) return MR_BAD_ARGS;
  if (connectivity != CT_4_CONNECTED && connectivity != CT_8_CONNECTED) return MR_BAD_ARGS;
  if (max_height == 0) return MR_BAD_ARGS;
  if (width <= 0) return MR_BAD_ARGS;
  try {
    auto* s = new CCState{};
    s->width = width;
    s->keep_zero_runs = keep_zero_runs;
    s->connectivity = connectivity;
    s->max_height = max_height;
    try {
      s->breaks.assign(static_cast<std::size_t>(width) + 1, 0);
    } catch (...) {
      delete s;
      throw;
    }
    *state = s;
    return 0;
  } catch (const std::bad_alloc&) {
    return MR_NO_MEMORY;
  }
}

int FindConnComps(ConnComp** comps, CCState* state, const PixImg* image, bool more_rows,
                  int first_row) {
  if (comps == nullptr || state == nullptr || image == nullptr) return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*image) < 0) return MR_BAD_ARGS;
  if (image->channels > 1 || image->scalar_type != TYP_UINT8) return MR_BAD_ARGS;
  if (*comps != nullptr) return MR_BAD_ARGS;
  if (image->width != state->width) return MR_BAD_ARGS;
  state->row = first_row;
  Scanner scanner(*state, comps);
  try {
    for (int y = 0; y < image->height; ++y) scanner.ScanRow(RowPtr(*image, y));
    if (!more_rows) scanner.Close();
  } catch (const std::bad_alloc&) {
    // The open components cannot be finished: forget them, so that the next
    // scan starts afresh.
    state->prev_begin = state->prev_end = nullptr;
    state->cur_begin = state->cur_end = nullptr;
    return MR_NO_MEMORY;
  }
  return 0;
}

int ReleaseConnComps(CCState* state, ConnComp* comp, int n) {
  if (n == 0) return 0;
  if (state == nullptr || comp == nullptr || comp->runs == nullptr) return MR_BAD_ARGS;
  if (n < -1) return MR_BAD_ARGS;
  // Every record of the stretch must be a live component of this state.
  ConnComp* last = comp;
  std::int64_t count = 0;
  for (ConnComp* c = comp; c != nullptr && (n == -1 || count < n); c = c->next, ++count) {
    if (c->runs == nullptr || c->block_index >= state->entry_blocks.size()) return MR_BAD_ARGS;
    const CCBlock<ConnCompRun>& b = state->entry_blocks[c->block_index];
    const auto at = reinterpret_cast<std::uintptr_t>(c->runs);
    const auto from = reinterpret_cast<std::uintptr_t>(b.storage);
    if (at < from || c->run_count > b.capacity ||
        (at - from) / sizeof(ConnCompRun) > b.capacity - c->run_count)
      return MR_BAD_ARGS;
    last = c;
  }
  for (ConnComp* c = comp;; c = c->next) {
    if (Give(state->entry_blocks, state->first_open_entry_block, c->block_index, c->run_count) < 0)
      return MR_INTERNAL_ERROR;
    c->runs = nullptr;
    c->run_count = 0;
    if (c == last) break;
  }
  ConnComp* before = comp->prev;
  ConnComp* after = last->next;
  if (before != nullptr)
    before->next = after;
  else
    state->first = after;
  if (after != nullptr)
    after->prev = before;
  else
    state->tail = before;
  // The stretch joins the pool with its prev links: its last record becomes
  // the head, its first one follows the former head.
  comp->prev = state->pool;
  if (state->pool != nullptr) state->pool->next = comp;
  last->next = nullptr;
  state->pool = last;
  return 0;
}

int GetConnCompList(ConnComp** comps, CCState* state) {
  if (comps == nullptr || state == nullptr) return MR_BAD_ARGS;
  *comps = state->first;
  return 0;
}

int FreeCCState(CCState* state) {
  if (state == nullptr) return 0;
  // Every record of the list and of the pool lies in a slab.
  for (ConnComp* slab : state->record_slabs) delete[] slab;
  int rc = 0;
  for (auto& b : state->run_blocks) {
    if (b.storage == nullptr) rc = MR_INTERNAL_ERROR;
    delete[] b.storage;
  }
  for (auto& b : state->entry_blocks) {
    if (b.storage == nullptr) rc = MR_INTERNAL_ERROR;
    delete[] b.storage;
  }
  delete state;
  return rc;
}
