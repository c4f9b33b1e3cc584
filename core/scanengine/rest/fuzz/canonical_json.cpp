// The answer envelope's JSON rewrite on hostile text: it never crashes, and
// what it accepts it writes in a form that it accepts again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/scanengine/rest/canonical_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once;
  if (!qz::rest::AppendCanonicalJson(text, once)) return 0;
  std::string twice;
  if (!qz::rest::AppendCanonicalJson(once, twice) || twice != once) __builtin_trap();
  return 0;
}
