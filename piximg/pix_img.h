#pragma once
// The image record of the procedural image core and the vocabulary shared by
// every operation over it: sample types, their lookups, option enumerations
// and the small geometry records.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Sample type spellings used as template arguments. One-bit and half-precision
// samples are never handled as C++ values, only as bits, so they are tag types.
struct uint1_t {
  std::uint8_t bits;
};
struct real16_t {
  std::uint16_t bits;
};
using real32_t = float;
using real64_t = double;

// Result of an operation of the image core: 0 or a negative code of its
// family (see result_codes.h for their names).
using MinResult = int;

// The plain core functions' codes: MR_NO_ERRORS, MR_BAD_ARGS, ...
#define QZ_MIN_RESULT_CODES(X) \
  X(NO_ERRORS, 0)              \
  X(BAD_ARGS, -1)              \
  X(NO_MEMORY, -2)             \
  X(NOT_IMPLEMENTED, -3)       \
  X(INTERNAL_ERROR, -4)        \
  X(FILE_ERROR, -5)            \
  X(NOT_SUPPORTED, -6)         \
  X(BAD_STATE, -7)             \
  X(NO_SENSE, -8)

// The piximg and piximgio operations' codes (success is 0, which this family
// leaves unnamed).
#define QZ_PIXIMG_ERROR_CODES(X) \
  X(CONTRACT_VIOLATION, -1)      \
  X(MEMORY_ERROR, -2)            \
  X(IO_ERROR, -3)                \
  X(FORMAT_ERROR, -4)            \
  X(ENV_ERROR, -5)               \
  X(INTERNAL_ERROR, -6)          \
  X(STRIPPED_VERSION, -7)        \
  X(NOT_IMPLEMENTED, -8)

enum MinResultCode : int {
#define QZ_MIN_RESULT_ENUMERATOR(name, value) MR_##name = value,
  QZ_MIN_RESULT_CODES(QZ_MIN_RESULT_ENUMERATOR)
#undef QZ_MIN_RESULT_ENUMERATOR
};

namespace piximg {
enum ErrorCode : int {
#define QZ_PIXIMG_ERROR_ENUMERATOR(name, value) name = value,
  QZ_PIXIMG_ERROR_CODES(QZ_PIXIMG_ERROR_ENUMERATOR)
#undef QZ_PIXIMG_ERROR_ENUMERATOR
};
}  // namespace piximg

enum PixTyp : std::int32_t {
  TYP_NONE = -1,
  TYP_UINT1 = 0,
  TYP_UINT8 = 1,
  TYP_UINT16 = 2,
  TYP_UINT32 = 3,
  TYP_UINT64 = 4,
  TYP_INT8 = 5,
  TYP_INT16 = 6,
  TYP_INT32 = 7,
  TYP_INT64 = 8,
  TYP_REAL16 = 9,
  TYP_REAL32 = 10,
  TYP_REAL64 = 11,
};

enum AllocationOption : std::int32_t { AO_EMPTY = 0, AO_PREALLOCATED = 1 };

enum BorderOption : std::int32_t {
  BO_IGNORE = 0,
  BO_REPEAT = 1,
  BO_CYCLIC = 2,
  BO_SYMMETRIC = 3,
  BO_CONSTANT = 4,
  BO_VOID = 5,
};

enum QualityOption : std::int32_t { QO_PIXEL = 0, QO_SUBPIXEL = 1 };

enum DirectionOption : std::int32_t { DO_VERTICAL = 1, DO_HORIZONTAL = 16, DO_BOTH = 17 };

enum AngleRangeOption : std::int32_t {
  ARO_0_45 = 0,
  ARO_45_90 = 1,
  ARO_90_135 = 2,
  ARO_315_0 = 3,
  ARO_315_45 = 4,
  ARO_45_135 = 5,
  ARO_315_135 = 6,
  ARO_CTR_HOR = 7,
  ARO_CTR_VER = 8,
};

enum HoughDirectionOption : std::int32_t { HDO_RAW = 0, HDO_DESKEW = 1 };

enum PyramidScaleCategory : std::int32_t { PSC_NOMINAL = 0, PSC_ACTUAL = 1 };

enum PrecisionControl : std::int32_t { PC_PRECISE = 0, PC_MEDIUM = 1, PC_LOW = 2 };

enum BiOp : std::int32_t {
  BIOP_MIN = 1,
  BIOP_MAX = 2,
  BIOP_ADD = 3,
  BIOP_DIF = 4,
  BIOP_ADF = 5,
  BIOP_MUL = 6,
  BIOP_AVE = 7,
  BIOP_EUC = 8,
  BIOP_DIV = 9,
  BIOP_SSQ = 10,
  BIOP_POW = 15,
  BIOP_AND = 18,
  BIOP_OR = 19,
  BIOP_XOR = 20,
};

// Codes of the unary operations. They share one number space with BiOp, so
// that no code names both a two-operand and a one-operand operation.
enum UnOp : std::int32_t {
  UNOP_NEG = 11,
  UNOP_ABS = 12,
  UNOP_SQRT = 13,
  UNOP_RCP = 14,
  UNOP_NOT = 16,
  UNOP_INV = 17,
  UNOP_LOG = 21,
  UNOP_EXP = 22,
};

// Compile-time selector of the record checks: a CT_CONTRACT check answers 0 or
// -1, a CT_INFO check 0 (yes), 1 (no) or -1 (inconsistent record).
enum CheckType : std::int32_t { CT_CONTRACT = 0, CT_INFO = 1 };

// Header at the start of every pixel block the allocators obtain. Header and
// pixels are one block released with one free().
struct AllocationBlock {
  std::uint8_t* data;  // first byte of the pixel area
  std::int64_t stride;  // absolute row pitch in bytes
  std::int32_t rows;  // rows in the block
};

