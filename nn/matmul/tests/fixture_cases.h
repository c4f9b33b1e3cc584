#pragma once
// The operand sets of tests/data/cases.txt, rebuilt from the same splitmix64
// stream as tests/data/make_fixtures.py, and their expected products.

#include <cstdint>
#include <string>
#include <vector>

namespace matmul_test {

struct SplitMix {
  std::uint64_t state;
  std::uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float Real() { return static_cast<float>(static_cast<double>(Next() >> 40) * 0x1p-23 - 1.0); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }
  std::int8_t Code(int half) {
    return static_cast<std::int8_t>(static_cast<int>((Next() >> 32) % static_cast<std::uint64_t>(2 * half + 1)) - half);
  }
  std::int32_t Int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Next() >> 32)); }
};

struct FixtureCase {
  std::string kind;
  std::int64_t rows = 0, n = 0, k = 0, kc = -1, pad = 0, opad = 0;
  bool bias = false;
  std::int64_t seed = 0, lz = 0, rz = 0, llev = 0, rlev = 0, levels = 0, bias_scale = 1;
  float ls = 1, rs = 1;
  std::uint64_t expected[3] = {};  // byte offsets in expected.bin, per flavour

  std::string Name() const;
};

std::vector<FixtureCase> LoadCases();
const std::vector<std::uint8_t>& ExpectedBlob();

}  // namespace matmul_test
