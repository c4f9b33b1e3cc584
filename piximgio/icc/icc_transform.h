#pragma once
// One stage of the ICC colour transform: a profile turned into a function
// from its source space to its destination space. The only concrete stage is
// MinIccXform4DLut, a lut8/lut16 table with four inputs (CMYK or any
// four-colour space) evaluated as input curves, a quadrilinear grid and
// output curves. Statuses: 0 success, 3 no usable media white, 5 a table the
// stage cannot evaluate.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "piximgio/icc/icc_lut.h"
#include "piximgio/icc/icc_profile.h"

namespace piximgio {

class MinIccXform;

// Per-pixel scratch of one stage inside an apply chain.
class MinIccApplyXform {
 public:
  explicit MinIccApplyXform(const MinIccXform* xform) : xform(xform) {}
  virtual ~MinIccApplyXform() = default;
  virtual std::uint32_t Kind() const { return 0x7FFFFFF; }

  const MinIccXform* xform;  // not owned
  // The adjusted PCS value an output stage feeds to its four-input table;
  // the slots past the three PCS values stay 0.
  std::array<float, 4> scratch{};
};

class MinIccXform {
 public:
  MinIccXform(std::unique_ptr<MinIccProfile> profile, bool is_input, std::uint32_t intent,
              std::uint32_t interpolation);
  MinIccXform(const MinIccXform&) = delete;
  MinIccXform& operator=(const MinIccXform&) = delete;
  virtual ~MinIccXform() = default;

  virtual std::uint32_t Kind() const = 0;
  // Media white and PCS adjustment; the concrete stage adds its table checks.
  virtual int Prepare();
  virtual std::unique_ptr<MinIccApplyXform> CreateApplyState(int* status) const;
  virtual void Transform(MinIccApplyXform& state, float* dst, const float* src) const = 0;
  virtual void TransformDirect(float* dst, const float* src) const = 0;
  virtual std::uint32_t SourceSpace() const;
  virtual std::uint32_t DestinationSpace() const;
  virtual bool UsesLegacyLabEncoding() const { return false; }
  virtual bool IsVersion2Profile() const;
  virtual std::vector<std::unique_ptr<MinIccTag>> TakeInputCurves() = 0;
  virtual std::vector<std::unique_ptr<MinIccTag>> TakeOutputCurves() = 0;
  virtual bool SkipsPcsClipping() const { return false; }
  virtual bool UsesV4PerceptualMedium() const { return true; }

  // Scales and offsets a PCS value in XYZ units (through XYZ for a Lab PCS).
  void AdjustPcs(float* dst, const float* src) const;

  const MinIccProfile* Profile() const { return profile_.get(); }
  bool IsInput() const { return is_input_; }
  std::uint32_t Intent() const { return intent_; }
  bool AdjustsPcs() const { return adjust_pcs_; }
  const std::array<float, 3>& MediaWhite() const { return media_white_; }
  const std::array<float, 3>& PcsScale() const { return pcs_scale_; }
  const std::array<float, 3>& PcsOffset() const { return pcs_offset_; }

 protected:
  std::unique_ptr<MinIccProfile> profile_;
  bool is_input_;
  std::uint32_t intent_;
  std::array<float, 3> media_white_{};
  std::uint32_t interpolation_;
  bool adjust_pcs_ = false;
  std::array<float, 3> pcs_scale_{1.0f, 1.0f, 1.0f};
  std::array<float, 3> pcs_offset_{};
};

class MinIccXform4DLut : public MinIccXform {
 public:
  // The stage for a profile, or null (transform kind other than 0, no
  // A2B/D2B table, or a data colour space other than CMYK or 4CLR). On
  // success the stage owns the profile; on failure the profile is returned
  // untouched in `profile`.
  static std::unique_ptr<MinIccXform4DLut> CreateLutTransform(
      std::unique_ptr<MinIccProfile>& profile, bool is_input, std::uint32_t intent,
      std::uint32_t interpolation, std::uint32_t transform_kind, bool prefer_d2b);

  std::uint32_t Kind() const override { return 2; }
  // Also 5 unless the table has 4 inputs, exactly 3 outputs (the PCS), its
  // curves, and a grid of at least 2 points per axis with its entries.
  int Prepare() override;
  void Transform(MinIccApplyXform& state, float* dst, const float* src) const override;
  void TransformDirect(float* dst, const float* src) const override;
  bool UsesLegacyLabEncoding() const override;
  std::vector<std::unique_ptr<MinIccTag>> TakeInputCurves() override;
  std::vector<std::unique_ptr<MinIccTag>> TakeOutputCurves() override;

  const MinIccMBB* Table() const { return table_; }
  bool AppliesInputCurves() const { return apply_input_curves_; }
  bool AppliesOutputCurves() const { return apply_output_curves_; }

 private:
  MinIccXform4DLut(std::unique_ptr<MinIccProfile> profile, bool is_input, std::uint32_t intent,
                   std::uint32_t interpolation, MinIccMBB* table)
      : MinIccXform(std::move(profile), is_input, intent, interpolation), table_(table) {}
  void Evaluate(float* dst, const float* src) const;

  MinIccMBB* table_;  // a tag of the profile
  bool apply_input_curves_ = false;
  bool apply_output_curves_ = false;
};

}  // namespace piximgio
