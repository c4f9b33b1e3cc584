#pragma once
// The handlers a chip-reading job calls on its worker thread. Client does
// nothing in every handler; applications derive from it and override what
// they need.

#include <cstdint>
#include <vector>

#include "pellix/chipcard/case_types.h"

namespace Ostrel::Chipcard {

class IICaseCallbacks {
 public:
  virtual ~IICaseCallbacks() = default;
};

class ICaseCallbacks : public virtual IICaseCallbacks {
 public:
  // stage: 17 during Basic Access Control, else the short EF identifier of the
  // file being read.
  virtual void onProgress(int stage, int percent) = 0;
};

class IReadMifareCallbacks : public virtual IICaseCallbacks {
 public:
  virtual void setDefaults(CaseParams<CaseId::ReadMifare>& params) = 0;
  virtual void onMifareEvent() = 0;  // reserved: nothing calls it
  virtual void onUID(const std::vector<std::uint8_t>& uid) = 0;
};

class IReadPassportCallbacks : public virtual IICaseCallbacks {
 public:
  virtual void setDefaults(CaseParams<CaseId::ReadPassport>& params) = 0;
  virtual void onPassportEvent() = 0;  // reserved: nothing calls it
  virtual void onPassportNotice() = 0;  // reserved: nothing calls it
  virtual void onDataGroup(int number, const std::vector<std::uint8_t>& bytes) = 0;
  virtual void onMRZ(const std::vector<std::uint8_t>& mrz) = 0;
  virtual void onFaceImage(const std::vector<std::uint8_t>& image, bool jpeg2000) = 0;
};

class Client : public ICaseCallbacks, public IReadMifareCallbacks, public IReadPassportCallbacks {
 public:
  void onProgress(int, int) override {}

  void setDefaults(CaseParams<CaseId::ReadMifare>& params) override { params.extract = 1; }
  void onMifareEvent() override {}
  void onUID(const std::vector<std::uint8_t>&) override {}

  void setDefaults(CaseParams<CaseId::ReadPassport>& params) override {
    params.mrz.clear();
    params.dataGroups.reset();
    params.dataGroups.set(1);
    params.dataGroups.set(2);
    params.extract = 3;
  }
  void onPassportEvent() override {}
  void onPassportNotice() override {}
  void onDataGroup(int, const std::vector<std::uint8_t>&) override {}
  void onMRZ(const std::vector<std::uint8_t>&) override {}
  void onFaceImage(const std::vector<std::uint8_t>&, bool) override {}
};

// Progress through the callbacks when they take progress reports.
inline void reportProgress(IICaseCallbacks* callbacks, int stage, int percent) {
  if (auto* progress = dynamic_cast<ICaseCallbacks*>(callbacks)) progress->onProgress(stage, percent);
}

}  // namespace Ostrel::Chipcard
