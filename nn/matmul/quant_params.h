#pragma once
// Quantisation records of one whole matrix (there are no per-row or per-column
// parameters). A code q stands for scale x (q - zero_point).

#include <cstdint>

// Unsigned 8-bit codes: 0..255, or 0..254 when levels255 is set.
struct LinQuantU8Params {
  std::uint8_t zero_point = 0;
  float scale = 1.0f;
  bool levels255 = false;
};

// Signed codes within -(levels >> 1)..+(levels >> 1); 31 levels give the
// 5-bit range -15..15. `levels` is odd in a usable record.
struct LinQuantS5Params {
  std::int8_t zero_point = 0;
  std::uint8_t levels = 0;
  float scale = 1.0f;
};
