#pragma once
// Readers shared by the document postprocessors' constructors. Each keeps the
// node readers' own errors: a required member is read without a presence
// test, so its absence is reported by the reader with the member's path.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "ocr/postprocessor.h"

namespace tolvex_internal::internal {

// The member read as a string through MaybeChild: absent, null or not a
// string is "node not a string" (with the member's path).
std::string ReadRequiredString(const qz::yajl::Node& settings, const std::string& key);
// When the member is present (HasChild, null included), reads it as a
// required string into `out` and answers true; otherwise leaves `out` and
// answers false.
bool ReadOptionalString(const qz::yajl::Node& settings, const std::string& key, std::string& out);

// The UTF-16 code units of a UTF-8 text as a set: order and repetition do not
// matter; a character above U+FFFF gives its two surrogates. The UTF-8
// decoder's exceptions pass through.
std::set<std::uint16_t> CodeUnitSet(const std::string& utf8);

// A postprocessor configured by `member`: a JSON string names a file holding
// the configuration, relative to `path` (":/" from the bundle's root), built
// with the file's directory as its base; anything else is the configuration
// itself, built with `path` as its base. Each call builds a new instance.
std::unique_ptr<qz::ocr::Postprocessor> CreateNestedPostprocessor(const qz::yajl::Node& member,
                                                                  const qz::arch::FilePath& path);

// What the postprocessors whose run step is not part of this build do when
// they are run: std::runtime_error "Postprocessor <key> cannot run: its run
// step is not part of this build". A field is never passed on as if it had
// been checked.
[[noreturn]] void ThrowMissingRunStep(const std::string& key);

}  // namespace tolvex_internal::internal
