// Reading and evaluation of the ICC lut tags, their grid and matrix.

#include "piximgio/icc/icc_lut.h"

#include <cmath>

#include "piximgio/icc/icc_signature.h"

namespace piximgio {

// ---- grid --------------------------------------------------------------------

bool MinIccCLUT::SetGrid(int g) {
  grid_points.fill(0);
  for (int i = 0; i < inputs; ++i) grid_points[i] = static_cast<std::uint8_t>(g);
  entries.clear();
  stride.fill(0);
  std::uint64_t points = 1;
  if (inputs != 0) {
    stride[inputs - 1] = outputs;
    for (int i = inputs - 2; i >= 0; --i) stride[i] = stride[i + 1] * static_cast<std::uint32_t>(g);
    for (int i = 0; i < inputs; ++i) points *= static_cast<std::uint64_t>(g);
  }
  grid_point_count = static_cast<std::uint32_t>(points);
  const std::uint64_t count = points * outputs;
  if (count == 0) return false;
  entries.assign(count, 0.0f);
  return true;
}

bool MinIccCLUT::ReadEntries(std::uint64_t bytes_available, MinIccMemoryStream& stream,
                             int entry_precision) {
  const std::uint64_t count = static_cast<std::uint64_t>(outputs) * grid_point_count;
  if (entry_precision != 1 && entry_precision != 2) return false;
  if (count * entry_precision > bytes_available) return false;
  if (count > entries.size()) return false;
  if (entry_precision == 1) {
    std::vector<std::uint8_t> raw(count);
    if (count != 0 && stream.ReadBytes(raw.data(), static_cast<std::uint32_t>(count)) !=
                          static_cast<std::int32_t>(count))
      return false;
    for (std::uint64_t i = 0; i < count; ++i) entries[i] = static_cast<float>(raw[i] / 255.0);
  } else {
    std::vector<std::uint16_t> raw(count);
    if (count != 0 && stream.ReadBigEndian16(raw.data(), static_cast<std::uint32_t>(count)) !=
                          static_cast<std::int32_t>(count))
      return false;
    for (std::uint64_t i = 0; i < count; ++i) entries[i] = raw[i] / 65535.0f;
  }
  return true;
}

void MinIccCLUT::Prepare() {
  for (int i = 0; i < kIccMaxGridInputs; ++i)
    largest_index[i] = static_cast<std::uint8_t>(grid_points[i] - 1);
  corner_count = 1u << inputs;
  corner_offsets.assign(corner_count, 0);
  for (std::uint32_t k = 0; k < corner_count; ++k) {
    std::uint32_t offset = 0;
    for (int b = 0; b < inputs; ++b)
      if (k & (1u << b)) offset += stride[b];
    corner_offsets[k] = offset;
  }
}

bool MinIccCLUT::CanInterpolate() const {
  if (inputs == 0 || inputs > kIccMaxGridInputs) return false;
  for (int i = 0; i < inputs; ++i)
    if (grid_points[i] < 2) return false;
  return !entries.empty() &&
         entries.size() == static_cast<std::uint64_t>(grid_point_count) * outputs;
}

void MinIccCLUT::Interpolate4D(float* dst, const float* src) const {
  std::uint32_t base = 0;
  // The two factors of each axis: 1 - u for the lower corner, u for the upper.
  float f[4][2];
  for (int d = 0; d < 4; ++d) {
    const float x = src[d] < 0.0f ? 0.0f : (src[d] > 1.0f ? 1.0f : src[d]);
    const float p = static_cast<float>(largest_index[d]) * x;
    std::uint32_t i = static_cast<std::uint32_t>(p);
    float u;
    // The top of an axis (or a product rounded up to it) uses the last cell.
    if (i >= largest_index[d]) {
      i = largest_index[d] - 1u;
      u = 1.0f;
    } else {
      u = p - static_cast<float>(i);
    }
    f[d][0] = 1.0f - u;
    f[d][1] = u;
    base += i * stride[d];
  }
  // The weight of corner k is the product of its factors taken axis 0 to 3,
  // in float, left to right; the products of the first axes are shared
  // between the corners that agree on them, with the same roundings.
  float w01[4];
  for (int k = 0; k < 4; ++k) w01[k] = f[0][k & 1] * f[1][(k >> 1) & 1];
  float w012[8];
  for (int k = 0; k < 8; ++k) w012[k] = w01[k & 3] * f[2][(k >> 2) & 1];
  float w[16];
  for (int k = 0; k < 16; ++k) w[k] = w012[k & 7] * f[3][k >> 3];
  // dst may alias src, whose values were all read above.
  const float* cell = entries.data() + base;
  const std::uint32_t* offsets = corner_offsets.data();
  if (outputs == 3) {
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
    for (int k = 0; k < 16; ++k) {
      const float* corner = cell + offsets[k];
      s0 += w[k] * corner[0];
      s1 += w[k] * corner[1];
      s2 += w[k] * corner[2];
    }
    dst[0] = s0;
    dst[1] = s1;
    dst[2] = s2;
    return;
  }
  for (int c = 0; c < outputs; ++c) {
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) sum += w[k] * cell[offsets[k] + c];
    dst[c] = sum;
  }
}

// ---- matrix ------------------------------------------------------------------

void MinIccMatrix::Multiply(float* v) const {
  const float x = v[0], y = v[1], z = v[2];
  v[0] = e[0] * x + e[1] * y + e[2] * z;
  v[1] = e[3] * x + e[4] * y + e[5] * z;
  v[2] = e[6] * x + e[7] * y + e[8] * z;
  if (use_offsets)
    for (int i = 0; i < 3; ++i) v[i] += offsets[i];
}

