#include "mrz/mrz_type_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace qz::ocr {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kScoreFloor = -150.0;
constexpr double kRivalFactor = 0.001;
constexpr std::size_t kTrimSpan = 5;
constexpr std::size_t kTrailSpan = 6;
constexpr std::uint16_t kSpace = 0x20;

bool InClass(wchar_t class_character, std::uint16_t code) {
  const bool letter = code >= 'A' && code <= 'Z';
  const bool digit = code >= '0' && code <= '9';
  const bool filler = code == static_cast<std::uint16_t>(kMrzFiller);
  switch (class_character) {
    case L'@':
      return letter || filler;
    case L'#':
      return digit;
    case L'$':
      return digit || filler;
    case L'x':
      return code == 'M' || code == 'F' || filler;
    case L'^':
      return code == 'I' || code == 'C' || code == 'A';
    case L'?':
      return code == 'I' || code == 'C' || code == 'A' || code == 'T' || code == 'D';
    case L'%':
      return code == 'P' || code == 'I' || code == 'R';
    case L'*':
      return true;
    default:
      return false;
  }
}

// NaN ranks below every number, as in the variant order of the records.
bool RanksAbove(float a, float b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a > b;
}

// The confidence of the first variant that a stable sort by descending
// confidence puts first among those the test accepts; `found` tells whether
// there is one.
template <typename Accept>
float BestAccepted(const OcrCell& cell, Accept accept, bool& found) {
  const OcrVariant* best = nullptr;
  for (const OcrVariant& variant : cell.variants) {
    if (!accept(variant.value)) continue;
    if (best == nullptr || RanksAbove(variant.confidence, best->confidence)) best = &variant;
  }
  found = best != nullptr;
  return found ? best->confidence : 0.0f;
}

// The single-precision log of the confidence of the cell's most confident
// variant reading the literal, minus infinity when none does.
double LiteralLog(const OcrCell& cell, wchar_t character) {
  bool found = false;
  const float confidence = BestAccepted(
      cell, [character](std::uint16_t code) { return static_cast<wchar_t>(code) == character; }, found);
  return found ? static_cast<double>(std::log(confidence)) : kMinusInfinity;
}

double ScoreWindow(const OcrCell* cells, std::size_t count, const std::wstring& pattern) {
  if (pattern.size() > count) throw std::out_of_range("ScoreMrzPattern: the pattern is longer than the line");
  double score = 0.0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const wchar_t character = pattern[p];
    score += IsMrzCharClass(character) ? std::log(GetMrzCharClassValue(character, cells[p]))
                                       : LiteralLog(cells[p], character);
  }
  return std::isnan(score) ? kMinusInfinity : score;
}

// The log class values of a line's cells, computed on first use: every type
// of a window scores the same cells against the same few classes.
class ClassLogCache {
 public:
  explicit ClassLogCache(const OcrString& line)
      : cells_(line.cells.data()), count_(line.cells.size()), logs_(count_ * kClasses), known_(count_ * kClasses, 0) {}

  // The score of the window from `start` against the pattern, as
  // ScoreMrzPattern gives it.
  double Score(std::size_t start, std::size_t window, const std::wstring& pattern) {
    if (pattern.size() > window) throw std::out_of_range("ScoreMrzPattern: the pattern is longer than the line");
    double score = 0.0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      const wchar_t character = pattern[p];
      const int index = ClassIndex(character);
      const std::size_t cell = start + p;
      if (index < 0) {
        score += LiteralLog(cells_[cell], character);
        continue;
      }
      const std::size_t slot = cell * kClasses + static_cast<std::size_t>(index);
      if (!known_[slot]) {
        logs_[slot] = std::log(GetMrzCharClassValue(character, cells_[cell]));
        known_[slot] = 1;
      }
      score += logs_[slot];
    }
    return std::isnan(score) ? kMinusInfinity : score;
  }

 private:
  static constexpr std::size_t kClasses = 8;
  static int ClassIndex(wchar_t character) {
    switch (character) {
      case L'@':
        return 0;
      case L'#':
        return 1;
      case L'$':
        return 2;
      case L'x':
        return 3;
      case L'^':
        return 4;
      case L'?':
        return 5;
      case L'%':
        return 6;
      case L'*':
        return 7;
      default:
        return -1;
    }
  }

  const OcrCell* cells_;
  std::size_t count_;
  std::vector<double> logs_;
  std::vector<std::uint8_t> known_;
};

bool BestIsSpace(const OcrCell& cell) { return cell.GetBestByConfidence().value == kSpace; }

void TrimLine(OcrString& line) {
  const std::size_t n = line.cells.size();
  std::size_t cut = 0;
  for (std::size_t i = 0; i < std::min(n, kTrimSpan); ++i) {
    if (BestIsSpace(line.cells[i])) cut = i + 1;
  }
  line.cells.erase(line.cells.begin(), line.cells.begin() + static_cast<std::ptrdiff_t>(cut));
  const std::size_t m = line.cells.size();
  if (m <= kTrimSpan) return;
  for (std::size_t i = m - kTrailSpan; i < m; ++i) {
    if (BestIsSpace(line.cells[i])) {
      line.cells.erase(line.cells.begin() + static_cast<std::ptrdiff_t>(i), line.cells.end());
      return;
    }
  }
}

