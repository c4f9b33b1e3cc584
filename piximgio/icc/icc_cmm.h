#pragma once
// The colour-management module: an ordered chain of ICC transform stages,
// and the apply chain that runs one pixel through them, converting between
// the PCS encodings of consecutive stages.
//
// Statuses instead of result codes: 0 success; 2 spaces that do not chain (or
// a device-link or named-colour profile where it cannot stand); 3 no profile,
// or no usable media white for the absolute intent; 4 no stage could be built
// (or an empty apply chain); 5 a table the stage cannot evaluate; 11 an
// unsupported transform kind.
//
// Order of use: construct, AddProfile, Prepare(true), then TransformPixel for
// every pixel. One module serves one thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "piximgio/icc/icc_profile.h"
#include "piximgio/icc/icc_signature.h"
#include "piximgio/icc/icc_transform.h"

namespace piximgio {

class MinIccCmm;

// The PCS encoding of the value between two stages.
class MinIccPCS {
 public:
  MinIccPCS() = default;
  virtual ~MinIccPCS() = default;
  // The value to feed to stage T (value itself or the conversion buffer);
  // the state then takes T's destination space.
  virtual const float* ConvertForStage(const float* value, const MinIccXform& xform);

  bool is_legacy_lab = false;
  std::uint32_t space = kIccNotSet;
  std::array<float, 3> buffer{};
};

class MinIccApplyCmm {
 public:
  explicit MinIccApplyCmm(const MinIccCmm* cmm) : cmm(cmm) {}
  MinIccApplyCmm(const MinIccApplyCmm&) = delete;
  MinIccApplyCmm& operator=(const MinIccApplyCmm&) = delete;
  virtual ~MinIccApplyCmm() = default;
  // 0, or 4 (dst untouched) for a chain without stages. src holds the first
  // stage's inputs (four inks); dst receives the last stage's outputs (three).
  virtual int TransformPixel(float* dst, const float* src);

  const MinIccCmm* cmm;  // not owned
  std::unique_ptr<MinIccPCS> pcs;
  std::vector<std::unique_ptr<MinIccApplyXform>> states;
};

class MinIccCmm {
 public:
  MinIccCmm(std::uint32_t source_space = kIccNotSet, std::uint32_t destination_space = kIccNotSet,
            bool first_is_input = true);
  MinIccCmm(const MinIccCmm&) = delete;
  MinIccCmm& operator=(const MinIccCmm&) = delete;
  virtual ~MinIccCmm() = default;

  virtual std::unique_ptr<MinIccPCS> CreatePcsState() const;
  // Appends a stage built from the profile. On 0 the module owns the profile;
  // on any other status it stays with the caller.
  virtual int AddProfile(MinIccProfile* profile, std::uint32_t intent = kIccNotSet,
                         std::uint32_t interpolation = 0, std::uint32_t transform_kind = 0,
                         bool prefer_d2b = true);
  virtual int Prepare(bool create_apply_chain = true);
  virtual std::unique_ptr<MinIccApplyCmm> CreateApplyChain(int* status);
  virtual MinIccApplyCmm* ApplyChain() const { return apply_chain_.get(); }
  // Needs a successful Prepare(true); without an apply chain 4, dst untouched.
  virtual int TransformPixel(float* dst, const float* src);
  virtual std::size_t TransformCount() const { return transforms_.size(); }
  virtual std::uint32_t SourceSpace() const;
  virtual std::uint32_t DestinationSpace() const;

  const MinIccXform& Transform(std::size_t i) const { return *transforms_[i]; }
  // Set once an apply chain was created.
  bool IsValid() const { return valid_; }
  // The destination space the module resolved (Prepare) or was given.
  std::uint32_t ModuleDestinationSpace() const { return destination_space_; }
  std::uint32_t ModuleSourceSpace() const { return source_space_; }

 private:
  std::unique_ptr<MinIccApplyCmm> apply_chain_;
  bool valid_ = false;
  bool last_was_input_;
  std::uint32_t source_space_;
  std::uint32_t destination_space_;
  std::uint32_t last_space_;
  std::uint32_t last_intent_ = kIccNotSet;
  std::vector<std::unique_ptr<MinIccXform>> transforms_;
};

}  // namespace piximgio
