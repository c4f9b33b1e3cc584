#include "common/json_emitter.h"

#include <yajl/yajl_gen.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include <utf8cpp/utf8.h>

namespace qz::yajl {

namespace {

constexpr char kNotFinite[] = "Cannot serialize JSON with NaNs";

// yajl's generator keeps a fixed stack of 128 levels and corrupts its state
// when asked for more, so deeper nesting is refused before it gets there.
constexpr std::size_t kMaxOpenContainers = YAJL_MAX_DEPTH - 1;

constexpr char kObject = 'o';
constexpr char kArray = 'a';

bool IsAscii(const std::string& text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<std::uint8_t>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

void RequireFinite(double value) {
  if (!std::isfinite(value)) throw std::runtime_error(kNotFinite);
}

// Whether any of the eight bytes is below 0x20, a quote, a backslash or not
// ASCII: the bytes a string cannot carry as they stand.
inline bool NeedsCare(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t is_quote = (quote - kOnes) & ~quote;
  const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return ((control | is_quote | is_backslash | word) & kHigh) != 0;
}

inline bool NeedsCare(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The length of the leading run of bytes that need no care.
std::size_t PlainRun(const char* text, std::size_t length) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (NeedsCare(word)) break;
  }
  while (i < length && !NeedsCare(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Appends valid UTF-8 text as the canonical form escapes it.
void AppendCanonicalString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const std::size_t run = PlainRun(p, left);
    out.append(p, run);
    p += run;
    left -= run;
    if (left == 0) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    ++p;
    --left;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out.append(escape, 6);
        } else {
          out.push_back(static_cast<char>(c));  // a byte of a UTF-8 sequence
        }
        break;
    }
  }
  out.push_back('"');
}

std::size_t CanonicalDouble(double value, char* text, std::size_t size) {
  char* end = std::to_chars(text, text + size - 2, value, std::chars_format::general, 17).ptr;
  if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return static_cast<std::size_t>(end - text);
}

// The double a number text stands for (the text is one to_chars wrote).
double ReadBack(const char* text, std::size_t length) {
  double value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

// `text` when it is valid UTF-8, else `repaired` filled with its repair.
std::string_view ValidUtf8(const std::string& text, std::string& repaired) {
  if (IsAscii(text) || utf8::is_valid(text.begin(), text.end())) return text;
  repaired.clear();
  repaired.reserve(text.size() + 8);
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
  return repaired;
}

}  // namespace

std::string CanonicalDoubleText(double value) {
  RequireFinite(value);
  char text[64];
  return std::string(text, CanonicalDouble(value, text, sizeof text));
}

// The canonical form's document while it is written: its text as a list of
// pieces, each a span of the arena or a handed-over string, so that closing
// an object reorders its members' pieces without copying their text.
struct Emitter::CanonicalDocument {
  struct Piece {
    std::size_t offset;
    std::size_t length;
    // 0: a span of the arena; n: the whole of held[n - 1].
    std::size_t held;
  };
  struct Member {
    // The name's bytes, in `names`.
    std::size_t name_offset;
    std::size_t name_length;
    std::size_t first_piece;
  };
  struct Frame {
    bool object;
    bool has_items;
    std::size_t first_piece;
    std::size_t first_member;
  };

  // The arena starts with the punctuation that closing an object adds.
  static constexpr std::size_t kOpenBrace = 0;
  static constexpr std::size_t kComma = 1;
  static constexpr std::size_t kCloseBrace = 2;

  CanonicalDocument() : arena("{,}") {}

  // Appends arena text as a piece of its own.
  void AddPiece(std::size_t offset, std::size_t length) { pieces.push_back(Piece{offset, length, 0}); }

  // Appends to the arena; the text joins the last piece when it follows it.
  void Append(std::string_view text) {
    const std::size_t offset = arena.size();
    arena.append(text);
    Extend(offset, text.size());
  }
  void AppendString(std::string_view valid_utf8) {
    const std::size_t offset = arena.size();
    AppendCanonicalString(arena, valid_utf8);
    Extend(offset, arena.size() - offset);
  }
  void Extend(std::size_t offset, std::size_t length) {
    if (!pieces.empty() && pieces.back().held == 0 && pieces.back().offset + pieces.back().length == offset &&
        !member_starts) {
      pieces.back().length += length;
    } else {
      AddPiece(offset, length);
    }
    member_starts = false;
  }

