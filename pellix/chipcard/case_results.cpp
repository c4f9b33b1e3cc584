#include "pellix/chipcard/case_results.h"

#include "pellix/chipcard/error_codes.h"

namespace Ostrel::Chipcard {
namespace {

// Waits for the slot and hands its item to `take`. A job never started has no
// delivery to wait for; a started job settles every slot before its worker
// ends (items it was not asked for fail as not requested).
template <typename T, typename Take>
int readSlot(const WorkerState& worker, const ResultSlot<T>& slot, Take&& take) {
  if (!worker.started()) return toErrorCode(std::make_exception_ptr(
      std::future_error(std::future_errc::no_state)));
  try {
    take(slot.future.get());
    return kSuccess;
  } catch (...) {
    return toErrorCode(std::current_exception());
  }
}

}  // namespace

void WorkerState::set(std::shared_future<bool> worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  worker_ = std::move(worker);
}

std::shared_future<bool> WorkerState::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return worker_;
}

int WorkerState::wait() const {
  const std::shared_future<bool> worker = get();
  try {
    if (!worker.valid()) throw std::future_error(std::future_errc::no_state);
    return worker.get() ? kSuccess : kCaseFailure;
  } catch (...) {
    return toErrorCode(std::current_exception());
  }
}

int CaseResults<CaseId::ReadMifare>::getUID(std::vector<std::uint8_t>& out) {
  return readSlot(worker, uid, [&](const std::vector<std::uint8_t>& value) { out = value; });
}

int CaseResults<CaseId::ReadPassport>::getDataGroup(std::uint64_t number,
                                                    std::vector<std::uint8_t>& out) {
  if (number != 1 && number != 2) return kNoSuchDataGroup;
  return readSlot(worker, dataGroups[number],
                  [&](const std::vector<std::uint8_t>& value) { out = value; });
}

int CaseResults<CaseId::ReadPassport>::getMRZ(std::vector<std::uint8_t>& out) {
  return readSlot(worker, mrz, [&](const std::vector<std::uint8_t>& value) { out = value; });
}

int CaseResults<CaseId::ReadPassport>::getFaceImage(std::vector<std::uint8_t>& out) {
  return readSlot(worker, face, [&](const FaceImage& value) { out = value.data; });
}

int CaseResults<CaseId::ReadPassport>::isFaceImageJPEG2000(bool& jpeg2000) {
  return readSlot(worker, face, [&](const FaceImage& value) { jpeg2000 = value.imageDataType == 1; });
}

}  // namespace Ostrel::Chipcard
