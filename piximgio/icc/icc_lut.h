#pragma once
// The lut tags of an ICC profile (lut8Type "mft1", lut16Type "mft2") and the
// pieces they are made of: the multi-dimensional grid (CLUT), the 3x3 matrix
// and the curve sets, under their common base MinIccMBB.
//
// A lut tag is read only when its shape fits the model: 1 to 16 input
// channels, at least 2 grid points, and a grid whose entries fit both 32 bits
// and the bytes of the tag. Anything else fails the read.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "piximgio/icc/icc_memory_stream.h"
#include "piximgio/icc/icc_tag.h"

namespace piximgio {

inline constexpr int kIccMaxGridInputs = 16;

class MinIccCLUT {
 public:
  MinIccCLUT(int input_channels, int output_channels)
      : inputs(static_cast<std::uint8_t>(input_channels)),
        outputs(static_cast<std::uint16_t>(output_channels)) {}
  MinIccCLUT(const MinIccCLUT&) = delete;
  MinIccCLUT& operator=(const MinIccCLUT&) = delete;
  virtual ~MinIccCLUT() = default;

  // Every input axis gets g points; strides and the point count follow.
  // False (nothing allocated) when there would be no entries.
  bool SetGrid(int g);
  // Reads output channels x grid points entries of precision 1 (bytes / 255)
  // or 2 (u16 / 65535) in file order; false when they exceed bytes_available,
  // for another precision, or on a short read.
  bool ReadEntries(std::uint64_t bytes_available, MinIccMemoryStream& stream, int precision);

  // Evaluation tables: largest index per axis, the 2^inputs cell corners.
  void Prepare();
  // Quadrilinear interpolation of a 4-input grid; dst may be src. Needs
  // Prepare and at least 2 points on every axis.
  void Interpolate4D(float* dst, const float* src) const;

  // Whether every axis has at least 2 points and the entries are present.
  bool CanInterpolate() const;

  std::uint8_t inputs;
  std::uint16_t outputs;
  std::uint8_t precision = 2;
  std::array<std::uint8_t, kIccMaxGridInputs> grid_points{};
  std::uint32_t grid_point_count = 0;
  std::array<std::uint32_t, kIccMaxGridInputs> stride{};  // in floats
  std::vector<float> entries;

  std::array<std::uint8_t, kIccMaxGridInputs> largest_index{};
  std::uint32_t corner_count = 0;
  std::vector<std::uint32_t> corner_offsets;
};

class MinIccMatrix {
 public:
  MinIccMatrix() = default;
  MinIccMatrix(const MinIccMatrix&) = delete;
  MinIccMatrix& operator=(const MinIccMatrix&) = delete;
  virtual ~MinIccMatrix() = default;
  // v <- e v (row-major), plus the offsets when they are used.
  virtual void Multiply(float* v) const;
  virtual bool IsIdentity() const;

  std::array<float, 9> e{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> offsets{};
  bool use_offsets = false;
};

using MinIccCurveSet = std::vector<std::unique_ptr<MinIccTagCurve>>;

// Base of the multi-dimensional tables. With the input-matrix flag set, curve
// sets B and M hold one curve per input channel and set A one per output
// channel; lut tags put their input tables in B and output tables in A.
class MinIccMBB : public MinIccTag {
 public:
  ~MinIccMBB() override = default;
  bool IsMBB() const override { return true; }

  virtual int EntryPrecision() const { return 2; }
  virtual bool HasInputMatrix() const { return has_input_matrix; }
  virtual bool UsesLegacyLabEncoding() const { return false; }
  virtual void SetSpaces(std::uint32_t input, std::uint32_t output);

  // A zeroed set A of the right length (one per output channel here).
  void AllocateCurvesA();

  bool has_input_matrix = false;
  bool m_as_b = false;
  std::uint8_t input_channels = 0;
  std::uint8_t output_channels = 0;
  std::uint32_t input_space = 0x3F3F3F3Fu;
  std::uint32_t output_space = 0x3F3F3F3Fu;
  MinIccCurveSet curves_a;
  MinIccCurveSet curves_m;
  MinIccCurveSet curves_b;
  std::unique_ptr<MinIccCLUT> clut;
  std::unique_ptr<MinIccMatrix> matrix;
  std::uint8_t reserved_byte = 0;
};

// Common reader of lut8Type and lut16Type.
class MinIccTagLut : public MinIccMBB {
 public:
  MinIccTagLut() { has_input_matrix = true; }
  void SetSpaces(std::uint32_t input, std::uint32_t output) override;
  bool ReadBody(std::uint32_t size, MinIccMemoryStream& stream) override;

  std::array<float, 9> e{1, 0, 0, 0, 1, 0, 0, 0, 1};  // the tag's 3x3 matrix, row-major

 protected:
  // Reads the table entry counts that follow the matrix (lut16 only).
  virtual bool ReadTableSizes(MinIccMemoryStream& stream, std::uint32_t& in_entries,
                              std::uint32_t& out_entries) = 0;
  // Reads one curve of n entries of this tag's precision.
  bool ReadTable(MinIccMemoryStream& stream, std::uint64_t end, std::uint32_t n,
                 std::unique_ptr<MinIccTagCurve>& curve) const;
};

class MinIccTagLut16 : public MinIccTagLut {
 public:
  std::uint32_t TypeSignature() const override;
  int EntryPrecision() const override { return 2; }
  bool UsesLegacyLabEncoding() const override { return true; }

 protected:
  bool ReadTableSizes(MinIccMemoryStream& stream, std::uint32_t& in_entries,
                      std::uint32_t& out_entries) override;
};

class MinIccTagLut8 : public MinIccTagLut {
 public:
  std::uint32_t TypeSignature() const override;
  int EntryPrecision() const override { return 1; }

 protected:
  bool ReadTableSizes(MinIccMemoryStream& stream, std::uint32_t& in_entries,
                      std::uint32_t& out_entries) override;
};

}  // namespace piximgio