  // The place of a new value: a member of the innermost object (its name
  // given), an element of the innermost array, or the top-level value.
  void BeginValue(const std::string* name) {
    if (frames.empty()) return;
    Frame& frame = frames.back();
    if (frame.object) {
      std::string repaired;
      const std::string_view valid = ValidUtf8(*name, repaired);
      members.push_back(Member{names.size(), valid.size(), pieces.size()});
      names.append(valid);
      // The member's first piece is its own, so that the member can move.
      member_starts = true;
      AppendString(valid);
      Append(":");
    } else if (frame.has_items) {
      Append(",");
    }
    frame.has_items = true;
  }

  void Open(bool object) {
    if (!object) Append("[");
    frames.push_back(Frame{object, false, pieces.size(), members.size()});
  }

  void Close() {
    const Frame frame = frames.back();
    frames.pop_back();
    if (!frame.object) {
      Append("]");
      return;
    }
    const std::size_t count = members.size() - frame.first_member;
    const Member* first = members.data() + frame.first_member;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    auto name_of = [&](std::size_t i) { return std::string_view(names).substr(first[i].name_offset, first[i].name_length); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return name_of(a) < name_of(b); });
    std::vector<Piece> reordered;
    reordered.reserve(pieces.size() - frame.first_piece + count + 2);
    reordered.push_back(Piece{kOpenBrace, 1, 0});
    bool first_written = true;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = order[k];
      // Of equal names the last one given stands.
      if (k + 1 < count && name_of(order[k + 1]) == name_of(i)) continue;
      if (!first_written) reordered.push_back(Piece{kComma, 1, 0});
      first_written = false;
      const std::size_t begin = first[i].first_piece;
      const std::size_t end = i + 1 < count ? first[i + 1].first_piece : pieces.size();
      reordered.insert(reordered.end(), pieces.begin() + static_cast<std::ptrdiff_t>(begin),
                       pieces.begin() + static_cast<std::ptrdiff_t>(end));
    }
    reordered.push_back(Piece{kCloseBrace, 1, 0});
    pieces.resize(frame.first_piece);
    pieces.insert(pieces.end(), reordered.begin(), reordered.end());
    if (count > 0) names.resize(first->name_offset);
    members.resize(frame.first_member);
  }

  void Hold(std::string text) {
    held.push_back(std::move(text));
    pieces.push_back(Piece{0, held.back().size(), held.size()});
    member_starts = false;
  }

  std::size_t Length() const {
    std::size_t total = 0;
    for (const Piece& piece : pieces) total += piece.length;
    return total;
  }

  template <class Write>
  void WriteOut(Write&& write) const {
    for (const Piece& piece : pieces) {
      const char* text = piece.held == 0 ? arena.data() + piece.offset : held[piece.held - 1].data();
      write(text, piece.length);
    }
  }

  void Clear() {
    arena.resize(3);
    pieces.clear();
    held.clear();
  }

  std::string arena;
  std::vector<Piece> pieces;
  std::vector<std::string> held;
  std::vector<Member> members;
  std::string names;
  std::vector<Frame> frames;
  bool member_starts = false;
};

Emitter::ScopedObject::~ScopedObject() {
  try {
    emitter_->CloseObject();
  } catch (...) {
    // A guard's destructor may run during unwinding; the close is best effort.
  }
}

Emitter::ScopedArray::~ScopedArray() {
  try {
    emitter_->CloseArray();
  } catch (...) {
  }
}

Emitter::Emitter(std::ostream* out, bool beautify, bool flush_each)
    : Emitter(out, beautify ? Form::kIndented : Form::kCompact, flush_each) {}

Emitter::Emitter(std::ostream* out, Form form, bool flush_each) : out_(out), flush_each_(flush_each) {
  if (!out_) throw std::invalid_argument("Emitter ctor: the output stream is null");
  Start(form);
}

Emitter::Emitter(std::string* out, Form form) : text_out_(out) {
  if (!text_out_) throw std::invalid_argument("Emitter ctor: the output string is null");
  Start(form);
}

