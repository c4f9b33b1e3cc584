#pragma once
// Chip-reading jobs: a case runs the procedure of its kind on a worker thread
// of its own and delivers the items through its results object.

#include <future>
#include <memory>
#include <vector>

#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/case_results.h"
#include "pellix/chipcard/case_types.h"
#include "pellix/chipcard/chip_connection.h"

namespace Ostrel::Chipcard {

class ICase {
 public:
  // Gives the stop signal, then waits for the worker to end.
  virtual ~ICase() = default;
  // Launches the worker and returns at once; a second start throws
  // std::future_error.
  virtual void start(const std::unique_ptr<SCard::ChipConnection>& connection,
                     IICaseCallbacks* callbacks) = 0;
  // Asks the worker to stop before its next chunk; std::future_error when
  // already asked.
  virtual void terminate() = 0;
  virtual void resetResults() = 0;
  virtual IICaseResults* results() = 0;
};

// The procedure of a kind: true when every requested item was delivered, else
// it throws. Runs on the worker thread.
template <CaseId Kind>
struct CaseWorker {
  bool operator()(const std::unique_ptr<SCard::ChipConnection>& connection,
                  const CaseParams<Kind>& params, std::shared_ptr<CaseResults<Kind>>& results,
                  IICaseCallbacks* callbacks, std::future<void> stop) const;
};

template <>
bool CaseWorker<CaseId::ReadPassport>::operator()(
    const std::unique_ptr<SCard::ChipConnection>& connection,
    const CaseParams<CaseId::ReadPassport>& params,
    std::shared_ptr<CaseResults<CaseId::ReadPassport>>& results, IICaseCallbacks* callbacks,
    std::future<void> stop) const;
template <>
bool CaseWorker<CaseId::ReadMifare>::operator()(
    const std::unique_ptr<SCard::ChipConnection>& connection,
    const CaseParams<CaseId::ReadMifare>& params,
    std::shared_ptr<CaseResults<CaseId::ReadMifare>>& results, IICaseCallbacks* callbacks,
    std::future<void> stop) const;

template <CaseId Kind>
class Case final : public ICase {
 public:
  explicit Case(const CaseParams<Kind>& params)
      : params_(params), results_(std::make_shared<CaseResults<Kind>>()) {}
  ~Case() override;

  void start(const std::unique_ptr<SCard::ChipConnection>& connection,
             IICaseCallbacks* callbacks) override;
  void terminate() override { stop_.set_value(); }
  void resetResults() override { results_ = std::make_shared<CaseResults<Kind>>(); }
  IICaseResults* results() override { return results_.get(); }

 private:
  CaseParams<Kind> params_;
  std::shared_ptr<CaseResults<Kind>> results_;
  std::promise<void> stop_;
};

// A new case of the kind (0 passport, 1 storage card) with a copy of the
// parameters. Another kind throws InvalidCaseID; parameters of another kind's
// type throw std::bad_cast.
std::unique_ptr<ICase> makeCase(int kind, const ICaseParams& params);

extern template class Case<CaseId::ReadPassport>;
extern template class Case<CaseId::ReadMifare>;

}  // namespace Ostrel::Chipcard
