#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "nn/perceptron/network.h"

namespace Perceptron {

int ClampThreadCount(std::int64_t threads) {
  return static_cast<int>(std::clamp<std::int64_t>(threads, 1, kMaxLayerThreads));
}

namespace {

[[noreturn]] void ThrowStrangeArchitecture() { throw std::invalid_argument("Strange architecture of ANN"); }

std::int32_t ToInt32OrThrow(std::int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) ThrowStrangeArchitecture();
  return static_cast<std::int32_t>(value);
}

// An owned byte buffer aligned for the layers' vector stores.
struct AlignedBuffer {
  explicit AlignedBuffer(std::size_t bytes)
      : data(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment))) {
    if (data == nullptr && bytes != 0) throw std::bad_alloc();
  }
  ~AlignedBuffer() { std::free(data); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  static constexpr std::size_t kAlignment = 32;
  std::uint8_t* data;
};

}  // namespace

int Network::GetLayerType(int i) const { return layers[static_cast<std::size_t>(i)]->GetType(); }

const std::string& Network::GetLayerName(int i) const { return layers[static_cast<std::size_t>(i)]->name; }

int Network::GetInputSize(int i, const AdditionalInfo* info) const {
  const AbstractLayer& layer = GetLayer(i);
  if (info != nullptr) return layer.GetInputSize(*info);
  AdditionalInfo own;
  layer.FillInfo(own);
  return layer.GetInputSize(own);
}

int Network::GetOutputSize(int i, const AdditionalInfo* info) const {
  const AbstractLayer& layer = GetLayer(i);
  if (info != nullptr) return layer.GetOutputSize(*info);
  AdditionalInfo own;
  layer.FillInfo(own);
  return layer.GetOutputSize(own);
}

std::int64_t Network::GetOutputBufferSize(int i, AdditionalInfo* info) const {
  const AbstractLayer& layer = GetLayer(i);
  if (info != nullptr) return layer.GetOutputBufferSize(*info);
  AdditionalInfo own;
  layer.FillInfo(own);
  return layer.GetOutputBufferSize(own);
}

void Network::FillLayerInfo(AdditionalInfo& info, int i) const { GetLayer(i).FillInfo(info); }

int Network::GetRangeOutputSize(int from, int to, const AdditionalInfo* info) const {
  if (!ValidRange(from, to)) return -1;
  if (info == nullptr) return GetOutputSize(to, nullptr);
  AdditionalInfo copy = *info;
  for (int i = from; i <= to; ++i) {
    GetLayer(i).ComputeOutputShape(copy);
    if (i == to) break;
    copy.input_width = copy.output_width;
    copy.input_height = copy.output_height;
    copy.input_channels = copy.output_channels;
  }
  return GetLayer(to).GetOutputSize(copy);
}

