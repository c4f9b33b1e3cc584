#pragma once
// Document types are chosen by masks: a document-type name in which "*" stands
// for any run of characters and "." for a literal dot; every other character
// keeps its regular-expression meaning. Masks arrive from outside (a request's
// document type), so a mask is bounded in length and matched under a
// backtracking limit: no mask can hang or crash the matcher.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace qz::id {

// The longest mask accepted.
inline constexpr std::size_t kMaxDocumentTypeMaskLength = 256;

// A mask that is too long, is not a valid expression, or is too costly to
// match against a name.
class DocumentTypeMaskError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class AbstractDocumentTypeMatcher {
 public:
  virtual ~AbstractDocumentTypeMatcher() = default;
  // True when the mask covers the document-type name.
  virtual bool Matches(const std::string& document_type) const = 0;
};

class RegexDocumentTypeMatcher : public AbstractDocumentTypeMatcher {
 public:
  // The expression is "^" + mask + "$" with every "." made a literal dot and
  // then every "*" made ".*". Throws DocumentTypeMaskError.
  explicit RegexDocumentTypeMatcher(const std::string& mask);
  ~RegexDocumentTypeMatcher() override;

  // A search of the name for the expression. Throws DocumentTypeMaskError
  // when the match needs more backtracking than the limit allows.
  bool Matches(const std::string& document_type) const override;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

std::unique_ptr<AbstractDocumentTypeMatcher> CreateDocumentTypeMatcher(const std::string& mask);

// The expression text a mask stands for (before compilation).
std::string DocumentTypeMaskExpression(const std::string& mask);

}  // namespace qz::id
