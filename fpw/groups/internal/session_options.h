#pragma once
// Field workflows run inside a group session take the options map of the
// recognizer session's settings, as field sessions everywhere do.

#include <memory>

#include "fpw/field_processing_workflow.h"
#include "recognizer/session/utils/common_session_settings.h"

namespace tolvex_internal::internal {

// A copy of the settings' options (none for empty settings).
inline qz::fpw::SessionOptionsPtr FieldSessionOptions(const std::shared_ptr<qz::css::CommonSessionSettings>& settings) {
  return std::make_shared<qz::fpw::SessionOptions>(settings != nullptr ? settings->GetOptions()
                                                                        : qz::fpw::SessionOptions{});
}

// "enableMultiThreading": on when absent (or without settings), otherwise
// on only for the exact text "true".
inline bool IsMultiThreadingEnabled(const std::shared_ptr<qz::css::CommonSessionSettings>& settings) {
  if (settings == nullptr) return true;
  const auto found = settings->GetOptions().find("enableMultiThreading");
  return found == settings->GetOptions().end() || found->second == "true";
}

}  // namespace tolvex_internal::internal
