#include "core/scanengine/rest/session_registry.h"

#include <uuid/uuid.h>

#include "common/exceptions.h"

namespace api {
namespace {

[[noreturn]] void NoSuchSession() { throw qz::common::InvalidArgumentException("No such session ID"); }

}  // namespace

std::string NewSessionId() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  id.reserve(32);
  for (const unsigned char byte : uuid) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0xF]);
  }
  return id;
}

std::string SessionRegistry::Start(std::shared_ptr<Session> session) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  for (;;) {
    std::string id = NewSessionId();
    if (sessions_.try_emplace(id, session).second) return id;
  }
}

std::shared_ptr<Session> SessionRegistry::Find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) NoSuchSession();
  return found->second;
}

std::shared_ptr<Session> SessionRegistry::Take(const std::string& id) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) NoSuchSession();
  std::shared_ptr<Session> session = std::move(found->second);
  sessions_.erase(found);
  return session;
}

std::vector<std::string> SessionRegistry::List() const {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  std::vector<std::string> ids;
  ids.reserve(sessions_.size());
  for (const auto& entry : sessions_) ids.push_back(entry.first);
  return ids;
}

void SessionRegistry::Reset(const std::string& id, std::mutex& recognition_mutex) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  const auto found = sessions_.find(id);
  if (found == sessions_.end()) NoSuchSession();
  std::lock_guard<std::mutex> recognition(recognition_mutex);
  Session& session = *found->second;
  session.session->Reset();
  session.frames.clear();
}

void SessionRegistry::Clear() {
  std::unordered_map<std::string, std::shared_ptr<Session>> dropped;
  {
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    dropped.swap(sessions_);
  }
}

}  // namespace api
