#include "common/json/json_parser.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace qz::yajl {

namespace {

// Byte classes. Whitespace is exactly tab, line feed, carriage return and
// space; a plain string byte is 0x20 ... 0x7F except '"' and '\\'.
constexpr std::uint8_t kWhitespace = 1;
constexpr std::uint8_t kPlain = 2;
constexpr std::uint8_t kDigit = 4;

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0x20; c < 0x80; ++c) classes[c] = kPlain;
  classes['"'] = 0;
  classes['\\'] = 0;
  for (int c : {'\t', '\n', '\r', ' '}) classes[c] |= kWhitespace;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kByteClass = MakeByteClasses();

inline bool IsWhitespace(char c) { return kByteClass[static_cast<std::uint8_t>(c)] & kWhitespace; }
inline bool IsDigit(char c) { return kByteClass[static_cast<std::uint8_t>(c)] & kDigit; }

// Whether a decimal number (digits, fraction, exponent, already checked)
// that does not fit a double is beyond its largest value rather than below
// its least: its decimal exponent, taken at the first significant digit, is
// positive. The exponent is read saturated, so any length of text is safe.
bool LargeMagnitude(const char* p, const char* end) {
  std::int64_t scale = 0;
  bool significant = false;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (*p != '0') significant = true;
    if (significant) ++scale;
  }
  if (p != end && *p == '.') {
    for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (significant) continue;
      if (*p != '0') significant = true;
      else --scale;
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    std::int64_t e = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) e = std::min<std::int64_t>(e * 10 + (*p - '0'), 1'000'000'000);
    scale += negative ? -e : e;
  }
  return scale > 0;
}

// Parser error codes.
enum ParseError : std::int32_t {
  kNoError = 0,
  kOutOfMemory = 1,
  kUnexpectedEnd = 2,
  kMissingRoot = 3,
  kRootNotContainer = 4,
  kExpectedComma = 5,
  kMissingKey = 6,
  kExpectedColon = 7,
  kExpectedEnd = 8,
  kUnexpectedComma = 9,
  kExpectedValue = 10,
  kExpectedNull = 11,
  kExpectedFalse = 12,
  kExpectedTrue = 13,
  kInvalidNumber = 14,
  kMissingExponent = 15,
  kUnprintable = 16,
  kBadUnicodeEscape = 17,
  kSurrogateEnd = 18,
  kExpectedU = 19,
  kBadTrailSurrogate = 20,
  kUnknownEscape = 21,
  kInvalidUtf8 = 22,
};

constexpr const char* kErrorTexts[] = {
    "no error",
    "out of memory",
    "unexpected end of input",
    "missing root element",
    "document root must be object or array",
    "expected ,",
    "missing object key",
    "expected :",
    "expected end of input",
    "unexpected comma",
    "expected value",
    "expected 'null'",
    "expected 'false'",
    "expected 'true'",
    "invalid number",
    "missing exponent",
    "illegal unprintable codepoint in string",
    "invalid character in unicode escape",
    "unexpected end of input during UTF-16 surrogate pair",
    "expected \\u",
    "invalid UTF-16 trail surrogate",
    "unknown escape",
    "invalid UTF-8",
};

// Bytes of padding after the text copy: the string scanner reads 16 bytes at a
// time and stops at the 0 byte placed right after the text.
constexpr std::size_t kTextPadding = 16;

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the four hexadecimal digits at s: -1, or the index of
// the first byte that is not a hexadecimal digit.
inline int HexUnit(const char* s, std::uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = HexValue(s[i]);
    if (h < 0) return i;
    unit = (unit << 4) | static_cast<std::uint32_t>(h);
  }
  return -1;
}

inline char* WriteUtf8(char* w, std::uint32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// Index of the first byte of s[0..15] that ends a run of plain string bytes
// ('"', '\\', below 0x20 or from 0x80 up), or 16 when all are plain.
inline unsigned PlainRun16(const char* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  // Signed compare: bytes from 0x80 up are negative, so this also catches them.
  const __m128i special = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const unsigned mask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), special)));
  return mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16u;
}

struct Member {
  std::uint64_t key_start;
  std::uint64_t key_end;
  std::uint64_t ref;
};
static_assert(sizeof(Member) == 3 * sizeof(std::uint64_t));

