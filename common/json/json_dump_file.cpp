#include "common/json_dump_file.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace qz::utils {

JsonDumpFile::JsonDumpFile(const std::string& name, const std::string& directory) : directory_(directory) {
  std::error_code error;
  const std::filesystem::path folder(directory);
  if (!std::filesystem::exists(folder, error)) std::filesystem::create_directory(folder, error);
  stream_.open(directory + "/" + name + ".json", std::ios::out | std::ios::trunc);
  stream_ << "{\n    \"data\": [";
}

JsonDumpFile::~JsonDumpFile() {
  stream_ << (empty_ ? "]\n}\n" : "\n    ]\n}\n");
  stream_.close();
}

void JsonDumpFile::WriteValue(const std::function<void(qz::yajl::Emitter&)>& write) {
  std::string text;
  {
    qz::yajl::Emitter emitter(&text, qz::yajl::Form::kIndented);
    write(emitter);
  }
  AppendValue(text);
}

void JsonDumpFile::AppendValue(const std::string& json) {
  std::size_t end = json.size();
  while (end > 0 && (json[end - 1] == '\n' || json[end - 1] == ' ')) --end;
  stream_ << (empty_ ? "\n" : ",\n");
  stream_.write(json.data(), static_cast<std::streamsize>(end));
  empty_ = false;
}

bool IsSafeDumpName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace qz::utils
