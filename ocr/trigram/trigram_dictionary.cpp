#include "ocr/trigram/trigram_dictionary.h"

#include <google/protobuf/io/coded_stream.h>

#include <climits>
#include <stdexcept>

#include "common/utf_conversions.h"
#include "ocr/trigram/trigram_dictionary.pb.h"

namespace qz::ocr {

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& defect) {
  throw std::runtime_error("Trigram dictionary \"" + name + "\": " + defect);
}

}  // namespace

TrigramDictionaryModel ParseTrigramDictionary(const std::string& bytes, const std::string& name,
                                              std::size_t max_alphabet) {
  if (bytes.size() >= static_cast<std::size_t>(INT_MAX)) Refuse(name, "the file is too large");
  pb::TrigramDictionary message;
  google::protobuf::io::CodedInputStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                static_cast<int>(bytes.size()));
  stream.SetTotalBytesLimit(static_cast<int>(bytes.size()) + 1);
  if (!message.ParseFromCodedStream(&stream) || !stream.ConsumedEntireMessage()) {
    Refuse(name, "not a valid pb.TrigramDictionary message");
  }
  TrigramDictionaryModel model;
  try {
    model.alphabet = common::Utf8ToUtf16(message.trigram_alphabet());
  } catch (const std::exception& error) {
    Refuse(name, std::string("the alphabet is not valid UTF-8 (") + error.what() + ")");
  }
  for (std::size_t i = 0; i < model.alphabet.size(); ++i) {
    const std::uint16_t code = model.alphabet[i];
    if (code >= 0xD800 && code <= 0xDFFF) Refuse(name, "the alphabet holds a character above U+FFFF");
    if (i > 0 && code <= model.alphabet[i - 1]) {
      Refuse(name, "the alphabet is not in strictly ascending code order (character " + std::to_string(i) + ")");
    }
  }
  if (model.alphabet.size() > max_alphabet) {
    Refuse(name, "an alphabet of " + std::to_string(model.alphabet.size()) + " characters exceeds the limit of " +
                     std::to_string(max_alphabet));
  }
  const int keys = message.trigram_index_size();
  const int values = message.trigram_value_size();
  if (keys > 0 && model.alphabet.empty()) Refuse(name, "trigram keys with an empty alphabet");
  if (values < keys) {
    Refuse(name, std::to_string(keys) + " trigram keys but only " + std::to_string(values) + " values");
  }
  model.keys.assign(message.trigram_index().begin(), message.trigram_index().end());
  for (std::size_t i = 0; i < model.keys.size(); ++i) {
    if (model.keys[i] < 0) {
      Refuse(name, "trigram key " + std::to_string(model.keys[i]) + " at position " + std::to_string(i) +
                       " is negative");
    }
  }
  model.values.assign(message.trigram_value().begin(), message.trigram_value().end());
  return model;
}

TrigramDictionaryModel LoadTrigramDictionary(const arch::FilePath& path, std::size_t max_alphabet) {
  return ParseTrigramDictionary(path.GetBinaryFileContentAsString(), path.GetPath(), max_alphabet);
}

}  // namespace qz::ocr
