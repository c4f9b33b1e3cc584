// Interleave and deinterleave through transpositions: once the multi-channel
// image is transposed into a stack of one-channel rows (row x * C + j holding
// channel j of column x), selecting a channel is selecting every C-th row, so
// every pass over the pixels is a block transposition or a run of whole-row
// copies. Row-step views let one scratch stack stand for all the planes.
//
// The frequent cases of three or four 8-bit planes and an image of as many
// channels take a direct row pass instead, which gives the same bytes at a
// fraction of the memory traffic; large four-channel interleaves stream their
// stores past the caches.

#include "piximg/interleave.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "piximg/channels/interleave_rows.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace {

using ImageKernel = int (*)(PixImg&, const PixImg&);

struct SampleKernels {
  int type;
  int bytes;
  ImageKernel transpose;
  ImageKernel copy_rows;
};

constexpr SampleKernels k8 = {TYP_UINT8, 1, TransposeImage8, CopyImageRows8};
constexpr SampleKernels k32 = {TYP_REAL32, 4, TransposeImage32, CopyImageRows32};

// Rows first, first + step, ... of the top `rows` rows of img.
PixImg RowStepView(const PixImg& img, int first, int step, int rows) {
  PixImg view{};
  MakeRowStepView(view, img, first, step, rows);
  return view;
}

PixImg Unfolded(const PixImg& img) {
  PixImg view{};
  UnfoldChannelsView(view, img);
  return view;
}

int MaxChannels(const PixImg* const* list, std::uint64_t count) {
  int n = 0;
  for (std::uint64_t k = 0; k < count; ++k)
    if (list[k]->channels > n) n = list[k]->channels;
  return n;
}

std::uint64_t SumChannels(const PixImg* const* list, std::uint64_t count) {
  std::uint64_t sum = 0;
  for (std::uint64_t k = 0; k < count; ++k) sum += static_cast<std::uint64_t>(list[k]->channels);
  return sum;
}

// The transposed stack B (W * C rows of H samples) and, when an entry has
// several channels, the channel scratch S (N * W rows of H samples). The
// row-step views multiply the strides by C, which must stay a 32-bit stride.
int AllocScratch(piximg::ImageGuard& stack, piximg::ImageGuard& channels, const PixImg& multi,
                 int max_entry_channels, const SampleKernels& sk) {
  const std::int64_t pitch = (static_cast<std::int64_t>(multi.height) * sk.bytes + 15) / 16 * 16;
  if (pitch * multi.channels > INT_MAX) return piximg::MEMORY_ERROR;
  int rc = piximg::SetupPrototype(stack.get(), multi.height, multi.width * multi.channels, 1,
                                  sk.type);
  if (rc < 0) return rc;
  if (max_entry_channels > 1) {
    rc = piximg::SetupPrototype(channels.get(), multi.height, multi.width * max_entry_channels, 1,
                                sk.type);
    if (rc < 0) return rc;
  }
  return 0;
}

// The top `rows` rows of an owned scratch image, as a view.
PixImg TopRows(const PixImg& img, int rows) {
  PixImg view = img;
  view.height = rows;
  view.is_owner = 0;
  view.allocation = nullptr;
  return view;
}

int InterleaveByTransposing(PixImg& dst, const PixImg* const* srcs, std::uint64_t count,
                            const SampleKernels& sk) {
  const int w = dst.width, c = dst.channels;
  piximg::ImageGuard stack, channels;
  const int rc = AllocScratch(stack, channels, dst, MaxChannels(srcs, count), sk);
  if (rc < 0) return rc;
  // Channels no entry covers come out as zeros rather than stale memory.
  if (SumChannels(srcs, count) < static_cast<std::uint64_t>(c))
    for (int y = 0; y < stack->height; ++y)
      std::memset(RowPtr(stack.get(), y), 0, static_cast<std::size_t>(RowBytes(stack.get())));
  int offset = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const PixImg& entry = *srcs[k];
    const int ck = entry.channels;
    if (ck == 1) {
      PixImg to = RowStepView(stack.get(), offset, c, w * c);
      sk.transpose(to, entry);
    } else {
      PixImg top = TopRows(channels.get(), w * ck);
      sk.transpose(top, Unfolded(entry));
      for (int j = 0; j < ck; ++j) {
        PixImg to = RowStepView(stack.get(), offset + j, c, w * c);
        sk.copy_rows(to, RowStepView(channels.get(), j, ck, w * ck));
      }
    }
    offset += ck;
  }
  PixImg out = Unfolded(dst);
  return sk.transpose(out, stack.get());
}

