#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "id/engine/document_type_matcher.h"

namespace qz::id {
namespace {

bool Matches(const std::string& mask, const std::string& name) {
  return CreateDocumentTypeMatcher(mask)->Matches(name);
}

TEST(DocumentTypeMatcherTest, MasksCoverWholeNamesWithLiteralDotsAndStarRuns) {
  const struct {
    const char* mask;
    const char* name;
    bool matches;
    const char* what;
  } cases[] = {
      {"*", "", true, "star matches the empty name"},
      {"*", "rus.passport.national", true, "star matches everything"},
      {"", "", true, "empty mask matches the empty name"},
      {"", "a", false, "empty mask matches nothing else"},
      {"abc.*", "abc.def", true, "prefix mask"},
      {"abc.*", "abc.", true, "nothing after the dot"},
      {"abc.*", "abcxdef", false, "the dot is literal"},
      {"abc", "abc", true, "exact name"},
      {"abc", "abcd", false, "no trailing extension"},
      {"abc", "xabc", false, "no leading extension"},
      {"a*b*c", "abc", true, "stars may be empty"},
      {"a*b*c", "aXbYc", true, "stars take runs"},
      {"a*b*c", "abcd", false, "anchored at the end"},
      {"ab?", "a", true, "question mark keeps its expression meaning"},
      {"ab?", "ab", true, "optional character present"},
      {"rus.passport.*", "rus.passport.national", true, "national passport"},
      {"rus.passport.*", "rus.passport.registration", true, "registration page"},
      {"rus.passport.*", "mrz.rus.passport", false, "no match inside a name"},
      {"rus.passport.national", "rus.passport.national", true, "a full name selects itself"},
      {"rus.passport.national", "rus.passportXnational", false, "dots match only dots"},
      {"abc", "abc\n", false, "no match before a final line end"},
      {"a*b", "a\r\nb", true, "a star spans line ends too"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(c.mask, c.name), c.matches) << c.what << ": " << c.mask << " ~ " << c.name;
  }
}

TEST(DocumentTypeMatcherTest, ExpressionMakesDotsLiteralBeforeStarsBecomeRuns) {
  EXPECT_EQ(DocumentTypeMaskExpression("rus.*"), "^rus\\..*$");
  EXPECT_EQ(DocumentTypeMaskExpression(""), "^$");
}

TEST(DocumentTypeMatcherTest, InvalidMasksAreRefused) {
  for (const char* mask : {"(", "[a", "a{2,1}", "a)", "(?<", "(?P>z)", "a{99999}"}) {
    EXPECT_THROW(CreateDocumentTypeMatcher(mask), DocumentTypeMaskError) << mask;
  }
}

TEST(DocumentTypeMatcherTest, MasksLongerThanTheBoundAreRefused) {
  EXPECT_NO_THROW(CreateDocumentTypeMatcher(std::string(kMaxDocumentTypeMaskLength, 'a')));
  EXPECT_THROW(CreateDocumentTypeMatcher(std::string(kMaxDocumentTypeMaskLength + 1, 'a')),
               DocumentTypeMaskError);
  // Refused by length before any compilation: no deep nesting reaches the
  // expression compiler.
  EXPECT_THROW(CreateDocumentTypeMatcher(std::string(10000, '(')), DocumentTypeMaskError);
  EXPECT_THROW(CreateDocumentTypeMatcher(std::string(10000, '*')), DocumentTypeMaskError);
}

TEST(DocumentTypeMatcherTest, CatastrophicBacktrackingIsCutShort) {
  // Nested repetition over a name that almost matches: exponential for a
  // backtracking matcher without a limit. ("*" would become ".*", which
  // matches at once, so the repetition is spelled with "+".)
  const auto matcher = CreateDocumentTypeMatcher("((((a+)+)+)+)+b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(matcher->Matches(std::string(40, 'a') + "cb"), DocumentTypeMaskError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(matcher->Matches("aab"));
}

TEST(DocumentTypeMatcherTest, BackReferencesAndClassesKeepTheirMeaning) {
  EXPECT_TRUE(Matches("(a)\\1", "aa"));
  EXPECT_FALSE(Matches("(a)\\1", "ab"));
  EXPECT_TRUE(Matches("[a-c]x", "bx"));
  EXPECT_TRUE(Matches("deu|rus", "deu"));
}

}  // namespace
}  // namespace qz::id