// A rectangle of samples somewhere in memory. A plain value: copied by
// assignment, all behaviour in free functions. An all-zero record is an empty
// prototype.
struct PixImg {
  std::int32_t scalar_type;  // PixTyp code, -1 for none
  std::int32_t height;
  std::int32_t width;
  std::int32_t channels;  // interleaved samples per pixel
  std::int32_t stride;  // signed byte distance between rows; negative = bottom-up
  std::int32_t is_owner;  // 1: FreeImage releases `allocation`
  std::uint8_t* p_zero_line;  // first byte of row 0
  AllocationBlock* allocation;  // block the rows lie in, null for wrapped memory
};

// Geometry records of the image core, one template per shape so that the
// integer, float and double forms share their field layout.
namespace qz {
template <typename T>
struct pnt2 {
  T x;
  T y;
};
template <typename T>
struct size2 {
  T width;
  T height;
};
template <typename T>
struct rect2 {
  T x;
  T y;
  T width;
  T height;
};
template <typename T>
struct segm2 {
  pnt2<T> a;
  pnt2<T> b;
};
// Corners a, b, c, d (index 0 to 3): top-left, top-right, bottom-right,
// bottom-left in image coordinates.
template <typename T>
struct quad2 {
  pnt2<T> a;
  pnt2<T> b;
  pnt2<T> c;
  pnt2<T> d;
};
}  // namespace qz

using MinPoint2i = qz::pnt2<std::int32_t>;
using MinPoint2f = qz::pnt2<float>;
using MinSegm2i = qz::segm2<std::int32_t>;
using MinRect = qz::rect2<std::int32_t>;
using MinSize = qz::size2<std::int32_t>;
using MinQuad2f = qz::quad2<float>;
using MinQuad2d = qz::quad2<double>;
using MinQuad = qz::quad2<std::int32_t>;

// Strong type for a byte count (fill pattern sizes); 0 means "one whole pixel".
namespace m1n {
struct ByteSize {
  std::uint64_t value = 0;
  constexpr ByteSize() = default;
  constexpr ByteSize(std::uint64_t v) : value(v) {}  // NOLINT: implicit by design
};
}  // namespace m1n

// Type lookups. Every lookup answers -1 for a code outside 0..11.
constexpr int ClassOfPixType(int type) {
  constexpr int kClass[12] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
  return type >= 0 && type < 12 ? kClass[type] : -1;
}
constexpr int LogBitSizeOfPixType(int type) {
  constexpr int kLog[12] = {0, 3, 4, 5, 6, 3, 4, 5, 6, 4, 5, 6};
  return type >= 0 && type < 12 ? kLog[type] : -1;
}
constexpr int ByteSizeOfPixType(int type) {
  constexpr int kBytes[12] = {-1, 1, 2, 4, 8, 1, 2, 4, 8, 2, 4, 8};
  return type >= 0 && type < 12 ? kBytes[type] : -1;
}
constexpr int PixTypeFromClassAndLogBitSize(int type_class, int log_bits) {
  constexpr int kTable[7][3] = {
      {TYP_UINT1, TYP_NONE, TYP_NONE}, {TYP_NONE, TYP_NONE, TYP_NONE},
      {TYP_NONE, TYP_NONE, TYP_NONE},  {TYP_UINT8, TYP_INT8, TYP_NONE},
      {TYP_UINT16, TYP_INT16, TYP_REAL16}, {TYP_UINT32, TYP_INT32, TYP_REAL32},
      {TYP_UINT64, TYP_INT64, TYP_REAL64},
  };
  if (type_class < 0 || type_class > 2 || log_bits < 0 || log_bits > 6) return TYP_NONE;
  return kTable[log_bits][type_class];
}

// The PixTyp code of a template sample type.
template <typename T>
struct PixTypeOf;
template <> struct PixTypeOf<uint1_t> { static constexpr int value = TYP_UINT1; };
template <> struct PixTypeOf<std::uint8_t> { static constexpr int value = TYP_UINT8; };
template <> struct PixTypeOf<std::uint16_t> { static constexpr int value = TYP_UINT16; };
template <> struct PixTypeOf<std::uint32_t> { static constexpr int value = TYP_UINT32; };
template <> struct PixTypeOf<std::uint64_t> { static constexpr int value = TYP_UINT64; };
template <> struct PixTypeOf<std::int8_t> { static constexpr int value = TYP_INT8; };
template <> struct PixTypeOf<std::int16_t> { static constexpr int value = TYP_INT16; };
template <> struct PixTypeOf<std::int32_t> { static constexpr int value = TYP_INT32; };
template <> struct PixTypeOf<std::int64_t> { static constexpr int value = TYP_INT64; };
template <> struct PixTypeOf<real16_t> { static constexpr int value = TYP_REAL16; };
template <> struct PixTypeOf<real32_t> { static constexpr int value = TYP_REAL32; };
template <> struct PixTypeOf<real64_t> { static constexpr int value = TYP_REAL64; };
template <typename T>
inline constexpr int kPixTypeOf = PixTypeOf<T>::value;

// Derived sizes, identical for every operation of the core. They read the
// format fields only and trust them; validate the record first.
inline int PixelBits(const PixImg& img) {
  return img.channels << LogBitSizeOfPixType(img.scalar_type);
}
inline int RowBytes(const PixImg& img) {
  return (img.width * PixelBits(img) + 7) >> 3;
}
// Address of row y (64-bit arithmetic on the sign-extended stride).
inline std::uint8_t* RowPtr(const PixImg& img, std::int64_t y) {
  return img.p_zero_line + y * static_cast<std::int64_t>(img.stride);
}
