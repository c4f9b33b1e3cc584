#pragma once
// The JSON text of an answer as clients have always received it: the
// document parsed and written again by jsoncpp's writer without indentation
// and with UTF-8 kept as is. Members of every object come in ascending byte
// order of their names, an object member named twice keeps its last value,
// integers that fit 64 bits stay integers, other numbers are written with 17
// significant digits (".0" added when that leaves neither a point nor an
// exponent), and strings are escaped the way that writer escapes them.
//
// Handlers write answers with the engine's emitter; scan answers hold
// megabytes of Base64 text, so the rewrite is done here in one pass over the
// text instead of through jsoncpp's value tree, and strings that need no
// escape are copied as they stand. The tests hold it to jsoncpp's output.

#include <string>
#include <string_view>

namespace qz::rest {

// Appends the canonical form of `text` to `out`. Text that is not one valid
// JSON value (RFC 8259; white space around it allowed), nests deeper than
// kMaxJsonDepth or holds invalid UTF-8 returns false; `out` may then hold a
// partial result.
bool AppendCanonicalJson(std::string_view text, std::string& out);

// Appends `text` as a JSON string literal escaped as jsoncpp escapes it;
// invalid UTF-8 sequences become U+FFFD.
void AppendJsonString(std::string_view text, std::string& out);

inline constexpr int kMaxJsonDepth = 1000;

}  // namespace qz::rest
