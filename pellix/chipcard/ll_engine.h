#pragma once
// The chip-card library's facade: readers, connections, card status and kind,
// and reading jobs (cases), each operation returning an integer code (0 for
// success, see error_codes.h). No exception leaves it. Connections and cases
// are known outside only by the 64-bit numbers it hands out, never reused
// within one engine. Used from one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/case_results.h"
#include "pellix/chipcard/case_types.h"
#include "pellix/chipcard/scard_types.h"

namespace Ostrel::Chipcard {

class LLEngine {
 public:
  // Establishes the PC/SC context in the system scope. A context that fails is
  // reported by the first operation that needs it; `code` receives 0 or the
  // code of a construction failure, after which every operation gives 19.
  explicit LLEngine(int* code = nullptr);
  // Destroys the cases (each waits for its worker), then the connections,
  // then the context.
  ~LLEngine();
  LLEngine(const LLEngine&) = delete;
  LLEngine& operator=(const LLEngine&) = delete;

  int listReaders(std::vector<std::string>& names);
  // 6 when the reader holds no card (no id is taken).
  int connect(const std::string& readerName, int shareMode, int disposition,
              std::uint64_t& connectionId);
  // An unknown id gives 0 and leaves the status untouched.
  int getChipStatus(std::uint64_t connectionId, SCard::ChipStatus& status);
  // 2 for a storage card, 0 for any other card.
  int getCardKind(const SCard::ChipStatus& status, int& kind);
  // An unknown id does nothing and gives 0.
  int disconnect(std::uint64_t connectionId);

  int createCase(int kind, const ICaseParams& params, std::uint64_t& caseHandle);
  // An unknown handle does nothing and gives 0.
  int removeCase(std::uint64_t caseHandle);
  // Launches the case's worker and returns at once; an unknown handle or
  // connection does nothing and gives 0.
  int startCase(std::uint64_t caseHandle, std::uint64_t connectionId, IICaseCallbacks* callbacks);
  // Owned by the case and valid while it exists; null for an unknown handle.
  IICaseResults* getCaseResults(std::uint64_t caseHandle);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Ostrel::Chipcard
