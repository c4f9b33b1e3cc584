#include "id/engine/document_type_matcher.h"

#include <mutex>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace qz::id {

namespace {

// Document-type names are a few dozen bytes; a well-formed mask needs a few
// hundred steps per name. These limits stop catastrophic backtracking long
// before it costs noticeable time, and bound the memory of one match.
constexpr std::uint32_t kMatchLimit = 100000;
constexpr std::uint32_t kDepthLimit = 10000;
constexpr std::uint32_t kHeapLimitKiB = 8192;
constexpr std::uint32_t kParensNestLimit = 64;

// The regular-expression dialect of masks is ECMAScript's: "$" only at the
// very end, \u as a code-unit escape. A "*" of a mask stands for any run of
// characters, so the "." it becomes matches line ends too. Names are bytes,
// never decoded as UTF-8.
constexpr std::uint32_t kCompileOptions = PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL | PCRE2_ALT_BSUX |
                                          PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
                                          PCRE2_NEVER_BACKSLASH_C;

void ReplaceAll(std::string& text, char from, const char* to) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  text.swap(out);
}

}  // namespace

struct RegexDocumentTypeMatcher::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* match_context = nullptr;
  // The match workspace keeps the backtracking frames it grew between
  // matches; allocating it per match would dominate the time of a match.
  std::mutex match_data_mutex;
  pcre2_match_data* match_data = nullptr;

  ~Compiled() {
    pcre2_match_data_free(match_data);
    pcre2_match_context_free(match_context);
    pcre2_code_free(code);
  }
};

std::string DocumentTypeMaskExpression(const std::string& mask) {
  std::string expression = "^" + mask + "$";
  ReplaceAll(expression, '.', "\\.");
  ReplaceAll(expression, '*', ".*");
  return expression;
}

RegexDocumentTypeMatcher::RegexDocumentTypeMatcher(const std::string& mask)
    : compiled_(new Compiled()) {
  if (mask.size() > kMaxDocumentTypeMaskLength) {
    throw DocumentTypeMaskError("document-type mask longer than 256 characters");
  }
  const std::string expression = DocumentTypeMaskExpression(mask);

  pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
  if (compile_context == nullptr) throw std::bad_alloc();
  pcre2_set_parens_nest_limit(compile_context, kParensNestLimit);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                  expression.size(), kCompileOptions, &error_code, &error_offset,
                                  compile_context);
  pcre2_compile_context_free(compile_context);
  if (compiled_->code == nullptr) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(error_code, text, sizeof(text)) < 0) text[0] = 0;
    throw DocumentTypeMaskError(std::string("document-type mask is not a valid expression: ") +
                                reinterpret_cast<const char*>(text));
  }

  // Machine code when the library offers it; the interpreter otherwise. Both
  // honour the match limit.
  pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);

  compiled_->match_context = pcre2_match_context_create(nullptr);
  if (compiled_->match_context == nullptr) throw std::bad_alloc();
  pcre2_set_match_limit(compiled_->match_context, kMatchLimit);
  pcre2_set_depth_limit(compiled_->match_context, kDepthLimit);
  pcre2_set_heap_limit(compiled_->match_context, kHeapLimitKiB);
  // Only whether the name matches is needed, not where: one pair suffices.
  compiled_->match_data = pcre2_match_data_create(1, nullptr);
  if (compiled_->match_data == nullptr) throw std::bad_alloc();
}

RegexDocumentTypeMatcher::~RegexDocumentTypeMatcher() = default;

bool RegexDocumentTypeMatcher::Matches(const std::string& document_type) const {
  int rc = 0;
  {
    // Shared workspace: one matcher stays usable from several threads.
    std::lock_guard<std::mutex> lock(compiled_->match_data_mutex);
    rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(document_type.data()),
                     document_type.size(), 0, 0, compiled_->match_data,
                     compiled_->match_context);
  }
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
  throw DocumentTypeMaskError("document-type mask is too costly to match");
}

std::unique_ptr<AbstractDocumentTypeMatcher> CreateDocumentTypeMatcher(const std::string& mask) {
  return std::make_unique<RegexDocumentTypeMatcher>(mask);
}

}  // namespace qz::id