int Network::PrepareRange(int from, int to, MinRecogLayerInfo* infos, bool use_layer_ranges) const {
  if (!ValidRange(from, to) || infos == nullptr) return -1;
  bool fixed_input = false;
  for (int i = from; i <= to; ++i) fixed_input |= infos[i].type == MRLT_FULLY_CONNECTED;
  if (!fixed_input) {
    AdditionalInfo& first = infos[from].info;
    if (first.input_channels == 0) ThrowStrangeArchitecture();
    std::int64_t old_plane = std::int64_t{infos[from].input_size} / first.input_channels;
    std::int64_t old_begin = first.range_begin;
    std::int64_t old_end = first.range_end;
    for (int i = from; i <= to; ++i) {
      const AbstractLayer& layer = GetLayer(i);
      AdditionalInfo& info = infos[i].info;
      if (i != from) {
        old_plane = std::int64_t{info.input_width} * info.input_height;
        old_begin = info.range_begin;
        old_end = info.range_end;
        const AdditionalInfo& source = layer.inputs.empty() ? infos[from].info : infos[layer.inputs.front()].info;
        const bool source_is_input = layer.inputs.empty();
        info.input_width = source_is_input ? source.input_width : source.output_width;
        info.input_height = source_is_input ? source.input_height : source.output_height;
      }
      infos[i].input_size = layer.GetInputSize(info);
      if (info.range_begin == -1) {
        info.range_begin = 0;
        info.range_end = infos[i].input_size;
      } else {
        if (info.range_begin != 0) {
          const int k = i - 1;
          // A range that starts inside the buffer relates to the layer before.
          if (k < 0) ThrowStrangeArchitecture();
          const AbstractLayer& previous = GetLayer(k);
          const std::int64_t produced =
              std::int64_t{previous.output_width} * previous.output_height * previous.output_channels;
          const bool reads_previous =
              std::find(layer.inputs.begin(), layer.inputs.end(), k) != layer.inputs.end();
          if (reads_previous) {
            if (info.range_begin < previous.range_begin ||
                std::int64_t{info.range_end} > std::int64_t{previous.range_begin} + produced) {
              ThrowStrangeArchitecture();
            }
            if (info.range_begin == previous.range_begin) {
              info.range_begin = infos[k].info.range_begin;
            } else {
              if (produced <= 0 || infos[k].output_size < 0) ThrowStrangeArchitecture();
              info.range_begin = ToInt32OrThrow(static_cast<std::int64_t>(
                  static_cast<std::uint64_t>(infos[k].output_size) * static_cast<std::uint64_t>(info.range_begin) /
                  static_cast<std::uint64_t>(produced)));
            }
          } else if (info.range_begin == previous.range_end) {
            info.range_begin = ToInt32OrThrow(std::int64_t{infos[k].info.range_begin} + infos[k].output_size);
          } else if (info.range_begin == previous.range_begin) {
            info.range_begin = infos[k].info.range_begin;
          } else {
            ThrowStrangeArchitecture();
          }
        }
        const std::int64_t length = use_layer_ranges ? std::int64_t{layer.range_end} - layer.range_begin
                                                     : old_end - old_begin;
        if (old_plane == 0) ThrowStrangeArchitecture();
        info.range_end = ToInt32OrThrow(info.range_begin +
                                        length / old_plane * std::int64_t{info.input_width} * info.input_height);
      }
      layer.ComputeOutputShape(info);
      infos[i].output_size = layer.GetOutputSize(info);
    }
  }
  infos[from].info.buffer_size = infos[from].input_size;
  for (int j = from + 1; j <= to; ++j) {
    const AdditionalInfo& before = infos[j - 1].info;
    const std::int64_t processed =
        before.range_begin == -1 ? before.buffer_size : std::int64_t{before.range_end} - before.range_begin;
    infos[j].info.buffer_size =
        ToInt32OrThrow(std::int64_t{before.buffer_size} + infos[j - 1].output_size - processed);
  }
  return GetLayer(to).GetOutputSize(infos[to].info);
}

std::size_t Network::GetWorkBufferSize(int from, int to, std::int64_t input_count, std::size_t alignment,
                                       const MinRecogLayerInfo* infos) const {
  if (!ValidRange(from, to)) return 0;
  const std::int64_t slack = static_cast<std::int64_t>(alignment) - 1;
  std::int64_t previous = std::max<std::int64_t>(input_count, 0) * 4;
  std::int64_t result = previous;
  AdditionalInfo local;
  for (int i = from; i <= to; ++i) {
    const AbstractLayer& layer = GetLayer(i);
    if (layer.IsInPlace()) continue;
    std::int64_t current;
    if (infos != nullptr) {
      AdditionalInfo info = infos[i].info;
      const std::int64_t pass_after =
          info.range_end >= 0 ? 4 * (std::int64_t{info.buffer_size} - info.range_end) : 0;
      current = layer.GetOutputBufferSize(info) + 4 * std::max<std::int64_t>(info.range_begin, 0) +
                std::max<std::int64_t>(pass_after, 0);
    } else {
      layer.FillInfo(local);
      const std::int64_t pass_after = layer.range_end >= 0 ? previous - 4 * std::int64_t{layer.range_end} : 0;
      current = layer.GetOutputBufferSize(local) + 4 * std::max<std::int64_t>(layer.range_begin, 0) +
                std::max<std::int64_t>(pass_after, 0);
    }
    current = std::max<std::int64_t>(current, 0);
    result = std::max(result, previous + slack + current);
    previous = current;
  }
  return static_cast<std::size_t>(result);
}

