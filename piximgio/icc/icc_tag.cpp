// Readers and evaluation of the plain ICC tag types.

#include "piximgio/icc/icc_tag.h"

#include <cmath>

#include "piximgio/icc/icc_lut.h"
#include "piximgio/icc/icc_signature.h"

namespace piximgio {

float IccS15Fixed16ToFloat(std::uint32_t raw) {
  return static_cast<float>(static_cast<std::int32_t>(raw) * (1.0 / 65536.0));
}

std::unique_ptr<MinIccTag> MinIccTag::CloneEmpty() const { return std::make_unique<MinIccTag>(); }

bool MinIccTag::ReadBody(std::uint32_t, MinIccMemoryStream&) { return false; }

bool MinIccTagUnknown::ReadBody(std::uint32_t size, MinIccMemoryStream& stream) {
  body.clear();
  if (size < 4 || !stream.HasData()) return false;
  std::uint32_t sig = 0;
  if (stream.ReadBigEndian32(&sig, 1) != 1) return false;
  type_signature = sig;
  const std::uint32_t body_size = size - 4;
  if (body_size == 0) return true;
  // The whole body must be there; a shorter one fails without being copied.
  if (body_size > stream.Remaining()) return false;
  body.resize(body_size);
  return stream.ReadBytes(body.data(), body_size) == static_cast<std::int32_t>(body_size);
}

std::uint32_t MinIccTagXYZ::TypeSignature() const { return IccSignature("XYZ "); }

bool MinIccTagXYZ::ReadBody(std::uint32_t size, MinIccMemoryStream& stream) {
  // Below 8 bytes there is not even room for the type and reserved fields.
  if (!stream.HasData() || size < 8) return false;
  std::uint32_t head[2];
  if (stream.ReadBigEndian32(head, 2) != 2) return false;
  reserved = head[1];
  const std::uint64_t count = (static_cast<std::uint64_t>(size) - 8) / 12;
  if (count * 12 > stream.Remaining()) return false;
  triples.assign(count, MinIccXYZ{0.0f, 0.0f, 0.0f});
  for (MinIccXYZ& t : triples) {
    std::uint32_t raw[3];
    if (stream.ReadBigEndian32(raw, 3) != 3) return false;
    t = {IccS15Fixed16ToFloat(raw[0]), IccS15Fixed16ToFloat(raw[1]), IccS15Fixed16ToFloat(raw[2])};
  }
  return true;
}

std::uint32_t MinIccTagCurve::TypeSignature() const { return IccSignature("curv"); }

void MinIccTagCurve::SetTable(std::vector<float> entries) {
  table = std::move(entries);
  max_index = static_cast<std::uint32_t>(table.size()) - 1;
}

bool MinIccTagCurve::ReadBody(std::uint32_t size, MinIccMemoryStream& stream) {
  if (size < 12 || !stream.HasData()) return false;
  std::uint32_t head[3];
  if (stream.ReadBigEndian32(head, 3) != 3) return false;
  reserved = head[1];
  const std::uint32_t count = head[2];
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 2;
  if (bytes > size - 12u || bytes > stream.Remaining()) return false;
  std::vector<std::uint16_t> raw(count);
  if (count != 0 &&
      stream.ReadBigEndian16(raw.data(), count) != static_cast<std::int32_t>(count))
    return false;
  std::vector<float> entries(count);
  for (std::uint32_t i = 0; i < count; ++i) entries[i] = raw[i] / 65535.0f;
  SetTable(std::move(entries));
  return true;
}

void MinIccTagCurve::Prepare() { max_index = static_cast<std::uint32_t>(table.size()) - 1; }

// The u8Fixed8Number exponent of a one-entry curve.
float MinIccTagCurve::Gamma() const { return static_cast<float>(table[0] * 65535.0 / 256.0); }

namespace {

// std::fmin(1.0f, v), NaN giving 1 as there, without the library call.
float AtMostOne(float v) { return v < 1.0f ? v : 1.0f; }

}  // namespace

float MinIccTagCurve::Evaluate(float x) const {
  const float v = x < 0.0f ? 0.0f : AtMostOne(x);
  const std::size_t count = table.size();
  if (count == 0) return v;
  if (count == 1) return std::pow(v, Gamma());
  const float p = static_cast<float>(max_index) * v;
  // A float product of a very long table may round past the last index.
  std::uint32_t i = static_cast<std::uint32_t>(p);
  if (i > max_index) i = max_index;
  const float y = table[i];
  if (i == max_index) return y;
  return AtMostOne(y + (p - static_cast<float>(i)) * (table[i + 1] - y));
}

bool MinIccTagCurve::IsIdentity() const {
  const std::size_t count = table.size();
  if (count == 0) return true;
  if (count == 1) {
    const double g = Gamma();
    return g > 0.9999998999999988 && g < 1.0000001000000012;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const float expected = static_cast<float>(i) / static_cast<float>(max_index);
    if (!(std::fabs(table[i] - expected) <= 1e-7f)) return false;
  }
  return true;
}

std::unique_ptr<MinIccTag> CreateTagForType(std::uint32_t type_signature) {
  switch (type_signature) {
    case IccSignature("XYZ "): return std::make_unique<MinIccTagXYZ>();
    case IccSignature("curv"): return std::make_unique<MinIccTagCurve>();
    case IccSignature("mft1"): return std::make_unique<MinIccTagLut8>();
    case IccSignature("mft2"): return std::make_unique<MinIccTagLut16>();
    default: return std::make_unique<MinIccTagUnknown>();
  }
}

}  // namespace piximgio
