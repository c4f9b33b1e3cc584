#include "matcher/doctracker/doc_tracker.h"

namespace qz::doctracker {

DocTrackerSession::~DocTrackerSession() = default;
DocTrackerEngine::~DocTrackerEngine() = default;

}  // namespace qz::doctracker
