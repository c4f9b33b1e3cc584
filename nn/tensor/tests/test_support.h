#pragma once
// Shared helpers of the nn/tensor tests: the generator the fixture script
// also uses, fixture reading, tensors from values and exception texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra::testing {

// make_fixtures.py's lcg(): x = x * 1664525 + 1013904223 (mod 2^32).
inline std::vector<std::uint32_t> Lcg(std::uint32_t seed, std::size_t n) {
  std::vector<std::uint32_t> r(n);
  for (auto& v : r) v = seed = seed * 1664525u + 1013904223u;
  return r;
}

// k * 2^-23 - 1 in [-1, 1), exact in float.
inline std::vector<float> LcgFloats(std::uint32_t seed, std::size_t n) {
  std::vector<float> r;
  for (std::uint32_t v : Lcg(seed, n)) r.push_back(static_cast<float>(v >> 8) * 0x1p-24f * 2.0f - 1.0f);
  return r;
}

inline std::vector<std::int32_t> LcgInts(std::uint32_t seed, std::size_t n) {
  std::vector<std::int32_t> r;
  for (std::uint32_t v : Lcg(seed, n)) r.push_back(static_cast<std::int32_t>(v));
  return r;
}

template <typename T>
std::vector<T> ReadFixture(const std::string& name) {
  std::ifstream f("data/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<T> r(bytes.size() / sizeof(T));
  if (!r.empty()) std::memcpy(r.data(), bytes.data(), r.size() * sizeof(T));
  return r;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream f("data/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An owning float tensor holding values in storage order.
inline std::unique_ptr<CPUMatrixFloat> Tensor(const TensorShape& s, const std::vector<float>& values) {
  auto t = std::make_unique<CPUMatrixFloat>(s);
  EXPECT_EQ(values.size(), t->size());
  if (!values.empty()) std::memcpy(t->floats(), values.data(), values.size() * 4);
  return t;
}

// The next n values of a fixture read in order.
inline std::vector<float> Part(const std::vector<float>& all, std::size_t& at, std::size_t n) {
  EXPECT_LE(at + n, all.size());
  std::vector<float> r(all.begin() + at, all.begin() + std::min(all.size(), at + n));
  at += n;
  return r;
}

inline std::vector<float> Values(const IMatrix2& t) {
  std::vector<float> r;
  for (std::uint64_t i = 0; i < t.sampleSize(); ++i)
    for (std::uint64_t n = 0; n < t.batchSize(); ++n) r.push_back(t.data<float>()[i * t.rowStride() + n]);
  return r;
}

inline std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Equal bit patterns, except that any NaN matches any NaN.
inline ::testing::AssertionResult SameFloats(const std::vector<float>& got,
                                             const std::vector<float>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool bothNan = got[i] != got[i] && want[i] != want[i];
    if (!bothNan && Bits(got[i]) != Bits(want[i]))
      return ::testing::AssertionFailure()
             << "element " << i << ": " << got[i] << " (0x" << std::hex << Bits(got[i])
             << ") instead of " << want[i] << " (0x" << Bits(want[i]) << ")";
  }
  return ::testing::AssertionSuccess();
}

// Within `ulps` units in the last place (for results of expf and logf, which
// may differ by one unit from a correctly rounded reference); NaN matches NaN.
inline ::testing::AssertionResult WithinUlps(const std::vector<float>& got,
                                             const std::vector<float>& want, std::uint32_t ulps) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  const auto ordered = [](float v) {
    const std::int64_t i = static_cast<std::int32_t>(Bits(v));
    return i < 0 ? -(i & 0x7FFFFFFF) : i;
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != got[i] && want[i] != want[i]) continue;
    const std::int64_t d = ordered(got[i]) - ordered(want[i]);
    if (d > static_cast<std::int64_t>(ulps) || -d > static_cast<std::int64_t>(ulps))
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " instead of "
                                           << want[i] << " (" << d << " units apart)";
  }
  return ::testing::AssertionSuccess();
}

// The text of the std::runtime_error that f throws ("" when none).
inline std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace nnalgebra::testing