void Emitter::Start(Form form) {
  if (form == Form::kCanonical) {
    canonical_ = std::make_unique<CanonicalDocument>();
    return;
  }
  generator_ = yajl_gen_alloc(nullptr);
  if (!generator_) throw std::bad_alloc();
  yajl_gen_config(generator_, yajl_gen_beautify, form == Form::kIndented ? 1 : 0);
  // Strings reach the generator valid (String and Key repair them first).
  yajl_gen_config(generator_, yajl_gen_validate_utf8, 0);
  yajl_gen_config(generator_, yajl_gen_escape_solidus, 0);
  // The generator prints a call's text in many small pieces (quotes, escapes,
  // separators); they are collected and handed to the stream in one write at
  // the end of the call.
  const yajl_print_t print = [](void* emitter, const char* text, std::size_t length) {
    Emitter& e = *static_cast<Emitter*>(emitter);
    if (length > kCallText - e.call_length_) {
      e.Spill();
      if (length > kCallText) {
        e.WriteToStream(text, length);
        return;
      }
    }
    if (length == 1) {
      e.call_text_[e.call_length_++] = *text;  // most pieces are one character
    } else {
      std::memcpy(e.call_text_ + e.call_length_, text, length);
      e.call_length_ += length;
    }
  };
  yajl_gen_config(generator_, yajl_gen_print_callback, print, static_cast<void*>(this));
}

Emitter::~Emitter() {
  Pass();
  if (out_) out_->flush();
  if (generator_) yajl_gen_free(generator_);
}

void Emitter::ExcludeKey(const std::string& key) { excluded_keys_.insert(key); }

void Emitter::Check(int status, const char* call) {
  if (status != yajl_gen_status_ok) {
    Pass();
    throw std::runtime_error(std::string("Emitter::") + call + ": the JSON generator refused the call (status " +
                             std::to_string(status) + ")");
  }
}

void Emitter::WriteToStream(const char* text, std::size_t length) {
  if (text_out_) {
    const std::size_t needed = text_out_->size() + length;
    if (needed > text_out_->capacity()) {
      // A long text (an image's Base64) arrives in one piece: room for what
      // still follows it, so that the closing brackets do not move it again.
      text_out_->reserve(std::max(needed + needed / 8, 2 * text_out_->capacity()));
    }
    text_out_->append(text, length);
    wrote_in_call_ = true;
    return;
  }
  // Straight into the stream's buffer: a write's sentry costs as much as the
  // copy for the short texts of most calls. A short write marks the stream
  // bad, as write would.
  const auto size = static_cast<std::streamsize>(length);
  if (!out_->good() || out_->rdbuf() == nullptr || out_->rdbuf()->sputn(text, size) != size) {
    out_->setstate(std::ios_base::badbit);
  }
  wrote_in_call_ = true;
}

void Emitter::Spill() {
  if (call_length_ == 0) return;
  WriteToStream(call_text_, call_length_);
  call_length_ = 0;
}

void Emitter::Pass() {
  Spill();
  if (wrote_in_call_ && flush_each_ && out_) out_->flush();
  wrote_in_call_ = false;
}

void Emitter::Completed() {
  complete_ = true;
  if (!canonical_) return;
  // The whole canonical text goes out at once.
  if (text_out_) text_out_->reserve(text_out_->size() + canonical_->Length());
  canonical_->WriteOut([this](const char* text, std::size_t length) { WriteToStream(text, length); });
  canonical_->Clear();
}

void Emitter::RequireValueSlot(const char* call) const {
  if (complete_) throw std::logic_error(std::string("Emitter::") + call + ": the JSON value is already complete");
  if (!open_.empty() && open_.back() == kObject && !has_pending_key_) {
    throw std::logic_error(std::string("Emitter::") + call + ": a value inside an object needs a key");
  }
}

void Emitter::BeginValue() {
  if (canonical_) {
    canonical_->BeginValue(has_pending_key_ ? &pending_key_ : nullptr);
    has_pending_key_ = false;
    return;
  }
  if (!has_pending_key_) return;
  // The key was checked as an object key when it was given; its text may
  // still need the same repair as any string.
  has_pending_key_ = false;
  std::string repaired;
  const std::string_view key = ValidUtf8(pending_key_, repaired);
  Check(yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(key.data()), key.size()), "Key");
}