inline bool HasRecord(std::uint64_t ref) {
  const ValueType type = RefType(ref);
  return type != ValueType::Null && type != ValueType::False && type != ValueType::True;
}

}  // namespace

const char* ParseErrorText(int code) {
  if (code < 0 || code > kInvalidUtf8) return "uninitialized document";
  return kErrorTexts[code];
}

// The parsing machine. The structure buffer is used from both ends: the front
// holds a stack with, for every open container, one saved word (the enclosing
// container's frame and kind) followed by the references of its finished
// elements or members; finished records are written downwards from the back.
// References on the stack hold the absolute byte offset of their record until
// the container closes and they are rewritten relative to its record.
class JsonParser {
 public:
  JsonParser(ParsedDocument& doc, const std::string& source)
      : doc_(doc), source_(source) {}

  void Run();

 private:
  void Fail(std::int32_t code, const char* at, std::int32_t argument = 0);
  // Fail, for the parts that report failure by returning false.
  bool Failed(std::int32_t code, const char* at) {
    Fail(code, at);
    return false;
  }
  bool ParseString(char*& p, std::uint64_t& start, std::uint64_t& end);
  bool ParseNumber(char*& p);
  bool ParseLiteral(char*& p, const char* literal, std::size_t length, std::int32_t code);
  void SkipWhitespace(char*& p) const {
    while (IsWhitespace(*p)) ++p;
  }
  void PushRecord(std::uint64_t word, ValueType type) {
    words_[--back_] = word;
    words_[front_++] = (static_cast<std::uint64_t>(back_) << 3) | static_cast<std::uint64_t>(type);
  }
  std::size_t CloseContainer(bool is_object);

  ParsedDocument& doc_;
  const std::string& source_;
  char* base_ = nullptr;
  char* end_ = nullptr;
  std::uint64_t* words_ = nullptr;
  std::size_t front_ = 0;
  std::size_t back_ = 0;
  std::size_t frame_ = 0;
};

void JsonParser::Fail(std::int32_t code, const char* at, std::int32_t argument) {
  doc_.root_type_ = ValueType::Null;
  doc_.root_ = nullptr;
  doc_.error_code_ = code;
  doc_.error_argument_ = argument;
  if (code == kUnprintable) {
    std::snprintf(doc_.error_message_, sizeof doc_.error_message_, "%s: %d", ParseErrorText(code), argument);
  } else {
    std::snprintf(doc_.error_message_, sizeof doc_.error_message_, "%s", ParseErrorText(code));
  }
  // The copy has been decoded in place by now, so positions are counted on the
  // caller's text. CR LF, a lone CR and a lone LF each start a new line.
  const std::size_t stop = at ? static_cast<std::size_t>(at - base_) : 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  const char* s = source_.data();
  for (std::size_t i = 0; i < stop; ++i) {
    if (s[i] == '\r') {
      if (i + 1 < stop && s[i + 1] == '\n') ++i;
      ++line;
      column = 1;
    } else if (s[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  doc_.error_line_ = line;
  doc_.error_column_ = column;
}

bool JsonParser::ParseString(char*& p, std::uint64_t& start, std::uint64_t& end) {
  char* s = p + 1;
  start = static_cast<std::uint64_t>(s - base_);
  for (;;) {
    const unsigned run = PlainRun16(s);
    s += run;
    if (run < 16) break;
  }
  if (*s == '"') {
    *s = 0;
    end = static_cast<std::uint64_t>(s - base_);
    p = s + 1;
    return true;
  }
  // Decoding: the output never overtakes the input, so it is written over the
  // copy from the first byte that needs work.
  char* w = s;
  const char* r = s;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*r);
    if (c == '"') {
      *w = 0;
      end = static_cast<std::uint64_t>(w - base_);
      p = const_cast<char*>(r) + 1;
      return true;
    }
    if (c < 0x20) {
      if (r == end_) {
        Fail(kUnexpectedEnd, r);
      } else {
        Fail(kUnprintable, r, c);
      }
      return false;
    }
    if (c == '\\') {
      ++r;
      if (r == end_) return Failed(kUnexpectedEnd, r);
      switch (*r) {
        case '"': case '\\': case '/': *w++ = *r++; break;
        case 'b': *w++ = '\b'; ++r; break;
        case 'f': *w++ = '\f'; ++r; break;
        case 'n': *w++ = '\n'; ++r; break;
        case 'r': *w++ = '\r'; ++r; break;
        case 't': *w++ = '\t'; ++r; break;
        case 'u': {
          ++r;
          if (end_ - r < 4) return Failed(kUnexpectedEnd, end_);
          std::uint32_t cp;
          if (const int bad = HexUnit(r, cp); bad >= 0) return Failed(kBadUnicodeEscape, r + bad);
          r += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - r < 6) return Failed(kSurrogateEnd, r);
            if (r[0] != '\\' || r[1] != 'u') return Failed(kExpectedU, r);
            std::uint32_t trail;
            if (const int bad = HexUnit(r + 2, trail); bad >= 0) return Failed(kBadUnicodeEscape, r + 2 + bad);
            if (trail < 0xDC00 || trail > 0xDFFF) return Failed(kBadTrailSurrogate, r);
            r += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (trail - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A trail surrogate without its lead names no character; it
            // becomes U+FFFD, so that every decoded string is valid UTF-8.
            cp = 0xFFFD;
          }
          w = WriteUtf8(w, cp);
          break;
        }
        default:
          return Failed(kUnknownEscape, r);
      }
      continue;
    }
    if (c >= 0x80) {
      // Well-formed UTF-8 only (RFC 3629): no stray continuation bytes, no
      // overlong forms, no surrogates, nothing above U+10FFFF. The lead byte
      // fixes the number of continuation bytes and the range of the first.
      if (c < 0xC2 || c > 0xF4) return Failed(kInvalidUtf8, r);
      const int trail = c <= 0xDF ? 1 : c <= 0xEF ? 2 : 3;
      const unsigned first_low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      const unsigned first_high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      for (int i = 1; i <= trail; ++i) {
        if (r + i == end_) return Failed(kUnexpectedEnd, end_);
        const unsigned b = static_cast<unsigned char>(r[i]);
        const bool fits = i == 1 ? b >= first_low && b <= first_high : (b & 0xC0) == 0x80;
        if (!fits) return Failed(kInvalidUtf8, r + i);
      }
      for (int i = 0; i <= trail; ++i) *w++ = *r++;
      continue;
    }
    // A run of plain bytes.
    const unsigned run = PlainRun16(r);
    std::memmove(w, r, run);
    w += run;
    r += run;
  }
}