int DeinterleaveByTransposing(PixImg* const* dsts, const PixImg& src, std::uint64_t count,
                              const SampleKernels& sk) {
  const int w = src.width, c = src.channels;
  piximg::ImageGuard stack, channels;
  const int rc = AllocScratch(stack, channels, src, MaxChannels(dsts, count), sk);
  if (rc < 0) return rc;
  sk.transpose(stack.get(), Unfolded(src));
  int offset = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    PixImg& entry = *dsts[k];
    const int ck = entry.channels;
    if (ck == 1) {
      sk.transpose(entry, RowStepView(stack.get(), offset, c, w * c));
    } else {
      for (int j = 0; j < ck; ++j) {
        PixImg to = RowStepView(channels.get(), j, ck, w * ck);
        sk.copy_rows(to, RowStepView(stack.get(), offset + j, c, w * c));
      }
      PixImg out = Unfolded(entry);
      sk.transpose(out, TopRows(channels.get(), w * ck));
    }
    offset += ck;
  }
  return 0;
}

// ---- direct row passes for three or four 8-bit planes ----

// One-channel entries covering every channel of a three- or four-channel
// image: the row kernels move the bytes directly.
bool IsDirectCase(const PixImg& multi, const PixImg* const* list, std::uint64_t count) {
  if ((multi.channels != 3 && multi.channels != 4) ||
      count != static_cast<std::uint64_t>(multi.channels))
    return false;
  for (std::uint64_t k = 0; k < count; ++k)
    if (list[k]->channels != 1) return false;
  return true;
}

// Four-channel images of at least this many bytes are interleaved with
// streaming stores: far larger than the caches near the core, they would
// otherwise be read into the caches only to be overwritten, pushing out
// everything else on the way. (Deinterleaving gains nothing from them: it
// writes four planes, and streaming four runs at once measured slower.)
constexpr std::int64_t kStreamingBytes = std::int64_t{16} << 20;

using JoinRow = void (*)(std::uint8_t*, const std::uint8_t* const*, int);

JoinRow PickJoinRow(int channels, bool stream) {
  const InterleaveRowKernels& rows = InterleaveRows();
  if (channels == 3) return rows.join3;
  return stream ? rows.join4_streaming : rows.join4;
}

void InterleaveDirect(PixImg& dst, const PixImg* const* srcs) {
  const bool stream = dst.channels == 4 && static_cast<std::int64_t>(dst.height) * dst.width *
                                                   dst.channels >= kStreamingBytes;
  const JoinRow row = PickJoinRow(dst.channels, stream);
  const std::uint8_t* planes[4] = {};
  for (int y = 0; y < dst.height; ++y) {
    for (int k = 0; k < dst.channels; ++k) planes[k] = RowPtr(*srcs[k], y);
    row(RowPtr(dst, y), planes, dst.width);
  }
  // Streaming stores are weakly ordered: fenced before anyone else can be
  // told that the image is ready.
  if (stream) _mm_sfence();
}

void DeinterleaveDirect(PixImg* const* dsts, const PixImg& src) {
  const InterleaveRowKernels& rows = InterleaveRows();
  const auto row3 = rows.split3;
  const auto row4 = rows.split4;
  std::uint8_t* planes[4] = {};
  for (int y = 0; y < src.height; ++y) {
    for (int k = 0; k < src.channels; ++k) planes[k] = RowPtr(*dsts[k], y);
    (src.channels == 3 ? row3 : row4)(planes, RowPtr(src, y), src.width);
  }
}

