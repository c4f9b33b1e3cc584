#pragma once
// What a chip-reading job delivers, item by item. Each getter blocks until its
// item is delivered or the job has failed, and returns 0 or the item's code;
// none lets an exception out. Getters and wait may be called in any order and
// from any thread.

#include <array>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include "pellix/chipcard/case_types.h"

namespace Ostrel::Chipcard {

class IICaseResults {
 public:
  virtual ~IICaseResults() = default;
  // Blocks until the job's worker has ended: 0 when it succeeded, 16 when it
  // reported false, else the code of its exception; 19 for a job never started.
  virtual int wait() = 0;
};

template <CaseId Kind>
class ICaseResults;

template <>
class ICaseResults<CaseId::ReadMifare> : public IICaseResults {
 public:
  virtual int getUID(std::vector<std::uint8_t>& uid) = 0;
};

template <>
class ICaseResults<CaseId::ReadPassport> : public IICaseResults {
 public:
  // 5 at once for a number other than 1 or 2.
  virtual int getDataGroup(std::uint64_t number, std::vector<std::uint8_t>& bytes) = 0;
  virtual int getMRZ(std::vector<std::uint8_t>& mrz) = 0;
  virtual int getFaceImage(std::vector<std::uint8_t>& image) = 0;
  virtual int isFaceImageJPEG2000(bool& jpeg2000) = 0;
};

// The worker's future, shared between the thread that starts the job and the
// threads that read its results.
class WorkerState {
 public:
  void set(std::shared_future<bool> worker);
  std::shared_future<bool> get() const;
  bool started() const { return get().valid(); }
  // 0, 16 or the worker's exception's code; 19 when never started.
  int wait() const;

 private:
  mutable std::mutex mutex_;
  std::shared_future<bool> worker_;
};

template <CaseId Kind>
class CaseResults;

template <>
class CaseResults<CaseId::ReadMifare> final : public ICaseResults<CaseId::ReadMifare> {
 public:
  int wait() override { return worker.wait(); }
  int getUID(std::vector<std::uint8_t>& out) override;

  // Every slot, for failing the ones still pending.
  template <typename Visit>
  void forEachSlot(Visit&& visit) {
    visit(uid);
  }

  WorkerState worker;
  ResultSlot<std::vector<std::uint8_t>> uid;
};

template <>
class CaseResults<CaseId::ReadPassport> final : public ICaseResults<CaseId::ReadPassport> {
 public:
  int wait() override { return worker.wait(); }
  int getDataGroup(std::uint64_t number, std::vector<std::uint8_t>& out) override;
  int getMRZ(std::vector<std::uint8_t>& out) override;
  int getFaceImage(std::vector<std::uint8_t>& out) override;
  int isFaceImageJPEG2000(bool& jpeg2000) override;

  template <typename Visit>
  void forEachSlot(Visit&& visit) {
    for (auto& slot : dataGroups) visit(slot);
    visit(mrz);
    visit(face);
  }

  WorkerState worker;
  std::array<ResultSlot<std::vector<std::uint8_t>>, 17> dataGroups;
  ResultSlot<std::vector<std::uint8_t>> mrz;
  ResultSlot<FaceImage> face;
};

}  // namespace Ostrel::Chipcard
