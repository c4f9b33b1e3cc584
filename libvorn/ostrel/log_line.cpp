#include "libvorn/ostrel/log_line.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace Ostrel {
namespace {

std::mutex& FunctionLock() {
  static std::mutex lock;
  return lock;
}

LogLineFunction& Function() {
  static LogLineFunction function;
  return function;
}

}  // namespace

void SetLogLineFunction(LogLineFunction function) {
  std::lock_guard<std::mutex> guard(FunctionLock());
  Function() = std::move(function);
}

bool SetLogLineFunctionIfUnset(LogLineFunction function) {
  std::lock_guard<std::mutex> guard(FunctionLock());
  if (Function()) return false;
  Function() = std::move(function);
  return true;
}

void LogLine(LogLevel level, const std::string& text) {
  LogLineFunction function;
  {
    std::lock_guard<std::mutex> guard(FunctionLock());
    function = Function();
  }
  if (function) {
    // A log takes lines: the blank lines some texts end with are for the
    // console only.
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    function(level, line);
    return;
  }
  std::printf("%s\n", text.c_str());
}

}  // namespace Ostrel