std::size_t Network::GetWorkspaceSize(int from, int to, const MinRecogLayerInfo* infos) const {
  if (!ValidRange(from, to)) return 0;
  std::size_t largest = 0;
  for (int i = from; i <= to; ++i) {
    AdditionalInfo info;
    if (infos != nullptr) {
      info = infos[i].info;
      info.thread_count = ClampThreadCount(info.thread_count);
    } else {
      GetLayer(i).FillInfo(info);
    }
    largest = std::max(largest, GetLayer(i).GetWorkspaceSize(info));
  }
  return largest;
}

std::size_t Network::GetScratchBlockCount(int from, int to, const MinRecogLayerInfo* infos) const {
  if (infos == nullptr || !ValidRange(from, to)) return 9;
  int threads = 1;
  for (int i = from; i <= to; ++i) {
    if (infos[i].info.parallel) threads = std::max(threads, ClampThreadCount(infos[i].info.thread_count));
  }
  return static_cast<std::size_t>(2 * threads + 7);
}

namespace {

// Where one layer of a range reads and writes in the work buffer.
struct Placement {
  std::int64_t begin = 0;         // the record's range_begin
  std::int64_t offset = 0;        // elements passed through before the range
  std::int64_t end = 0;           // end of the processed range
  std::int64_t pass_after = 0;    // elements passed through after the range
  std::int64_t output_bytes = 0;  // the layer's own output
  std::int64_t region_offset = 0;
  std::int64_t region_length = 0;
  bool whole = true;
};

// The current input of the pass: its offset and length in bytes in the work
// buffer, and whether the next output goes to the buffer's end.
struct PassState {
  std::int64_t input_offset = 0;
  std::int64_t input_length = 0;
  bool at_end = true;
};

// Places one layer whose record `info` describes its application (its
// output shape is computed into it); every read and write it implies must
// stay inside the current input and the new region, whatever the records
// say. 0, -1 for sizes or ranges that do not fit, -8 for a sub-range of a
// buffer of 1-byte elements.
int PlaceLayer(const AbstractLayer& layer, AdditionalInfo& info, std::int64_t whole_end, std::int64_t size,
               const PassState& state, Placement& p) {
  p.begin = info.range_begin;
  p.offset = std::max<std::int64_t>(p.begin, 0);
  p.end = info.range_end >= 0 ? info.range_end : whole_end;
  const std::int64_t total = info.buffer_size;
  p.whole = p.begin <= 0 && total == p.end;
  const std::int64_t input_elements = layer.GetInputSize(info);
  p.output_bytes = layer.GetOutputBufferSize(info);
  if (input_elements < 0 || p.output_bytes < 0) return -1;
  p.pass_after = 0;
  if (p.whole) {
    p.offset = 0;
    if (input_elements * layer.GetInputElementBytes() > state.input_length) return -1;
  } else {
    if (layer.GetInputElementBytes() != 4) return -8;
    if (p.end < p.offset || total < p.end || 4 * total > state.input_length ||
        4 * (p.offset + input_elements) > state.input_length) {
      return -1;
    }
    p.pass_after = total - p.end;
  }
  if (layer.IsInPlace()) {
    p.region_offset = state.input_offset;
    p.region_length = state.input_length;
    return 0;
  }
  p.region_length = 4 * p.offset + p.output_bytes + 4 * p.pass_after;
  if (state.at_end) {
    if (size - p.region_length < 0) return -1;
    p.region_offset = (size - p.region_length) / 16 * 16;
    if (p.region_offset < state.input_offset + state.input_length) return -1;
  } else {
    p.region_offset = 0;
    if (p.region_length > state.input_offset) return -1;
  }
  return 0;
}

void Advance(const AbstractLayer& layer, const Placement& p, PassState& state) {
  if (layer.IsInPlace()) return;
  state.input_offset = p.region_offset;
  state.input_length = p.region_length;
  state.at_end = !state.at_end;
}

}  // namespace