bool JsonParser::ParseNumber(char*& p) {
  char* q = p;
  const bool negative = *q == '-';
  if (negative) {
    ++q;
    if (q == end_) return Failed(kUnexpectedEnd, q);
  }
  if (!IsDigit(*q)) return Failed(kInvalidNumber, q);
  const char* const digits = q;
  std::uint64_t integer = 0;
  bool is_double = false;
  if (*q == '0') {
    ++q;
  } else {
    // Up to 2147483647, or 2147483648 when negative, the number is an integer.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    while (IsDigit(*q)) {
      const unsigned digit = static_cast<unsigned>(*q - '0');
      if (integer * 10 + digit > limit) break;
      integer = integer * 10 + digit;
      ++q;
    }
    if (IsDigit(*q)) {
      // The digit that leaves the 32-bit range makes the number a double.
      is_double = true;
      do ++q;
      while (IsDigit(*q));
    }
  }
  if (q == end_) return Failed(kUnexpectedEnd, q);
  if (*q == '.') {
    ++q;
    if (q == end_) return Failed(kUnexpectedEnd, q);
    if (!IsDigit(*q)) return Failed(kInvalidNumber, q);
    is_double = true;
    do ++q;
    while (IsDigit(*q));
    if (q == end_) return Failed(kUnexpectedEnd, q);
  }
  if (*q == 'e' || *q == 'E') {
    ++q;
    if (q != end_ && (*q == '+' || *q == '-')) ++q;
    if (q == end_) return Failed(kUnexpectedEnd, q);
    if (!IsDigit(*q)) return Failed(kMissingExponent, q);
    while (IsDigit(*q)) ++q;
    if (q == end_) return Failed(kUnexpectedEnd, q);
    is_double = true;
  }
  if (!is_double) {
    const std::int64_t value = negative ? -static_cast<std::int64_t>(integer) : static_cast<std::int64_t>(integer);
    const std::int32_t value32 = static_cast<std::int32_t>(value);
    std::uint64_t word = 0;
    std::memcpy(&word, &value32, sizeof value32);
    PushRecord(word, ValueType::Integer);
  } else {
    // The double nearest to the decimal text ("0.3" is the double written
    // 0.3, not 3 times the double nearest to 0.1); beyond the range of
    // doubles the value is the infinity of its sign, below it a zero.
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits, q, value);
    if (error == std::errc::result_out_of_range) {
      value = LargeMagnitude(digits, q) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != q) {
      return Failed(kInvalidNumber, digits);
    }
    if (negative) value = -value;
    std::uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    PushRecord(word, ValueType::Double);
  }
  p = q;
  return true;
}

