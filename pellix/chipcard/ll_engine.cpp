#include "pellix/chipcard/ll_engine.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>

#include "pellix/chipcard/cases.h"
#include "pellix/chipcard/chip_connection.h"
#include "pellix/chipcard/error_codes.h"
#include "pellix/chipcard/scard_context.h"

namespace Ostrel::Chipcard {

struct LLEngine::Impl {
  struct Settings {
    std::int32_t systemScope;
  };

  explicit Impl(const Settings& settings)
      : systemScope(settings.systemScope),
        context(std::make_unique<SCard::Context>(systemScope != 0)) {}

  ~Impl() {
    cases.clear();
    connections.clear();
  }

  std::int32_t systemScope;
  std::atomic<std::uint64_t> nextCaseHandle{1};
  std::atomic<std::uint64_t> nextConnectionId{1};
  std::unique_ptr<SCard::Context> context;
  std::map<std::uint64_t, std::unique_ptr<SCard::ChipConnection>> connections;
  std::map<std::uint64_t, std::unique_ptr<ICase>> cases;
};

namespace {

// The frame of every operation: the body's code, or the code of what it threw.
// Operations that talk to the reader also print what they caught.
template <typename Body>
int guarded(bool printCaught, Body&& body) {
  try {
    return body();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (printCaught) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        std::fprintf(stdout, "Caught exception: %s\n", e.what());
        std::fflush(stdout);
      } catch (...) {
      }
    }
    return toErrorCode(failure);
  }
}

}  // namespace

LLEngine::LLEngine(int* code) {
  const int result = guarded(false, [&] {
    impl_ = std::make_unique<Impl>(Impl::Settings{1});
    return 0;
  });
  if (code != nullptr) *code = result;
}

LLEngine::~LLEngine() = default;

int LLEngine::listReaders(std::vector<std::string>& names) {
  if (!impl_) return kStandardException;
  return guarded(true, [&] {
    SCard::listReaders(*impl_->context, names);
    return 0;
  });
}

int LLEngine::connect(const std::string& readerName, int shareMode, int disposition,
                      std::uint64_t& connectionId) {
  if (!impl_) return kStandardException;
  return guarded(true, [&] {
    auto connection = SCard::connect(*impl_->context, readerName,
                                     static_cast<SCard::ShareMode>(shareMode),
                                     static_cast<SCard::Disposition>(disposition));
    if (!connection->isConnected()) return static_cast<int>(kNoCard);
    const std::uint64_t id = impl_->nextConnectionId.fetch_add(1);
    impl_->connections.emplace(id, std::move(connection));
    connectionId = id;
    return 0;
  });
}

int LLEngine::getChipStatus(std::uint64_t connectionId, SCard::ChipStatus& status) {
  if (!impl_) return kStandardException;
  return guarded(true, [&] {
    const auto found = impl_->connections.find(connectionId);
    if (found != impl_->connections.end()) SCard::status(*found->second, status);
    return 0;
  });
}

int LLEngine::getCardKind(const SCard::ChipStatus& status, int& kind) {
  return guarded(true, [&] {
    kind = static_cast<int>(SCard::detectCardKind(status));
    return 0;
  });
}

int LLEngine::disconnect(std::uint64_t connectionId) {
  if (!impl_) return kStandardException;
  return guarded(true, [&] {
    impl_->connections.erase(connectionId);
    return 0;
  });
}

int LLEngine::createCase(int kind, const ICaseParams& params, std::uint64_t& caseHandle) {
  if (!impl_) return kStandardException;
  return guarded(false, [&] {
    std::unique_ptr<ICase> made = makeCase(kind, params);
    const std::uint64_t handle = impl_->nextCaseHandle.fetch_add(1);
    impl_->cases.emplace(handle, std::move(made));
    caseHandle = handle;
    return 0;
  });
}

int LLEngine::removeCase(std::uint64_t caseHandle) {
  if (!impl_) return kStandardException;
  return guarded(false, [&] {
    const auto found = impl_->cases.find(caseHandle);
    if (found == impl_->cases.end()) return 0;
    // Destroyed before it leaves the map: its worker still reads the map's
    // connection, and the case waits for the worker.
    found->second.reset();
    impl_->cases.erase(found);
    return 0;
  });
}

int LLEngine::startCase(std::uint64_t caseHandle, std::uint64_t connectionId,
                        IICaseCallbacks* callbacks) {
  if (!impl_) return kStandardException;
  return guarded(false, [&] {
    const auto found = impl_->cases.find(caseHandle);
    const auto connection = impl_->connections.find(connectionId);
    if (found == impl_->cases.end() || connection == impl_->connections.end()) return 0;
    found->second->start(connection->second, callbacks);
    return 0;
  });
}

IICaseResults* LLEngine::getCaseResults(std::uint64_t caseHandle) {
  if (!impl_) return nullptr;
  try {
    const auto found = impl_->cases.find(caseHandle);
    return found == impl_->cases.end() ? nullptr : found->second->results();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace Ostrel::Chipcard