bool MinIccMatrix::IsIdentity() const {
  if (use_offsets && (offsets[0] != 0.0f || offsets[1] != 0.0f || offsets[2] != 0.0f))
    return false;
  auto near_one = [](float v) {
    return static_cast<double>(v) > 0.9999998999999988 && static_cast<double>(v) < 1.0000001000000012;
  };
  return near_one(e[0]) && near_one(e[4]) && near_one(e[8]) && e[1] == 0.0f && e[2] == 0.0f &&
         e[3] == 0.0f && e[5] == 0.0f && e[6] == 0.0f && e[7] == 0.0f;
}

// ---- MBB and the lut tags ----------------------------------------------------

void MinIccMBB::SetSpaces(std::uint32_t input, std::uint32_t output) {
  input_space = input;
  output_space = output;
}

void MinIccMBB::AllocateCurvesA() {
  curves_a.clear();
  curves_a.resize(has_input_matrix ? output_channels : input_channels);
}

void MinIccTagLut::SetSpaces(std::uint32_t input, std::uint32_t output) {
  if (input == kIccSpaceXyz) {
    if (curves_m.empty() && has_input_matrix) {
      curves_m = std::move(curves_b);
      curves_b.clear();
      curves_b.resize(input_channels);
      for (auto& c : curves_b) c = std::make_unique<MinIccTagCurve>();
      m_as_b = true;
    }
    if (!matrix) {
      matrix = std::make_unique<MinIccMatrix>();
      matrix->e = e;
      matrix->use_offsets = false;
    }
  } else {
    e = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  }
  MinIccMBB::SetSpaces(input, output);
}

bool MinIccTagLut::ReadTable(MinIccMemoryStream& stream, std::uint64_t end, std::uint32_t n,
                             std::unique_ptr<MinIccTagCurve>& curve) const {
  const int precision = EntryPrecision();
  const std::uint64_t bytes = static_cast<std::uint64_t>(n) * precision;
  if (stream.Position() > end || end - stream.Position() < bytes) return false;
  if (bytes > stream.Remaining()) return false;
  std::vector<float> entries(n);
  if (precision == 1) {
    std::vector<std::uint8_t> raw(n);
    if (n != 0 && stream.ReadBytes(raw.data(), n) != static_cast<std::int32_t>(n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) entries[i] = static_cast<float>(raw[i] / 255.0);
  } else {
    std::vector<std::uint16_t> raw(n);
    if (n != 0 && stream.ReadBigEndian16(raw.data(), n) != static_cast<std::int32_t>(n))
      return false;
    for (std::uint32_t i = 0; i < n; ++i) entries[i] = raw[i] / 65535.0f;
  }
  curve = std::make_unique<MinIccTagCurve>();
  curve->SetTable(std::move(entries));
  return true;
}

bool MinIccTagLut::ReadBody(std::uint32_t size, MinIccMemoryStream& stream) {
  if (size < 52 || !stream.HasData()) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(stream.Position()) + size;
  std::uint32_t head[2];
  if (stream.ReadBigEndian32(head, 2) != 2) return false;
  reserved = head[1];
  std::uint8_t shape[4];
  if (stream.ReadBytes(shape, 4) != 4) return false;
  input_channels = shape[0];
  output_channels = shape[1];
  const int grid = shape[2];
  reserved_byte = shape[3];
  std::uint32_t raw_matrix[9];
  if (stream.ReadBigEndian32(raw_matrix, 9) != 9) return false;
  for (int i = 0; i < 9; ++i) e[i] = IccS15Fixed16ToFloat(raw_matrix[i]);
  std::uint32_t in_entries = 0, out_entries = 0;
  if (!ReadTableSizes(stream, in_entries, out_entries)) return false;
  if (head[0] != TypeSignature()) return false;

  // Shapes the grid cannot hold, and grids larger than the bytes of the tag,
  // are refused before anything is allocated for them.
  if (input_channels == 0 || input_channels > kIccMaxGridInputs || grid < 2) return false;
  const std::uint64_t left = end - stream.Position();
  std::uint64_t entry_count = output_channels;
  for (int i = 0; i < input_channels && entry_count != 0; ++i) {
    entry_count *= static_cast<std::uint64_t>(grid);
    const std::uint64_t bytes = entry_count * EntryPrecision();
    if (bytes > left || bytes > stream.Remaining() || entry_count > 0xFFFFFFFFu) return false;
  }

  if (curves_b.empty()) curves_b.resize(input_channels);
  for (int i = 0; i < input_channels; ++i)
    if (!ReadTable(stream, end, in_entries, curves_b[i])) return false;

  clut = std::make_unique<MinIccCLUT>(input_channels, output_channels);
  clut->SetGrid(grid);
  if (!clut->ReadEntries(end - stream.Position(), stream, EntryPrecision())) return false;

  if (curves_a.empty()) AllocateCurvesA();
  for (int i = 0; i < output_channels; ++i)
    if (!ReadTable(stream, end, out_entries, curves_a[i])) return false;
  return true;
}

std::uint32_t MinIccTagLut16::TypeSignature() const { return IccSignature("mft2"); }

bool MinIccTagLut16::ReadTableSizes(MinIccMemoryStream& stream, std::uint32_t& in_entries,
                                    std::uint32_t& out_entries) {
  std::uint16_t counts[2];
  if (stream.ReadBigEndian16(counts, 2) != 2) return false;
  in_entries = counts[0];
  out_entries = counts[1];
  return true;
}

std::uint32_t MinIccTagLut8::TypeSignature() const { return IccSignature("mft1"); }

bool MinIccTagLut8::ReadTableSizes(MinIccMemoryStream&, std::uint32_t& in_entries,
                                   std::uint32_t& out_entries) {
  in_entries = out_entries = 256;
  return true;
}

}  // namespace piximgio
