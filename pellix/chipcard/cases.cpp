#include "pellix/chipcard/cases.h"

#include <chrono>
#include <typeinfo>

#include "pellix/chipcard/case_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

// Fails every slot that is still pending with the exception.
template <CaseId Kind>
void failPendingSlots(CaseResults<Kind>& results, const std::exception_ptr& failure) {
  results.forEachSlot([&](auto& slot) {
    if (slot.future.wait_for(std::chrono::microseconds(1)) != std::future_status::ready)
      slot.promise.set_exception(failure);
  });
}

// The worker as the thread runs it: items left pending fail with the worker's
// exception, or as not requested once it succeeded, so no getter waits for
// ever; the exception then becomes the worker's result.
template <CaseId Kind>
struct WorkerRun {
  bool operator()(const std::unique_ptr<SCard::ChipConnection>& connection,
                  const CaseParams<Kind>& params, std::shared_ptr<CaseResults<Kind>>& results,
                  IICaseCallbacks* callbacks, std::future<void> stop) const {
    std::shared_ptr<CaseResults<Kind>> delivering = results;
    try {
      const bool done = CaseWorker<Kind>{}(connection, params, results, callbacks, std::move(stop));
      failPendingSlots(*delivering, std::make_exception_ptr(ItemNotRequested()));
      return done;
    } catch (...) {
      failPendingSlots(*delivering, std::current_exception());
      throw;
    }
  }
};

}  // namespace

template <CaseId Kind>
Case<Kind>::~Case() {
  stop_ = std::promise<void>();  // the old promise breaks: the stop signal
  const std::shared_future<bool> worker = results_->worker.get();
  if (worker.valid()) worker.wait();
}

template <CaseId Kind>
void Case<Kind>::start(const std::unique_ptr<SCard::ChipConnection>& connection,
                       IICaseCallbacks* callbacks) {
  std::future<void> stop = stop_.get_future();
  std::future<bool> worker =
      std::async(std::launch::async, WorkerRun<Kind>{}, std::cref(connection), std::cref(params_),
                 std::ref(results_), callbacks, std::move(stop));
  results_->worker.set(worker.share());
}

template class Case<CaseId::ReadPassport>;
template class Case<CaseId::ReadMifare>;

std::unique_ptr<ICase> makeCase(int kind, const ICaseParams& params) {
  switch (kind) {
    case static_cast<int>(CaseId::ReadPassport):
      return std::make_unique<Case<CaseId::ReadPassport>>(
          dynamic_cast<const CaseParams<CaseId::ReadPassport>&>(params));
    case static_cast<int>(CaseId::ReadMifare):
      return std::make_unique<Case<CaseId::ReadMifare>>(
          dynamic_cast<const CaseParams<CaseId::ReadMifare>&>(params));
    default:
      throw InvalidCaseID(kind);
  }
}

}  // namespace Ostrel::Chipcard
