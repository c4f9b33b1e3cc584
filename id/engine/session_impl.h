#pragma once
// The common base of the engine's document sessions: the public operations
// call the Impl slots, which the concrete session implements.

#include <memory>
#include <mutex>

#include "id/file_analysis_session.h"
#include "id/id_session.h"

namespace qz::id {

class IdSessionImpl : public IdSession {
 public:
  explicit IdSessionImpl(const std::shared_ptr<qz::tolvex::FileAnalysisSettings>& file_analysis_settings);
  ~IdSessionImpl() override;

  const IdResult& Process(const common::Image& image) override;
  const IdResult& Process(const common::ByteString& data) override;
  void Reset() override;

  virtual const IdResult& ImplProcess(const common::Image& image) = 0;
  virtual const IdResult& ImplProcess(const common::ByteString& data) = 0;
  virtual void ImplReset() = 0;

 protected:
  // Serialises frame processing and reset of one session.
  std::mutex mutex_;
  // Kept alive for the session's file analysis.
  std::shared_ptr<qz::tolvex::FileAnalysisSettings> file_analysis_settings_;
};

}  // namespace qz::id
