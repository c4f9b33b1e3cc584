#include "core/scanengine/rest/tests/canonical_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qz::rest {
namespace {

// Bytes that end a run of string content that can be copied as it stands.
struct StopTable {
  bool stop[256];
  constexpr StopTable() : stop() {
    for (int c = 0; c < 256; ++c) stop[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  }
};
constexpr StopTable kStringStops;

void AppendUtf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at `p` (Unicode's table of
// well-formed byte sequences: no overlong forms, no surrogates, nothing above
// U+10FFFF), or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char b0 = p[0];
  auto cont = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return i < left && p[i] >= low && p[i] <= high;
  };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Kind : std::uint8_t { kNull, kTrue, kFalse, kNumber, kString, kArray, kObject };

struct Value {
  Kind kind = Kind::kNull;
  // A number's token, or a string's content between its quotes.
  std::string_view raw;
  // The string holds escapes and must be decoded before it is written.
  bool escaped = false;
  // Elements (indices into the values) or members (indices into the members).
  std::vector<std::size_t> items;
};

struct Member {
  std::string key;
  std::size_t value;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool ParseDocument(std::size_t& root) {
    SkipSpace();
    if (!ParseValue(0, root)) return false;
    SkipSpace();
    return p_ == end_;
  }

  const std::vector<Value>& values() const { return values_; }
  const std::vector<Member>& members() const { return members_; }

 private:
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool Literal(const char* word, std::size_t length) {
    if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
    p_ += length;
    return true;
  }

  bool ParseValue(int depth, std::size_t& index) {
    if (p_ >= end_) return false;
    if (depth >= kMaxJsonDepth) return false;
    index = values_.size();
    values_.emplace_back();
    switch (*p_) {
      case 'n':
        return Literal("null", 4);
      case 't':
        values_[index].kind = Kind::kTrue;
        return Literal("true", 4);
      case 'f':
        values_[index].kind = Kind::kFalse;
        return Literal("false", 5);
      case '"': {
        std::string_view raw;
        bool escaped = false;
        if (!ScanString(raw, escaped)) return false;
        // Escapes that decode to nothing valid (half a surrogate pair) fail
        // here, not halfway through writing.
        if (escaped && !DecodeString(raw, scratch_)) return false;
        values_[index].kind = Kind::kString;
        values_[index].raw = raw;
        values_[index].escaped = escaped;
        return true;
      }
      case '[':
        return ParseArray(depth, index);
      case '{':
        return ParseObject(depth, index);
      default:
        return ParseNumber(index);
    }
  }

  bool ParseArray(int depth, std::size_t index) {
    values_[index].kind = Kind::kArray;
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    std::vector<std::size_t> items;
    for (;;) {
      std::size_t item = 0;
      if (!ParseValue(depth + 1, item)) return false;
      items.push_back(item);
      SkipSpace();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      values_[index].items = std::move(items);
      return true;
    }
  }

  bool ParseObject(int depth, std::size_t index) {
    values_[index].kind = Kind::kObject;
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::vector<std::size_t> items;
    for (;;) {
      if (p_ >= end_ || *p_ != '"') return false;
      std::string_view raw;
      bool escaped = false;
      if (!ScanString(raw, escaped)) return false;
      Member member;
      if (escaped) {
        if (!DecodeString(raw, member.key)) return false;
      } else {
        member.key.assign(raw);
      }
      SkipSpace();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      if (!ParseValue(depth + 1, member.value)) return false;
      items.push_back(members_.size());
      members_.push_back(std::move(member));
      SkipSpace();
      if (p_ >= end_) return false;
      if (*p_ == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      values_[index].items = std::move(items);
      return true;
    }
  }

  // Finds the end of the string at p_ (an opening quote) and checks its
  // escapes and its UTF-8; the content is decoded later, only when needed.
  bool ScanString(std::string_view& raw, bool& escaped) {
    const char* begin = ++p_;
    for (;;) {
      while (p_ < end_ && !kStringStops.stop[static_cast<unsigned char>(*p_)]) ++p_;
      if (p_ >= end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (end_ - p_ < 2) return false;
        const char e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6) return false;
          for (int i = 2; i < 6; ++i) {
            if (HexValue(p_[i]) < 0) return false;
          }
          p_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                   e == 't') {
          p_ += 2;
        } else {
          return false;
        }
        continue;
      }
      const std::size_t length = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                                    reinterpret_cast<const unsigned char*>(end_));
      if (length == 0) return false;
      p_ += length;
    }
    raw = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
    ++p_;
    return true;
  }

  bool ParseNumber(std::size_t index) {
    const char* begin = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ >= end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    values_[index].kind = Kind::kNumber;
    values_[index].raw = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
    return true;
  }