// ---- entry-point checks ----

// The test of CheckImageOverlap, except that two headers of the very same
// rows count as sharing bytes too.
bool SharesNoByte(const PixImg& a, const PixImg& b) { return CheckImageOverlap(a, b) == 1; }

template <typename T>
int CheckImages(const PixImg& multi, const PixImg* const* list, std::uint64_t count) {
  int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(multi);
  if (rc < 0) return rc;
  if (multi.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  if (count > 0 && list == nullptr) return piximg::CONTRACT_VIOLATION;
  for (std::uint64_t k = 0; k < count; ++k) {
    if (list[k] == nullptr) return piximg::CONTRACT_VIOLATION;
    const PixImg& entry = *list[k];
    rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(entry);
    if (rc < 0) return rc;
    if (entry.width != multi.width || entry.height != multi.height ||
        entry.scalar_type != kPixTypeOf<T>)
      return piximg::CONTRACT_VIOLATION;
    if (!SharesNoByte(entry, multi)) return piximg::CONTRACT_VIOLATION;
  }
  // More entry channels than the image has would run the channel selection
  // past the transposed stack.
  if (SumChannels(list, count) > static_cast<std::uint64_t>(multi.channels)) return piximg::CONTRACT_VIOLATION;
  return 0;
}

}  // namespace

int InterleaveImage8(PixImg& dst, const PixImg* const* srcs, std::uint64_t count) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (IsDirectCase(dst, srcs, count)) {
    InterleaveDirect(dst, srcs);
    return 0;
  }
  return InterleaveByTransposing(dst, srcs, count, k8);
}

int InterleaveImage32(PixImg& dst, const PixImg* const* srcs, std::uint64_t count) {
  if (dst.width == 0 || dst.height == 0) return 0;
  return InterleaveByTransposing(dst, srcs, count, k32);
}

int DeinterleaveImage8(PixImg* const* dsts, const PixImg& src, std::uint64_t count) {
  if (src.width == 0 || src.height == 0 || count == 0) return 0;
  if (IsDirectCase(src, dsts, count)) {
    DeinterleaveDirect(dsts, src);
    return 0;
  }
  return DeinterleaveByTransposing(dsts, src, count, k8);
}

int DeinterleaveImage32(PixImg* const* dsts, const PixImg& src, std::uint64_t count) {
  if (src.width == 0 || src.height == 0 || count == 0) return 0;
  return DeinterleaveByTransposing(dsts, src, count, k32);
}

namespace piximg {

template <typename T>
int Interleave(PixImg& dst, const PixImg* const* srcs, std::uint64_t count) {
  const int rc = CheckImages<T>(dst, srcs, count);
  if (rc < 0) return rc;
  if constexpr (sizeof(T) == 1)
    return InterleaveImage8(dst, srcs, count);
  else
    return InterleaveImage32(dst, srcs, count);
}
template int Interleave<std::uint8_t>(PixImg&, const PixImg* const*, std::uint64_t);
template int Interleave<real32_t>(PixImg&, const PixImg* const*, std::uint64_t);

template <typename T>
int Deinterleave(PixImg* const* dsts, const PixImg& src, std::uint64_t count) {
  const int rc = CheckImages<T>(src, dsts, count);
  if (rc < 0) return rc;
  if constexpr (sizeof(T) == 1)
    return DeinterleaveImage8(dsts, src, count);
  else
    return DeinterleaveImage32(dsts, src, count);
}
template int Deinterleave<std::uint8_t>(PixImg* const*, const PixImg&, std::uint64_t);
template int Deinterleave<real32_t>(PixImg* const*, const PixImg&, std::uint64_t);

}  // namespace piximg
