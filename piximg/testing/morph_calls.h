#pragma once
// The morphology operations of both families by run-time choice, for tests
// and benchmarks that walk tables of cases: the run-time family's erosion,
// dilation, opening (its erosion, then its dilation in place) and closing,
// and the 27 typed operations that exist.

#include <cstdint>
#include <type_traits>

#include "piximg/morphology.h"

namespace piximg_test {

enum class MorphOp { kErode, kDilate, kOpen, kClose };

// What RunTyped answers for a combination that has no typed operation.
inline constexpr int kNoTypedMember = -100;

template <typename T>
int RunRunTime(MorphOp op, BorderOption bo, PixImg& dst, const PixImg& src, int wx, int wy,
               const T* value) {
  switch (op) {
    case MorphOp::kErode: return MorphImage(&dst, &src, wx, wy, COOP_MIN, bo, value);
    case MorphOp::kDilate: return MorphImage(&dst, &src, wx, wy, COOP_MAX, bo, value);
    case MorphOp::kOpen: {
      const int rc = MorphImage(&dst, &src, wx, wy, COOP_MIN, bo, value);
      return rc < 0 ? rc : MorphImage(&dst, &dst, wx, wy, COOP_MAX, bo, value);
    }
    default: return CloseImage(&dst, &src, wx, wy, bo, value);
  }
}

template <typename T>
int RunTyped(MorphOp op, BorderOption bo, PixImg& dst, const PixImg& src, int wx, int wy, const T* v) {
#define QZ_TYPED(OP, FN, TYPE, BO) \
  if (op == MorphOp::OP && bo == BO) return piximg::FN<TYPE, BO>(dst, src, wx, wy, v);
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    QZ_TYPED(kDilate, MorphDilate, std::uint8_t, BO_IGNORE)
    QZ_TYPED(kDilate, MorphDilate, std::uint8_t, BO_REPEAT)
    QZ_TYPED(kDilate, MorphDilate, std::uint8_t, BO_CYCLIC)
    QZ_TYPED(kDilate, MorphDilate, std::uint8_t, BO_SYMMETRIC)
    QZ_TYPED(kDilate, MorphDilate, std::uint8_t, BO_VOID)
    QZ_TYPED(kErode, MorphErode, std::uint8_t, BO_IGNORE)
    QZ_TYPED(kErode, MorphErode, std::uint8_t, BO_REPEAT)
    QZ_TYPED(kErode, MorphErode, std::uint8_t, BO_SYMMETRIC)
    QZ_TYPED(kErode, MorphErode, std::uint8_t, BO_CONSTANT)
    QZ_TYPED(kErode, MorphErode, std::uint8_t, BO_VOID)
    QZ_TYPED(kOpen, MorphOpen, std::uint8_t, BO_REPEAT)
    QZ_TYPED(kOpen, MorphOpen, std::uint8_t, BO_CYCLIC)
    QZ_TYPED(kOpen, MorphOpen, std::uint8_t, BO_SYMMETRIC)
    QZ_TYPED(kOpen, MorphOpen, std::uint8_t, BO_CONSTANT)
    QZ_TYPED(kOpen, MorphOpen, std::uint8_t, BO_VOID)
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    QZ_TYPED(kDilate, MorphDilate, std::uint16_t, BO_REPEAT)
    QZ_TYPED(kErode, MorphErode, std::uint16_t, BO_REPEAT)
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    QZ_TYPED(kDilate, MorphDilate, std::int32_t, BO_REPEAT)
    QZ_TYPED(kErode, MorphErode, std::int32_t, BO_REPEAT)
    QZ_TYPED(kOpen, MorphOpen, std::int32_t, BO_SYMMETRIC)
  } else if constexpr (std::is_same_v<T, real32_t>) {
    QZ_TYPED(kDilate, MorphDilate, real32_t, BO_SYMMETRIC)
    QZ_TYPED(kErode, MorphErode, real32_t, BO_REPEAT)
    QZ_TYPED(kErode, MorphErode, real32_t, BO_SYMMETRIC)
    QZ_TYPED(kOpen, MorphOpen, real32_t, BO_REPEAT)
    QZ_TYPED(kOpen, MorphOpen, real32_t, BO_SYMMETRIC)
    QZ_TYPED(kOpen, MorphOpen, real32_t, BO_CONSTANT)
    QZ_TYPED(kOpen, MorphOpen, real32_t, BO_VOID)
  }
#undef QZ_TYPED
  return kNoTypedMember;
}

}  // namespace piximg_test