 public:
  // Decodes a string's content that ScanString accepted. A high surrogate
  // without its low half fails, as it does in jsoncpp's reader; a low
  // surrogate alone becomes U+FFFD so that the answer stays valid UTF-8.
  static bool DecodeString(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    const char* p = raw.data();
    const char* end = p + raw.size();
    while (p < end) {
      const char* run = p;
      while (p < end && *p != '\\') ++p;
      out.append(run, static_cast<std::size_t>(p - run));
      if (p >= end) break;
      const char e = p[1];
      p += 2;
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t code = ReadHex4(p);
          p += 4;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return false;
            const std::uint32_t low = ReadHex4(p + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
          }
          AppendUtf8(code, out);
          break;
        }
        default:  // '"', '\\', '/'
          out.push_back(e);
          break;
      }
    }
    return true;
  }

 private:
  static std::uint32_t ReadHex4(const char* p) {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) code = code * 16 + static_cast<std::uint32_t>(HexValue(p[i]));
    return code;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
  std::vector<Value> values_;
  std::vector<Member> members_;
};

// jsoncpp keeps integers that fit a 64-bit signed or unsigned integer as
// integers (a negative one down to -2^63) and reads every other number as a
// double.
void AppendNumber(std::string_view token, std::string& out) {
  const bool integral = token.find_first_of(".eE") == std::string_view::npos;
  if (integral) {
    const bool negative = token.front() == '-';
    const std::string_view digits = negative ? token.substr(1) : token;
    const unsigned __int128 limit =
        negative ? (static_cast<unsigned __int128>(1) << 63) : static_cast<unsigned __int128>(UINT64_MAX);
    unsigned __int128 magnitude = 0;
    bool fits = digits.size() <= 20;
    for (std::size_t i = 0; fits && i < digits.size(); ++i) {
      magnitude = magnitude * 10 + static_cast<unsigned>(digits[i] - '0');
      fits = magnitude <= limit;
    }
    if (fits) {
      if (magnitude == 0) {
        out.push_back('0');
      } else {
        out.append(token);
      }
      return;
    }
  }
  const std::string copy(token);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(value)) {
    out.append(value < 0 ? "-1e+9999" : "1e+9999");
    return;
  }
  char buffer[40];
  const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  out.append(buffer, static_cast<std::size_t>(length));
  if (std::strpbrk(buffer, ".e") == nullptr) out.append(".0");
}

class Writer {
 public:
  Writer(const Parser& parser, std::string& out) : parser_(parser), out_(out) {}

  void Write(std::size_t index) {
    const Value& value = parser_.values()[index];
    switch (value.kind) {
      case Kind::kNull: out_.append("null"); break;
      case Kind::kTrue: out_.append("true"); break;
      case Kind::kFalse: out_.append("false"); break;
      case Kind::kNumber: AppendNumber(value.raw, out_); break;
      case Kind::kString: WriteString(value); break;
      case Kind::kArray: {
        out_.push_back('[');
        for (std::size_t i = 0; i < value.items.size(); ++i) {
          if (i > 0) out_.push_back(',');
          Write(value.items[i]);
        }
        out_.push_back(']');
        break;
      }
      case Kind::kObject: WriteObject(value); break;
    }
  }

 private:
  void WriteString(const Value& value) {
    if (!value.escaped) {
      // Checked while parsing: no quote, backslash or control byte, valid
      // UTF-8. The writer would put out exactly these bytes.
      out_.push_back('"');
      out_.append(value.raw);
      out_.push_back('"');
      return;
    }
    Parser::DecodeString(value.raw, scratch_);
    AppendJsonString(scratch_, out_);
  }

  void WriteObject(const Value& value) {
    const std::vector<Member>& members = parser_.members();
    std::vector<std::size_t> order(value.items);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
    out_.push_back('{');
    bool first = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Of equal names the last one written stands.
      if (i + 1 < order.size() && members[order[i]].key == members[order[i + 1]].key) continue;
      if (!first) out_.push_back(',');
      first = false;
      AppendJsonString(members[order[i]].key, out_);
      out_.push_back(':');
      Write(members[order[i]].value);
    }
    out_.push_back('}');
  }

  const Parser& parser_;
  std::string& out_;
  std::string scratch_;
};

}  // namespace

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && !kStringStops.stop[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p >= end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(p, end);
      if (length == 0) {
        out.append("\xEF\xBF\xBD");
        ++p;
      } else {
        out.append(reinterpret_cast<const char*>(p), length);
        p += length;
      }
      continue;
    }
    ++p;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        break;
    }
  }
  out.push_back('"');
}

bool AppendCanonicalJson(std::string_view text, std::string& out) {
  Parser parser(text);
  std::size_t root = 0;
  if (!parser.ParseDocument(root)) return false;
  out.reserve(out.size() + text.size());
  Writer(parser, out).Write(root);
  return true;
}

}  // namespace qz::rest
