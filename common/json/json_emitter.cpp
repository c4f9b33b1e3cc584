#include "common/json_emitter.h"

#include <yajl/yajl_gen.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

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

}  // namespace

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

Emitter::Emitter(std::ostream* out, bool beautify, bool flush_each) : out_(out), flush_each_(flush_each) {
  if (!out_) throw std::invalid_argument("Emitter ctor: the output stream is null");
  generator_ = yajl_gen_alloc(nullptr);
  if (!generator_) throw std::bad_alloc();
  yajl_gen_config(generator_, yajl_gen_beautify, beautify ? 1 : 0);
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
  out_->flush();
  yajl_gen_free(generator_);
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
  if (wrote_in_call_ && flush_each_) out_->flush();
  wrote_in_call_ = false;
}

void Emitter::RequireValueSlot(const char* call) const {
  if (complete_) throw std::logic_error(std::string("Emitter::") + call + ": the JSON value is already complete");
  if (!open_.empty() && open_.back() == kObject && !has_pending_key_) {
    throw std::logic_error(std::string("Emitter::") + call + ": a value inside an object needs a key");
  }
}

void Emitter::WritePendingKey() {
  if (!has_pending_key_) return;
  // The key was checked as an object key when it was given; its text may
  // still need the same repair as any string.
  has_pending_key_ = false;
  if (IsAscii(pending_key_) || utf8::is_valid(pending_key_.begin(), pending_key_.end())) {
    Check(yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(pending_key_.data()),
                          pending_key_.size()),
          "Key");
  } else {
    std::string repaired;
    utf8::replace_invalid(pending_key_.begin(), pending_key_.end(), std::back_inserter(repaired));
    Check(yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(repaired.data()), repaired.size()),
          "Key");
  }
}

bool Emitter::SkipScalar() {
  if (!skipping_) return false;
  if (skip_depth_ == 0) skipping_ = false;  // the skipped value was this scalar
  return true;
}

void Emitter::WriteNumberText(const char* text, std::size_t length, const char* call) {
  RequireValueSlot(call);
  WritePendingKey();
  Check(yajl_gen_number(generator_, text, length), call);
  if (open_.empty()) complete_ = true;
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
  WritePendingKey();
  Check(object ? yajl_gen_map_open(generator_) : yajl_gen_array_open(generator_), call);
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
  Check(object ? yajl_gen_map_close(generator_) : yajl_gen_array_close(generator_), call);
  open_.pop_back();
  if (open_.empty()) complete_ = true;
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
  RequireValueSlot("String");
  WritePendingKey();
  int status;
  if (IsAscii(value) || utf8::is_valid(value.begin(), value.end())) {
    status = yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(value.data()), value.size());
  } else {
    std::string repaired;
    repaired.reserve(value.size() + 8);
    utf8::replace_invalid(value.begin(), value.end(), std::back_inserter(repaired));
    status = yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(repaired.data()), repaired.size());
  }
  Check(status, "String");
  if (open_.empty()) complete_ = true;
  Pass();
}

void Emitter::Int(int value) {
  if (SkipScalar()) return;
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  WriteNumberText(text, static_cast<std::size_t>(result.ptr - text), "Int");
}

void Emitter::Double(double value) {
  RequireFinite(value);
  if (SkipScalar()) return;
  char text[64];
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
  RequireValueSlot("HexDouble");
  WritePendingKey();
  Check(yajl_gen_string(generator_, reinterpret_cast<const unsigned char*>(text), std::strlen(text)), "HexDouble");
  if (open_.empty()) complete_ = true;
  Pass();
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
  if (SkipScalar()) return;
  RequireValueSlot("Field");
  WritePendingKey();
  Check(yajl_gen_bool(generator_, value ? 1 : 0), "Field");
  Pass();
}

void Emitter::FieldExp(const std::string& key, float value) {
  RequireFinite(value);
  Key(key);
  if (SkipScalar()) return;
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::scientific, 6).ptr;
  WriteNumberText(text, static_cast<std::size_t>(end - text), "FieldExp");
}

}  // namespace qz::yajl