bool Emitter::SkipScalar() {
  if (!skipping_) return false;
  if (skip_depth_ == 0) skipping_ = false;  // the skipped value was this scalar
  return true;
}

void Emitter::WriteLiteral(std::string_view text, const char* call) {
  RequireValueSlot(call);
  BeginValue();
  if (canonical_) {
    canonical_->Append(text);
  } else {
    Check(yajl_gen_number(generator_, text.data(), text.size()), call);
  }
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::WriteNumberText(const char* text, std::size_t length, const char* call) {
  WriteLiteral(std::string_view(text, length), call);
}

void Emitter::WriteEscapedString(std::string_view text, const char* call) {
  RequireValueSlot(call);
  BeginValue();
  if (canonical_) {
    canonical_->AppendString(text);
  } else if (open_.empty() || text.size() < 64 || PlainRun(text.data(), text.size()) < text.size()) {
    Check(yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(text.data()), text.size()), call);
  } else {
    // A long text that needs no escape passes by the generator: the
    // generator writes the separators and the opening quote (as the text of
    // a number, which it prints as it is), the text goes to the output as it
    // stands.
    Check(yajl_gen_number(generator_, "\"", 1), call);
    Spill();
    WriteToStream(text.data(), text.size());
    call_text_[call_length_++] = '"';
  }
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::Open(bool object, const char* call) {
  if (skipping_) {
    ++skip_depth_;
    return;
  }
  RequireValueSlot(call);
  if (open_.size() >= kMaxOpenContainers) {
    throw std::logic_error(std::string("Emitter::") + call + ": JSON nested too deeply");
  }
  BeginValue();
  if (canonical_) {
    canonical_->Open(object);
  } else {
    Check(object ? yajl_gen_map_open(generator_) : yajl_gen_array_open(generator_), call);
  }
  open_.push_back(object ? kObject : kArray);
  Pass();
}

void Emitter::Close(bool object, const char* call) {
  if (skipping_ && skip_depth_ > 0) {
    if (--skip_depth_ == 0) skipping_ = false;
    return;
  }
  if (open_.empty() || open_.back() != (object ? kObject : kArray)) {
    throw std::logic_error(std::string("Emitter::") + call + (object ? ": no object is open" : ": no array is open"));
  }
  // An excluded key or a key whose value never came ends with its object.
  skipping_ = false;
  has_pending_key_ = false;
  if (canonical_) {
    canonical_->Close();
  } else {
    Check(object ? yajl_gen_map_close(generator_) : yajl_gen_array_close(generator_), call);
  }
  open_.pop_back();
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::OpenObject() { Open(true, "OpenObject"); }
void Emitter::CloseObject() { Close(true, "CloseObject"); }
void Emitter::OpenArray() { Open(false, "OpenArray"); }
void Emitter::CloseArray() { Close(false, "CloseArray"); }

void Emitter::Key(const std::string& key) {
  if (skipping_ && skip_depth_ > 0) return;  // a key inside the skipped value
  if (complete_ || open_.empty() || open_.back() != kObject) {
    throw std::logic_error("Emitter::Key: a key belongs inside an object");
  }
  // A key that arrives while the previous key still waits for its value
  // replaces it: the earlier member is left out rather than shifted.
  skipping_ = false;
  has_pending_key_ = false;
  if (excluded_keys_.count(key)) {
    skipping_ = true;
    skip_depth_ = 0;
    return;
  }
  pending_key_ = key;
  has_pending_key_ = true;
}

void Emitter::String(const std::string& value) {
  if (SkipScalar()) return;
  std::string repaired;
  WriteEscapedString(ValidUtf8(value, repaired), "String");
}

void Emitter::RawString(std::string value) {
  if (SkipScalar()) return;
  if (!canonical_ || PlainRun(value.data(), value.size()) < value.size()) {
    std::string repaired;
    WriteEscapedString(ValidUtf8(value, repaired), "RawString");
    return;
  }
  RequireValueSlot("RawString");
  BeginValue();
  canonical_->Append("\"");
  canonical_->Hold(std::move(value));
  canonical_->Append("\"");
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::Int(int value) {
  if (SkipScalar()) return;
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  WriteNumberText(text, static_cast<std::size_t>(result.ptr - text), "Int");
}

void Emitter::Bool(bool value) {
  if (SkipScalar()) return;
  if (canonical_) return WriteLiteral(value ? "true" : "false", "Bool");
  RequireValueSlot("Bool");
  BeginValue();
  Check(yajl_gen_bool(generator_, value ? 1 : 0), "Bool");
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::Null() {
  if (SkipScalar()) return;
  if (canonical_) return WriteLiteral("null", "Null");
  RequireValueSlot("Null");
  BeginValue();
  Check(yajl_gen_null(generator_), "Null");
  if (open_.empty()) Completed();
  Pass();
}

void Emitter::Double(double value) {
  RequireFinite(value);
  if (SkipScalar()) return;
  char text[64];
  if (canonical_) {
    WriteNumberText(text, CanonicalDouble(value, text, sizeof text), "Double");
    return;
  }
  // to_chars formats as printf does in the C locale, so the decimal mark is
  // always a point.
  char* end = std::to_chars(text, text + sizeof text - 2, value, std::chars_format::general, 20).ptr;
  const std::size_t length = static_cast<std::size_t>(end - text);
  if (std::strspn(text, "0123456789-") >= length) {
    *end++ = '.';
    *end++ = '0';
  }
  WriteNumberText(text, static_cast<std::size_t>(end - text), "Double");
}

void Emitter::Float(float value) {
  RequireFinite(value);
  if (SkipScalar()) return;
  // The widest float needs 39 integer digits.
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6).ptr;
  while (end - text >= 2 && end[-1] == '0' && end[-2] != '.') --end;
  if (canonical_) {
    // The canonical form writes the number that the six decimals stand for.
    const double written = ReadBack(text, static_cast<std::size_t>(end - text));
    WriteNumberText(text, CanonicalDouble(written, text, sizeof text), "Float");
    return;
  }
  WriteNumberText(text, static_cast<std::size_t>(end - text), "Float");
}

void Emitter::HexDouble(double value) {
  if (SkipScalar()) return;
  char text[64];
  if (value == 0.0 || std::isnormal(value)) {
    // The shortest hexadecimal form is the exact value with the trailing
    // zeros of its fraction removed, as "%a" writes it, without printf's
    // cost and locale.
    char* p = text;
    if (std::signbit(value)) *p++ = '-';
    *p++ = '0';
    *p++ = 'x';
    p = std::to_chars(p, text + sizeof text - 1, std::fabs(value), std::chars_format::hex).ptr;
    *p = '\0';
  } else {
    std::snprintf(text, sizeof text, "%a", value);
    for (char* c = text; *c; ++c) {
      if (*c == ',') *c = '.';
    }
  }
  // Written as a string: a value the reader must get back bit for bit.
  WriteEscapedString(std::string_view(text, std::strlen(text)), "HexDouble");
}

void Emitter::Field(const std::string& key, const std::string& value) {
  Key(key);
  String(value);
}

void Emitter::Field(const std::string& key, const char* value) {
  if (!value) throw std::invalid_argument("Emitter::Field: the string is null");
  Key(key);
  String(value);
}

void Emitter::Field(const std::string& key, int value) {
  Key(key);
  Int(value);
}

void Emitter::Field(const std::string& key, double value) {
  RequireFinite(value);
  Key(key);
  Double(value);
}

void Emitter::Field(const std::string& key, float value) {
  RequireFinite(value);
  Key(key);
  Float(value);
}

void Emitter::Field(const std::string& key, bool value) {
  Key(key);
  Bool(value);
}

void Emitter::FieldExp(const std::string& key, float value) {
  RequireFinite(value);
  Key(key);
  if (SkipScalar()) return;
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::scientific, 6).ptr;
  if (canonical_) {
    const double written = ReadBack(text, static_cast<std::size_t>(end - text));
    WriteNumberText(text, CanonicalDouble(written, text, sizeof text), "FieldExp");
    return;
  }
  WriteNumberText(text, static_cast<std::size_t>(end - text), "FieldExp");
}

}  // namespace qz::yajl
