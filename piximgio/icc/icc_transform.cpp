// The four-input lut stage of the ICC colour transform.

#include "piximgio/icc/icc_transform.h"

#include <algorithm>

#include "piximgio/icc/color_conversions.h"
#include "piximgio/icc/icc_signature.h"

namespace piximgio {
namespace {

bool IsPcsSpace(std::uint32_t space) { return space == kIccSpaceXyz || space == kIccSpaceLab; }

}  // namespace

MinIccXform::MinIccXform(std::unique_ptr<MinIccProfile> profile, bool is_input,
                         std::uint32_t intent, std::uint32_t interpolation)
    : profile_(std::move(profile)), is_input_(is_input), intent_(intent),
      interpolation_(interpolation) {}

bool MinIccXform::IsVersion2Profile() const {
  return profile_ == nullptr || profile_->version < 0x04000000u;
}

std::uint32_t MinIccXform::SourceSpace() const {
  if (profile_ == nullptr) return kIccNotSet;
  std::uint32_t device = profile_->color_space;
  if (profile_->device_class != kIccClassAbstract) {
    if (device == kIccSpaceXyz) device = kIccSpaceDeviceXyz;
    if (device == kIccSpaceLab) device = kIccSpaceDeviceLab;
  }
  return is_input_ ? device : profile_->pcs;
}

std::uint32_t MinIccXform::DestinationSpace() const {
  if (profile_ == nullptr) return kIccNotSet;
  std::uint32_t device = profile_->color_space;
  if (profile_->device_class != kIccClassAbstract) {
    if (device == kIccSpaceXyz) device = kIccSpaceDeviceXyz;
    if (device == kIccSpaceLab) device = kIccSpaceDeviceLab;
  }
  return is_input_ ? profile_->pcs : device;
}

int MinIccXform::Prepare() {
  adjust_pcs_ = false;
  pcs_scale_ = {1.0f, 1.0f, 1.0f};
  pcs_offset_ = {0.0f, 0.0f, 0.0f};
  if (profile_ == nullptr) return 3;
  const MinIccProfile& p = *profile_;
  if (intent_ == 3) {
    const auto* white = dynamic_cast<const MinIccTagXYZ*>(p.LookUpTag(IccSignature("wtpt")));
    // An XYZType media white without any triple is as good as none.
    if (white == nullptr || white->TypeSignature() != kIccSpaceXyz || white->triples.empty())
      return 3;
    media_white_ = {white->triples[0].x, white->triples[0].y, white->triples[0].z};
    const bool same = media_white_[0] == p.illuminant[0] && media_white_[1] == p.illuminant[1] &&
                      media_white_[2] == p.illuminant[2];
    if (!same && IsPcsSpace(p.pcs)) {
      for (int i = 0; i < 3; ++i) {
        // A zero illuminant (or, for an output stage, a zero media white)
        // would make the scale infinite.
        if (p.illuminant[i] == 0.0f || (!is_input_ && media_white_[i] == 0.0f)) return 3;
        const float q = media_white_[i] / p.illuminant[i];
        pcs_scale_[i] = is_input_ ? q : 1.0f / q;
      }
      adjust_pcs_ = true;
    }
  } else if (intent_ == 0) {
    if ((IsVersion2Profile() || !UsesV4PerceptualMedium()) && IsPcsSpace(p.pcs) &&
        p.device_class != kIccClassAbstract) {
      adjust_pcs_ = true;
      if (is_input_) {
        pcs_scale_ = {0.99651527f, 0.99652690f, 0.99652082f};
        pcs_offset_ = {0.0016800256f, 0.0017365766f, 0.0014350219f};
      } else {
        pcs_scale_ = {1.0034969f, 1.0034852f, 1.0034913f};
        pcs_offset_ = {-0.0016859005f, -0.0017426289f, -0.0014400319f};
      }
    }
  }
  return 0;
}

std::unique_ptr<MinIccApplyXform> MinIccXform::CreateApplyState(int* status) const {
  if (status != nullptr) *status = 0;
  return std::make_unique<MinIccApplyXform>(this);
}

void MinIccXform::AdjustPcs(float* dst, const float* src) const {
  const std::uint32_t pcs = profile_ != nullptr ? profile_->pcs : 0;
  if (pcs == kIccSpaceLab) {
    constexpr float kLegacyToV4 = 65535.0f / 65280.0f;
    const bool legacy = UsesLegacyLabEncoding();
    if (legacy) {
      for (int i = 0; i < 3; ++i) dst[i] = src[i] * kLegacyToV4;
      LabPcsToXyzPcs(dst, dst, true);
    } else {
      LabPcsToXyzPcs(dst, src, true);
    }
    for (int i = 0; i < 3; ++i) dst[i] = dst[i] * pcs_scale_[i] + pcs_offset_[i];
    XyzPcsToLabPcs(dst, dst, true);
    if (legacy)
      for (int i = 0; i < 3; ++i) dst[i] = dst[i] * (65280.0f / 65535.0f);
  } else if (pcs == kIccSpaceXyz) {
    for (int i = 0; i < 3; ++i) dst[i] = src[i] * pcs_scale_[i] + pcs_offset_[i];
  } else if (dst != src) {
    std::copy(src, src + 3, dst);
  }
}

// ---- four-input lut stage ----------------------------------------------------

std::unique_ptr<MinIccXform4DLut> MinIccXform4DLut::CreateLutTransform(
    std::unique_ptr<MinIccProfile>& profile, bool is_input, std::uint32_t intent,
    std::uint32_t interpolation, std::uint32_t transform_kind, bool prefer_d2b) {
  if (transform_kind != 0 || profile == nullptr) return nullptr;
  const MinIccProfile& p = *profile;
  MinIccTag* tag = nullptr;
  if (prefer_d2b) {
    MinIccTag* d2b = p.LookUpTag(IccSignature("D2B0") + intent);
    if (d2b == nullptr && intent == 3) d2b = p.LookUpTag(IccSignature("D2B1"));
    if (d2b != nullptr && d2b->IsUsable()) tag = d2b;
  }
  if (tag == nullptr) {
    std::uint32_t sig = intent == 3 ? IccSignature("A2B1") : IccSignature("A2B0") + intent;
    if (p.LookUpTag(sig) == nullptr) sig = IccSignature("A2B0");
    tag = p.LookUpTag(sig);
  }
  if (tag == nullptr) return nullptr;
  if (p.color_space != kIccSpaceCmyk && p.color_space != kIccSpace4Clr) return nullptr;
  MinIccMBB* table = tag->IsMBB() ? static_cast<MinIccMBB*>(tag) : nullptr;
  return std::unique_ptr<MinIccXform4DLut>(
      new MinIccXform4DLut(std::move(profile), is_input, intent, interpolation, table));
}

bool MinIccXform4DLut::UsesLegacyLabEncoding() const {
  return table_ != nullptr && table_->UsesLegacyLabEncoding();
}

namespace {

bool AllPresent(const MinIccCurveSet& set, std::size_t count) {
  if (set.size() != count) return false;
  for (const auto& c : set)
    if (c == nullptr) return false;
  return true;
}

bool PrepareCurves(const MinIccCurveSet& set) {
  bool any_not_identity = false;
  for (const auto& c : set) {
    c->Prepare();
    if (!c->IsIdentity()) any_not_identity = true;
  }
  return any_not_identity;
}

}  // namespace

int MinIccXform4DLut::Prepare() {
  const int status = MinIccXform::Prepare();
  if (status != 0) return status;
  // Only a table that maps four inks to the three PCS values through a real
  // grid can be evaluated with the fixed buffers of the pixel path.
  if (table_ == nullptr || table_->input_channels != 4 || table_->output_channels != 3) return 5;
  if (!AllPresent(table_->curves_b, 4) || !AllPresent(table_->curves_a, 3)) return 5;
  if (table_->clut == nullptr || table_->clut->inputs != 4 || table_->clut->outputs != 3 ||
      !table_->clut->CanInterpolate())
    return 5;
  apply_input_curves_ = PrepareCurves(table_->curves_b);
  table_->clut->Prepare();
  apply_output_curves_ = PrepareCurves(table_->curves_a);
  return 0;
}

void MinIccXform4DLut::Evaluate(float* dst, const float* src) const {
  float buf[16] = {src[0], src[1], src[2], src[3]};
  if (apply_input_curves_)
    for (int i = 0; i < 4; ++i) buf[i] = table_->curves_b[i]->Evaluate(buf[i]);
  if (table_->clut != nullptr) table_->clut->Interpolate4D(buf, buf);
  const int outputs = std::min<int>(table_->output_channels, 16);
  if (apply_output_curves_)
    for (int i = 0; i < outputs; ++i) buf[i] = table_->curves_a[i]->Evaluate(buf[i]);
  std::copy(buf, buf + outputs, dst);
}

void MinIccXform4DLut::Transform(MinIccApplyXform& state, float* dst, const float* src) const {
  if (adjust_pcs_ && !is_input_) {
    AdjustPcs(state.scratch.data(), src);
    src = state.scratch.data();
  }
  Evaluate(dst, src);
  if (adjust_pcs_ && is_input_) AdjustPcs(dst, dst);
}

void MinIccXform4DLut::TransformDirect(float* dst, const float* src) const {
  if (adjust_pcs_ && !is_input_) {
    AdjustPcs(dst, src);
    src = dst;
  }
  Evaluate(dst, src);
  if (adjust_pcs_ && is_input_) AdjustPcs(dst, dst);
}

namespace {

std::vector<std::unique_ptr<MinIccTag>> EmptyClones(const MinIccCurveSet& set) {
  std::vector<std::unique_ptr<MinIccTag>> clones;
  for (const auto& c : set) clones.push_back(c != nullptr ? c->CloneEmpty() : nullptr);
  return clones;
}

}  // namespace

std::vector<std::unique_ptr<MinIccTag>> MinIccXform4DLut::TakeInputCurves() {
  if (!is_input_ || table_ == nullptr) return {};
  apply_input_curves_ = false;
  return EmptyClones(table_->curves_b);
}

std::vector<std::unique_ptr<MinIccTag>> MinIccXform4DLut::TakeOutputCurves() {
  if (is_input_ || table_ == nullptr) return {};
  apply_output_curves_ = false;
  return EmptyClones(table_->curves_a);
}

}  // namespace piximgio