struct Hypothesis {
  const std::string* type;
  double score;
  std::size_t combination;  // the starts, in mixed radix with line 0 lowest
};

}  // namespace

bool IsMrzCharClass(wchar_t pattern_character) {
  switch (pattern_character) {
    case L'@':
    case L'#':
    case L'$':
    case L'x':
    case L'^':
    case L'?':
    case L'%':
    case L'*':
      return true;
    default:
      return false;
  }
}

double GetMrzCharClassValue(wchar_t class_character, const OcrCell& cell) {
  bool found = false;
  const float confidence =
      BestAccepted(cell, [class_character](std::uint16_t code) { return InClass(class_character, code); }, found);
  return static_cast<double>(confidence);
}

double ScoreMrzPattern(const OcrString& cells, const std::wstring& pattern) {
  return ScoreWindow(cells.cells.data(), cells.cells.size(), pattern);
}

std::map<std::string, double> MatchMrzPatterns(std::vector<OcrString>& lines, const MrzPatternStore& store,
                                               const std::set<std::string>& allowed) {
  std::map<std::string, double> result;
  if (lines.empty()) return result;
  for (OcrString& line : lines) TrimLine(line);

  std::size_t shortest = lines.front().cells.size();
  std::size_t longest = shortest;
  for (const OcrString& line : lines) {
    shortest = std::min(shortest, line.cells.size());
    longest = std::max(longest, line.cells.size());
  }
  if (longest - shortest > 2) return result;

  std::size_t window = 0;
  auto first = store.patterns.begin();
  for (; first != store.patterns.end(); ++first) {
    if (first->second.empty()) continue;
    const std::size_t e = first->second.front().size();
    if (e <= shortest && longest <= e + 2) break;
  }
  if (first == store.patterns.end()) return result;
  window = first->second.front().size();
  if (window == 0) return result;

  // Every type of this window shares the placements: line k has
  // (length - window + 1) starts, at most three.
  std::vector<std::size_t> starts(lines.size());
  std::size_t combinations = 1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    starts[k] = lines[k].cells.size() - window + 1;
    if (combinations > kMaxMrzPatternCombinations / starts[k]) {
      throw std::length_error("MatchMrzPatterns: too many lines to combine");
    }
    combinations *= starts[k];
  }

  std::vector<ClassLogCache> caches;
  caches.reserve(lines.size());
  for (const OcrString& line : lines) caches.emplace_back(line);
  std::vector<double> window_scores;  // line k, start j at offsets[k] + j
  std::vector<std::size_t> offsets(lines.size());
  std::vector<Hypothesis> allowed_hypotheses;
  const Hypothesis* best = nullptr;
  double rival = kScoreFloor;
  bool have_rival = false;
  for (auto type = first; type != store.patterns.end(); ++type) {
    const std::vector<std::wstring>& patterns = type->second;
    if (patterns.size() != lines.size() || patterns.front().size() != window) continue;
    window_scores.clear();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      offsets[k] = window_scores.size();
      for (std::size_t j = 0; j < starts[k]; ++j) {
        window_scores.push_back(caches[k].Score(j, window, patterns[k]));
      }
    }
    const bool is_allowed = allowed.count(type->first) != 0;
    for (std::size_t t = 0; t < combinations; ++t) {
      double score = 0.0;
      std::size_t rest = t;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        score += window_scores[offsets[k] + rest % starts[k]];
        rest /= starts[k];
      }
      if (std::isnan(score)) score = kMinusInfinity;
      if (is_allowed) {
        allowed_hypotheses.push_back(Hypothesis{&type->first, score, t});
      } else if (!have_rival || score > rival) {
        rival = score;
        have_rival = true;
      }
    }
  }
  if (allowed_hypotheses.empty()) return result;
  for (const Hypothesis& hypothesis : allowed_hypotheses) {
    if (best == nullptr || hypothesis.score >= best->score) best = &hypothesis;
  }
  if (best->score <= kScoreFloor) return result;
  if (std::exp(rival) * kRivalFactor > std::exp(best->score)) return result;

  std::size_t rest = best->combination;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t start = rest % starts[k];
    rest /= starts[k];
    std::vector<OcrCell>& cells = lines[k].cells;
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(start + window), cells.end());
    cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(start));
  }
  for (const Hypothesis& hypothesis : allowed_hypotheses) {
    // A type that cannot fit at all (a literal no variant offers) is no match.
    if (hypothesis.combination == best->combination && hypothesis.score != kMinusInfinity) {
      result[*hypothesis.type] = std::exp(hypothesis.score);
    }
  }
  return result;
}

}  // namespace qz::ocr