bool JsonParser::ParseLiteral(char*& p, const char* literal, std::size_t length, std::int32_t code) {
  if (static_cast<std::size_t>(end_ - p) < length) return Failed(kUnexpectedEnd, end_);
  for (std::size_t i = 0; i < length; ++i) {
    if (p[i] != literal[i]) return Failed(code, p + i);
  }
  p += length;
  return true;
}

// Replaces the current container's stack entries by its record at the back,
// restores the enclosing container and returns the record's index.
std::size_t JsonParser::CloseContainer(bool is_object) {
  const std::size_t frame = frame_;
  const std::uint64_t saved = words_[frame];
  const std::size_t entries = front_ - frame - 1;
  const std::size_t record = back_ - (entries + 1);
  const std::size_t stride = is_object ? 3 : 1;
  const std::size_t count = entries / stride;
  if (is_object && count > kSortedObjectMembers) {
    Member* members = reinterpret_cast<Member*>(words_ + frame + 1);
    const char* text = base_;
    std::sort(members, members + count, [text](const Member& a, const Member& b) {
      return JsonKeyLess(std::string_view(text + a.key_start, a.key_end - a.key_start),
                         std::string_view(text + b.key_start, b.key_end - b.key_start));
    });
  }
  // The record may overlap the stack entries from above, so copy downwards.
  const std::uint64_t record_offset = static_cast<std::uint64_t>(record) << 3;
  const std::uint64_t* from = words_ + frame + 1;
  std::uint64_t* to = words_ + record + 1;
  if (is_object) {
    for (std::size_t i = count; i-- > 0;) {
      const std::uint64_t ref = from[3 * i + 2];
      to[3 * i + 2] = HasRecord(ref) ? ref - record_offset : ref;
      to[3 * i + 1] = from[3 * i + 1];
      to[3 * i] = from[3 * i];
    }
  } else {
    for (std::size_t i = count; i-- > 0;) {
      const std::uint64_t ref = from[i];
      to[i] = HasRecord(ref) ? ref - record_offset : ref;
    }
  }
  words_[record] = count;
  back_ = record;
  front_ = frame;
  if (saved != 0) frame_ = static_cast<std::size_t>((saved >> 1) - 1);
  return record;
}

