// Chaining of ICC transform stages and the per-pixel apply chain.

#include "piximgio/icc/icc_cmm.h"

#include <algorithm>

#include "piximgio/icc/color_conversions.h"

namespace piximgio {
namespace {

constexpr float kLegacyToV4 = 65535.0f / 65280.0f;
constexpr float kV4ToLegacy = 65280.0f / 65535.0f;

bool BothIn(std::uint32_t a, std::uint32_t b, std::uint32_t x, std::uint32_t y) {
  return (a == x || a == y) && (b == x || b == y);
}

// Spaces that follow each other without a conversion stage: equal ones, the
// two PCS, and the two four-colour device spaces.
bool SpacesChain(std::uint32_t source, std::uint32_t reference) {
  return source == reference || BothIn(source, reference, kIccSpaceXyz, kIccSpaceLab) ||
         BothIn(source, reference, kIccSpaceCmyk, kIccSpace4Clr);
}

float Clip(float v, bool no_clip) {
  if (no_clip) return v;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

// ---- PCS state -----------------------------------------------------------------

const float* MinIccPCS::ConvertForStage(const float* value, const MinIccXform& xform) {
  const std::uint32_t s = xform.SourceSpace();
  const bool s_is_lab = s == kIccSpaceLab;
  const bool wants_legacy = s_is_lab && xform.UsesLegacyLabEncoding();
  const bool no_clip = xform.SkipsPcsClipping();
  const float* result = value;
  if (is_legacy_lab && !wants_legacy) {
    for (int i = 0; i < 3; ++i) buffer[i] = Clip(value[i] * kLegacyToV4, no_clip);
    if (s == kIccSpaceXyz) LabPcsToXyzPcs(buffer.data(), buffer.data(), no_clip);
    result = buffer.data();
  } else if (!is_legacy_lab && wants_legacy) {
    if (space == kIccSpaceXyz) {
      XyzPcsToLabPcs(buffer.data(), value, no_clip);
      for (float& v : buffer) v *= kV4ToLegacy;
    } else {
      for (int i = 0; i < 3; ++i) buffer[i] = value[i] * kV4ToLegacy;
    }
    result = buffer.data();
  } else if (s != space) {
    if (space == kIccSpaceXyz && s_is_lab) {
      XyzPcsToLabPcs(buffer.data(), value, no_clip);
      result = buffer.data();
    } else if (space == kIccSpaceLab && s == kIccSpaceXyz) {
      LabPcsToXyzPcs(buffer.data(), value, no_clip);
      result = buffer.data();
    }
  }
  space = xform.DestinationSpace();
  is_legacy_lab = space == kIccSpaceLab && xform.UsesLegacyLabEncoding();
  return result;
}

// ---- apply chain -----------------------------------------------------------------

int MinIccApplyCmm::TransformPixel(float* dst, const float* src) {
  if (states.empty()) return 4;
  pcs->space = cmm->ModuleSourceSpace();
  pcs->is_legacy_lab = false;
  float stage_out[16];
  float stage_in[16];
  const float* value = src;
  const MinIccXform* last = nullptr;
  for (std::size_t i = 0; i < states.size(); ++i) {
    MinIccApplyXform& state = *states[i];
    last = state.xform;
    const float* v = pcs->ConvertForStage(value, *last);
    const bool is_last = i + 1 == states.size();
    float* out = is_last ? dst : stage_out;
    last->Transform(state, out, v);
    if (!is_last) {
      std::copy(stage_out, stage_out + 16, stage_in);
      value = stage_in;
    }
  }
  const bool no_clip = last->SkipsPcsClipping();
  const std::uint32_t destination = cmm->ModuleDestinationSpace();
  if (pcs->is_legacy_lab) {
    for (int i = 0; i < 3; ++i) dst[i] = Clip(dst[i] * kLegacyToV4, no_clip);
    if (destination == kIccSpaceXyz) LabPcsToXyzPcs(dst, dst, no_clip);
  } else if (pcs->space != destination) {
    if (pcs->space == kIccSpaceXyz)
      XyzPcsToLabPcs(dst, dst, no_clip);
    else if (pcs->space == kIccSpaceLab)
      LabPcsToXyzPcs(dst, dst, no_clip);
  }
  return 0;
}

// ---- module ----------------------------------------------------------------------

MinIccCmm::MinIccCmm(std::uint32_t source_space, std::uint32_t destination_space,
                     bool first_is_input)
    : last_was_input_(!first_is_input), source_space_(source_space),
      destination_space_(destination_space), last_space_(source_space) {}

std::unique_ptr<MinIccPCS> MinIccCmm::CreatePcsState() const {
  return std::make_unique<MinIccPCS>();
}

int MinIccCmm::AddProfile(MinIccProfile* profile, std::uint32_t intent,
                          std::uint32_t interpolation, std::uint32_t transform_kind,
                          bool prefer_d2b) {
  if (profile == nullptr) return 3;
  bool is_input = !last_was_input_;
  std::uint32_t source, destination;
  switch (transform_kind) {
    case 0:
      if (is_input) {
        source = profile->color_space;
        destination = profile->pcs;
      } else {
        if (profile->device_class == kIccClassLink) return 2;
        if (profile->device_class == kIccClassAbstract) {
          is_input = true;
          intent = 0;
        }
        source = profile->pcs;
        destination = profile->color_space;
      }
      break;
    case 2:
      source = destination = profile->pcs;
      is_input = false;
      break;
    case 3:
      source = profile->pcs;
      destination = kIccSpaceGamut;
      is_input = true;
      break;
    default: return 11;
  }

  if (transforms_.empty() && source_space_ == kIccNotSet) {
    source_space_ = last_space_ = source;
  } else {
    const std::uint32_t reference = transforms_.empty() ? source_space_ : last_space_;
    if (!SpacesChain(source, reference)) return 2;
  }
  if (source == kIccClassNamedColor) return 2;

  if (intent == kIccNotSet) intent = is_input ? profile->rendering_intent : last_intent_;
  if (intent == kIccNotSet) intent = 0;

  std::unique_ptr<MinIccProfile> owned(profile);
  std::unique_ptr<MinIccXform4DLut> xform = MinIccXform4DLut::CreateLutTransform(
      owned, is_input, intent, interpolation, transform_kind, prefer_d2b);
  if (xform == nullptr) {
    owned.release();  // still the caller's
    return 4;
  }
  last_space_ = destination;
  last_intent_ = intent;
  last_was_input_ = is_input;
  transforms_.push_back(std::move(xform));
  return 0;
}

int MinIccCmm::Prepare(bool create_apply_chain) {
  if (apply_chain_ != nullptr) return 0;
  if (destination_space_ == kIccNotSet)
    destination_space_ = last_space_;
  else if (!SpacesChain(destination_space_, last_space_))
    return 2;
  if (source_space_ == kIccClassNamedColor || destination_space_ == kIccClassNamedColor) return 2;
  for (auto& xform : transforms_)
    if (const int status = xform->Prepare(); status != 0) return status;
  if (!create_apply_chain) return 0;
  int status = 0;
  apply_chain_ = CreateApplyChain(&status);
  return status;
}

std::unique_ptr<MinIccApplyCmm> MinIccCmm::CreateApplyChain(int* status) {
  auto chain = std::make_unique<MinIccApplyCmm>(this);
  chain->pcs = CreatePcsState();
  for (const auto& xform : transforms_) {
    int s = 0;
    std::unique_ptr<MinIccApplyXform> state = xform->CreateApplyState(&s);
    if (state == nullptr || s != 0) {
      if (status != nullptr) *status = s != 0 ? s : 4;
      return nullptr;
    }
    chain->states.push_back(std::move(state));
  }
  if (status != nullptr) *status = 0;
  valid_ = true;
  return chain;
}

int MinIccCmm::TransformPixel(float* dst, const float* src) {
  if (apply_chain_ == nullptr) return 4;
  return apply_chain_->TransformPixel(dst, src);
}

std::uint32_t MinIccCmm::SourceSpace() const {
  return transforms_.empty() ? source_space_ : transforms_.front()->SourceSpace();
}

std::uint32_t MinIccCmm::DestinationSpace() const {
  return transforms_.empty() ? destination_space_ : transforms_.back()->DestinationSpace();
}

}  // namespace piximgio
