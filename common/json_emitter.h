#pragma once
// Writes JSON to a stream as a sequence of calls, over yajl's generator, which
// keeps the nesting, inserts separators, pretty-prints and escapes. The
// emitter adds the number formats of the system's outputs, the skipping of
// values under excluded keys, and passes the text to the stream after every
// call (one write per call).
//
// Whatever it is handed, the output stays valid JSON with every key beside
// its own value:
// - a string that is not valid UTF-8 is written with each invalid sequence
//   replaced by U+FFFD;
// - NaN and infinities are refused with std::runtime_error "Cannot serialize
//   JSON with NaNs" and nothing of the refused value (or its key) is written;
// - a key is written together with its value, so a key whose value never
//   comes (refused, or followed by another key or the end of its object)
//   leaves no trace;
// - a call that does not fit the structure (a value without a key inside an
//   object, a key outside an object, an unmatched close, anything after the
//   top-level value, nesting deeper than the generator allows) throws
//   std::logic_error and writes nothing.
//
// The canonical form (Form::kCanonical) is decided while writing, so that a
// document never needs to be parsed and written again to reach it: the
// members of every object are collected and written in ascending byte order
// of their names when the object closes (of a name given twice, the value
// given last); integers are written as they are and every other number with
// 17 significant digits, ".0" added when that leaves neither a point nor an
// exponent; strings escape '"', '\\', \b, \f, \n, \r, \t and the other
// control characters as \u00xx (lower-case hexadecimal) and nothing else. The
// text reaches the output at once when the top-level value is complete
// (nothing of a document left incomplete is written).

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

typedef struct yajl_gen_t* yajl_gen;

namespace qz::yajl {

// The layout of the text: compact, indented by four spaces, or canonical.
enum class Form { kCompact, kIndented, kCanonical };

class Emitter {
 public:
  // Opens an object for its lifetime.
  class ScopedObject {
   public:
    explicit ScopedObject(Emitter& emitter) : emitter_(&emitter) { emitter_->OpenObject(); }
    ~ScopedObject();
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;

   private:
    Emitter* emitter_;
  };
  // Opens an array for its lifetime.
  class ScopedArray {
   public:
    explicit ScopedArray(Emitter& emitter) : emitter_(&emitter) { emitter_->OpenArray(); }
    ~ScopedArray();
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;

   private:
    Emitter* emitter_;
  };

  // beautify: pretty printing with four-space indentation. flush_each: flush
  // the stream after every call, not only at destruction. The stream must
  // outlive the emitter; a null one is std::invalid_argument.
  explicit Emitter(std::ostream* out, bool beautify = false, bool flush_each = false);
  Emitter(std::ostream* out, Form form, bool flush_each = false);
  // Appends the text to the string, which must outlive the emitter; a null
  // one is std::invalid_argument.
  Emitter(std::string* out, Form form);
  ~Emitter();
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Values under this key, with everything nested in them, are left out
  // together with the key.
  void ExcludeKey(const std::string& key);

  void OpenObject();
  void CloseObject();
  void OpenArray();
  void CloseArray();
  void Key(const std::string& key);

  void String(const std::string& value);
  // A string handed over whole: written as it stands, without a copy through
  // the generator, when it needs no escape (Base64 text never does), else as
  // String writes it. Megabytes of image text take this way.
  void RawString(std::string value);
  void Int(int value);
  void Bool(bool value);
  void Null();
  // "%.20g", with ".0" appended when that gives only digits and signs.
  void Double(double value);
  // "%.6f" of the widened value with trailing zeros removed down to one decimal.
  void Float(float value);
  // A string with "%a" of the value, which reads back exactly.
  void HexDouble(double value);

  void Field(const std::string& key, const std::string& value);
  void Field(const std::string& key, const char* value);
  void Field(const std::string& key, int value);
  void Field(const std::string& key, double value);
  void Field(const std::string& key, float value);
  void Field(const std::string& key, bool value);
  // "%.6e" of the widened value.
  void FieldExp(const std::string& key, float value);

 private:
  // The skip rule for a scalar value: true when it is to be left out.
  bool SkipScalar();
  // Checks that a value may come now (writing nothing), else throws.
  void RequireValueSlot(const char* call) const;
  void WriteNumberText(const char* text, std::size_t length, const char* call);
  // Writes the pending key (or, in the canonical form, begins the value).
  void BeginValue();
  void WriteLiteral(std::string_view text, const char* call);
  void WriteEscapedString(std::string_view valid_utf8, const char* call);
  void Open(bool object, const char* call);
  void Close(bool object, const char* call);
  void Check(int status, const char* call);
  void Start(Form form);
  // The top-level value is complete: the canonical text goes out.
  void Completed();
  // Hands the call's text to the stream (and flushes it when asked to flush
  // after each call).
  void Pass();
  void Spill();
  void WriteToStream(const char* text, std::size_t length);

  struct CanonicalDocument;

  yajl_gen generator_ = nullptr;
  std::ostream* out_ = nullptr;
  std::string* text_out_ = nullptr;
  std::unique_ptr<CanonicalDocument> canonical_;
  bool flush_each_ = false;
  std::set<std::string> excluded_keys_;
  bool skipping_ = false;
  std::int64_t skip_depth_ = 0;

  // The structure written so far: open containers (true for objects), a key
  // waiting for its value, and whether the top-level value is complete.
  std::string open_;
  std::string pending_key_;
  // The text of the current call, handed to the stream when the call ends
  // (or earlier, when it does not fit).
  static constexpr std::size_t kCallText = 1024;
  char call_text_[kCallText];
  std::size_t call_length_ = 0;
  bool wrote_in_call_ = false;
  bool has_pending_key_ = false;
  bool complete_ = false;
};

// A finite number as the canonical form writes it when it is no integer:
// 17 significant digits ("%.17g"), ".0" added when that leaves neither a
// point nor an exponent.
std::string CanonicalDoubleText(double value);

}  // namespace qz::yajl
