#pragma once
// A document recognition session: it is handed one frame at a time (an image,
// optionally with named layers such as "ir" and "uv", or a byte string such as
// a chip packet) and keeps the result of everything it has seen since it was
// spawned or reset. The caller owns the session.
//
// Process and Reset of one session run one at a time; the result accessors
// take no lock and must not race with them.

#include "common/byte_string.h"
#include "common/image.h"
#include "id/id_result.h"

namespace qz::id {

class IdSession {
 public:
  virtual ~IdSession() = default;

  // The session's current result after the frame: the same object that
  // GetCurrentResult returns, rewritten in place by every later call.
  virtual const IdResult& Process(const common::Image& image) = 0;
  virtual const IdResult& Process(const common::ByteString& data) = 0;
  virtual const IdResult& GetCurrentResult() const = 0;
  virtual bool IsResultTerminal() const = 0;
  // Back to an empty, non-terminal result with a fresh time limit.
  virtual void Reset() = 0;
};

}  // namespace qz::id