void JsonParser::Run() {
  const std::size_t n = source_.size();
  // The copy ends with a 0 byte and padding for the 16-byte string scanner.
  std::shared_ptr<char[]> text(new (std::nothrow) char[n + kTextPadding]);
  // One word per byte of text suffices for both ends of the structure buffer
  // together; the extra word covers a string record whose reference is pushed
  // before the separator that pays for it has been read.
  std::unique_ptr<std::uint64_t[]> words(new (std::nothrow) std::uint64_t[n + 1]);
  if (!text || !words) {
    doc_.text_length_ = 0;
    Fail(kOutOfMemory, nullptr);
    return;
  }
  std::memcpy(text.get(), source_.data(), n);
  std::memset(text.get() + n, 0, kTextPadding);
  doc_.text_ = std::move(text);
  doc_.text_length_ = n;
  doc_.words_ = std::move(words);
  base_ = doc_.text_.get();
  end_ = base_ + n;
  words_ = doc_.words_.get();
  front_ = 0;
  back_ = n + 1;

  char* p = base_;
  if (n == 0) {
    Fail(kMissingRoot, p);
    return;
  }
  SkipWhitespace(p);
  if (p == end_) {
    Fail(kMissingRoot, p);
    return;
  }
  if (*p != '[' && *p != '{') {
    Fail(kRootNotContainer, p);
    return;
  }

  // The innermost open container: its frame index and kind.
  bool in_object = false;
  std::size_t root_record = 0;
  ValueType root_type = ValueType::Null;

  // Opens the container at p. Its saved word is 0 for the root, else the
  // enclosing frame (plus one) and whether that is an object.
  auto open = [&](bool object) {
    words_[front_] = front_ == 0 ? 0 : ((static_cast<std::uint64_t>(frame_) + 1) << 1) | (in_object ? 1u : 0u);
    frame_ = front_++;
    in_object = object;
    ++p;
  };

  // Closes the innermost container; returns true when it was the root.
  auto close = [&]() -> bool {
    const bool was_object = in_object;
    const std::uint64_t saved = words_[frame_];
    const std::size_t record = CloseContainer(was_object);
    const ValueType type = was_object ? ValueType::Object : ValueType::Array;
    ++p;
    if (saved == 0) {
      root_record = record;
      root_type = type;
      return true;
    }
    in_object = saved & 1u;
    words_[front_++] = (static_cast<std::uint64_t>(record) << 3) | static_cast<std::uint64_t>(type);
    return false;
  };

  open(*p == '{');
  // Each state of the machine is one label; every path ends in a Fail or at
  // the success below.
  if (in_object) goto object_start;
  goto array_start;

array_start:
  SkipWhitespace(p);
  if (p == end_) return Fail(kUnexpectedEnd, p);
  if (*p == ']') {
    if (close()) goto done;
    goto after_value;
  }
  goto value;

object_start:
  SkipWhitespace(p);
  if (p == end_) return Fail(kUnexpectedEnd, p);
  if (*p == '}') {
    if (close()) goto done;
    goto after_value;
  }
  if (*p != '"') return Fail(kMissingKey, p);
  goto key;

key : {
  std::uint64_t start;
  std::uint64_t end;
  if (!ParseString(p, start, end)) return;
  words_[front_++] = start;
  words_[front_++] = end;
  SkipWhitespace(p);
  if (p == end_ || *p != ':') return Fail(kExpectedColon, p);
  ++p;
  SkipWhitespace(p);
  goto value;
}

value:
  switch (*p) {
    case '"': {
      std::uint64_t start;
      std::uint64_t end;
      if (!ParseString(p, start, end)) return;
      back_ -= 2;
      words_[back_] = start;
      words_[back_ + 1] = end;
      words_[front_++] = (static_cast<std::uint64_t>(back_) << 3) | static_cast<std::uint64_t>(ValueType::String);
      goto after_value;
    }
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!ParseNumber(p)) return;
      goto after_value;
    case '[':
      open(false);
      goto array_start;
    case '{':
      open(true);
      goto object_start;
    case 't':
      if (!ParseLiteral(p, "true", 4, kExpectedTrue)) return;
      words_[front_++] = static_cast<std::uint64_t>(ValueType::True);
      goto after_value;
    case 'f':
      if (!ParseLiteral(p, "false", 5, kExpectedFalse)) return;
      words_[front_++] = static_cast<std::uint64_t>(ValueType::False);
      goto after_value;
    case 'n':
      if (!ParseLiteral(p, "null", 4, kExpectedNull)) return;
      words_[front_++] = static_cast<std::uint64_t>(ValueType::Null);
      goto after_value;
    case ',':
      return Fail(kUnexpectedComma, p);
    case '\0':
      return Fail(kUnexpectedEnd, p);
    default:
      return Fail(kExpectedValue, p);
  }

after_value:
  SkipWhitespace(p);
  if (p == end_) return Fail(kUnexpectedEnd, p);
  if (in_object) {
    if (*p == '}') {
      if (close()) goto done;
      goto after_value;
    }
    if (*p != ',') return Fail(kExpectedComma, p);
    ++p;
    SkipWhitespace(p);
    if (p == end_) return Fail(kUnexpectedEnd, p);
    if (*p != '"') return Fail(kMissingKey, p);
    goto key;
  }
  if (*p == ']') {
    if (close()) goto done;
    goto after_value;
  }
  if (*p != ',') return Fail(kExpectedComma, p);
  ++p;
  SkipWhitespace(p);
  if (p == end_) return Fail(kUnexpectedEnd, p);
  goto value;

done:
  SkipWhitespace(p);
  if (p != end_) return Fail(kExpectedEnd, p);
  doc_.root_type_ = root_type;
  doc_.root_ = words_ + root_record;
}

ParsedDocument ParseText(const std::string& text) {
  ParsedDocument doc;
  JsonParser(doc, text).Run();
  return doc;
}

}  // namespace qz::yajl
