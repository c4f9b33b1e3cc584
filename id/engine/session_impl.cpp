#include "id/engine/session_impl.h"

namespace qz::id {

IdSessionImpl::IdSessionImpl(
    const std::shared_ptr<qz::tolvex::FileAnalysisSettings>& file_analysis_settings)
    : file_analysis_settings_(file_analysis_settings) {}

IdSessionImpl::~IdSessionImpl() = default;

const IdResult& IdSessionImpl::Process(const common::Image& image) { return ImplProcess(image); }
const IdResult& IdSessionImpl::Process(const common::ByteString& data) { return ImplProcess(data); }
void IdSessionImpl::Reset() { ImplReset(); }

}  // namespace qz::id
