// Gamma correction through a table (integer samples) or pixel arithmetic
// (real samples).

#include "piximg/gamma_correction.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "piximg/copy.h"
#include "piximg/lookup_table.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"

namespace {

// Integer part of p + 0.5, within [0, top]; NaN gives 0.
template <typename T>
T RoundedEntry(double p, double top) {
  const double r = p + 0.5;
  if (!(r >= 0)) return 0;
  if (r >= top) return static_cast<T>(top);
  return static_cast<T>(r);
}

std::uint8_t Entry8(int i, float m, float gamma) {
  const float x = static_cast<float>(i) / m;
  const float p = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(gamma)) *
                                     static_cast<double>(m));
  return RoundedEntry<std::uint8_t>(p, 255.0);
}

std::uint16_t Entry16(int u, float m, float gamma) {
  const float x = static_cast<float>(u) / m;
  const double p = std::pow(static_cast<double>(x), static_cast<double>(gamma)) *
                   static_cast<double>(m);
  return RoundedEntry<std::uint16_t>(p, 65535.0);
}

PixImg TableView(void* entries, int type, int count) {
  PixImg t{};
  t.scalar_type = type;
  t.width = count;
  t.height = 1;
  t.channels = 1;
  t.stride = count * ByteSizeOfPixType(type);
  t.p_zero_line = static_cast<std::uint8_t*>(entries);
  return t;
}

PixImg ScalarView(void* value, int type) { return TableView(value, type, 1); }

int Gamma8(PixImg* dst, const PixImg* src, float gamma, const void* max_value) {
  float m = 256.0f;
  if (max_value != nullptr) m = *static_cast<const std::uint8_t*>(max_value);
  alignas(16) std::uint8_t entries[256];
  for (int i = 0; i < 256; ++i) entries[i] = Entry8(i, m, gamma);
  const PixImg table = TableView(entries, TYP_UINT8, 256);
  return ApplyLookupTable(dst, src, &table);
}

int Gamma16(PixImg* dst, const PixImg* src, float gamma, const void* max_value) {
  float m = 65535.0f;
  if (max_value != nullptr) {
    std::uint16_t v;
    std::memcpy(&v, max_value, sizeof v);
    m = v;
  }
  const std::int64_t n = static_cast<std::int64_t>(src->width) * src->channels;
  if (n * src->height <= 65536) {
    // Too few samples to pay for a table.
    for (int y = 0; y < src->height; ++y) {
      const auto* in = reinterpret_cast<const std::uint16_t*>(RowPtr(*src, y));
      auto* out = reinterpret_cast<std::uint16_t*>(RowPtr(*dst, y));
      for (std::int64_t i = 0; i < n; ++i) out[i] = Entry16(in[i], m, gamma);
    }
    return 0;
  }
  std::unique_ptr<std::uint16_t[]> entries(new (std::nothrow) std::uint16_t[65536]);
  if (!entries) return MR_NO_MEMORY;
  for (int u = 0; u < 65536; ++u) entries[u] = Entry16(u, m, gamma);
  const PixImg table = TableView(entries.get(), TYP_UINT16, 65536);
  return ApplyLookupTable(dst, src, &table);
}

template <typename T>
int GammaReal(PixImg* dst, const PixImg* src, float gamma, const void* max_value) {
  T g = static_cast<T>(gamma);
  PixImg gamma_img = ScalarView(&g, kPixTypeOf<T>);
  if (max_value == nullptr) return MergeImage(dst, src, &gamma_img, BIOP_POW);
  T m;
  std::memcpy(&m, max_value, sizeof m);
  PixImg max_img = ScalarView(&m, kPixTypeOf<T>);
  if (const int rc = MergeImage(dst, src, &max_img, BIOP_DIV); rc != 0) return rc;
  if (const int rc = MergeImage(dst, dst, &gamma_img, BIOP_POW); rc != 0) return rc;
  return MergeImage(dst, dst, &max_img, BIOP_MUL);
}

}  // namespace

int GammaCorrectionImage(PixImg* dst, const PixImg* src, float gamma, const void* max_value) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (piximg::CompareImageFormats(*dst, *src) < 0 || !(gamma > 0)) return MR_BAD_ARGS;
  const int overlap = CheckImageOverlap(*dst, *src);
  if (overlap < 0) return MR_BAD_ARGS;
  if (gamma == 1.0f) return overlap == 0 ? 0 : CopyImageRowsBySampleSize(*dst, *src);
  switch (src->scalar_type) {
    case TYP_UINT8: return Gamma8(dst, src, gamma, max_value);
    case TYP_UINT16: return Gamma16(dst, src, gamma, max_value);
    case TYP_REAL32: return GammaReal<real32_t>(dst, src, gamma, max_value);
    case TYP_REAL64: return GammaReal<real64_t>(dst, src, gamma, max_value);
    default: return MR_NOT_IMPLEMENTED;
  }
}