int Network::CheckRange(int from, int to, std::int64_t input_count, const MinRecogLayerInfo* infos,
                        std::int64_t out_count) const {
  if (!ValidRange(from, to) || input_count < 0) return -1;
  const std::int64_t size = static_cast<std::int64_t>(GetWorkBufferSize(from, to, input_count, 16, infos));
  PassState state{0, input_count * 4, true};
  AdditionalInfo info;
  for (int i = from; i <= to; ++i) {
    const AbstractLayer& layer = GetLayer(i);
    if (infos != nullptr) {
      info = infos[i].info;
    } else {
      layer.FillInfo(info);
    }
    Placement p;
    const int placed = PlaceLayer(layer, info, GetInputSize(i, &info), size, state, p);
    if (placed < 0) return placed;
    Advance(layer, p, state);
    if (i == to) {
      const std::int64_t result_bytes = layer.GetOutputBufferSize(info);
      if (result_bytes < 0 || result_bytes > out_count * 4 || result_bytes > state.input_length) return -1;
    }
  }
  return 0;
}

int Network::ApplyRange(int from, int to, const float* in, float* out, std::int64_t input_count, float softmax_scale,
                        MinRecogLayerInfo* infos, std::int64_t out_count) const {
  if (out == nullptr || in == nullptr) return -1;
  // Sizes first: nothing is allocated for a range whose records do not fit.
  const int checked = CheckRange(from, to, input_count, infos, out_count);
  if (checked < 0) return checked;
  const std::int64_t size = static_cast<std::int64_t>(GetWorkBufferSize(from, to, input_count, 16, infos));
  AlignedBuffer work(static_cast<std::size_t>(size));
  BlockStorage storage;
  const int reserved = storage.Reserve(GetWorkspaceSize(from, to, infos), GetScratchBlockCount(from, to, infos), 32);
  if (reserved < 0) return reserved;
  if (input_count > 0) std::memcpy(work.data, in, static_cast<std::size_t>(input_count) * 4);

  AdditionalInfo local;
  if (infos == nullptr) GetLayer(from).FillInfo(local);
  AdditionalInfo* info = infos != nullptr ? &infos[from].info : &local;
  PassState state{0, input_count * 4, true};
  for (int i = from; i <= to; ++i) {
    const AbstractLayer& layer = GetLayer(i);
    // The quantisation of the buffer that reaches the layer.
    const float kept_scale = info->quant_scale;
    const std::int32_t kept_zero_point = info->quant_zero_point;
    if (infos != nullptr) {
      info = &infos[i].info;
    } else {
      layer.FillInfo(local);
    }
    info->quant_zero_point = kept_zero_point & 0xFF;
    info->quant_scale = kept_scale;

    Placement p;
    const int placed = PlaceLayer(layer, *info, GetInputSize(i, info), size, state, p);
    if (placed < 0) return placed;
    const std::uint8_t* source = work.data + state.input_offset;
    std::uint8_t* region = work.data + p.region_offset;
    int result;
    if (p.whole) {
      result = layer.Apply(source, region, storage, info, softmax_scale);
    } else {
      result = layer.Apply(source + 4 * p.offset, region + 4 * p.offset, storage, info, softmax_scale);
      if (result >= 0 && !layer.IsInPlace()) {
        if (p.begin > 0) std::memcpy(region, source, static_cast<std::size_t>(4 * p.offset));
        if (p.pass_after > 0) {
          std::memcpy(region + 4 * p.offset + p.output_bytes, source + 4 * p.end,
                      static_cast<std::size_t>(4 * p.pass_after));
        }
      }
    }
    if (result < 0) return result;
    Advance(layer, p, state);
    storage.Clear();
  }
  const std::int64_t result_bytes = GetLayer(to).GetOutputBufferSize(*info);
  if (result_bytes < 0 || result_bytes > out_count * 4 || result_bytes > state.input_length) return -1;
  std::memcpy(out, work.data + state.input_offset, static_cast<std::size_t>(result_bytes));
  return 0;
}

}  // namespace Perceptron
