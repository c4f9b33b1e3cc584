#pragma once
// One log for the process. The device library and the scan engine log
// through glog, the camera image class through its line hook
// (libvorn/ostrel/log_line.h); ForwardLogTo hands every one of those lines to
// one function, the service's own log, in place of glog's outputs (standard
// error, files under /tmp) and of standard output.

#include <functional>
#include <string_view>

namespace Ostrel::Device {

enum class LogLevel { Info, Warning, Error, Fatal };

// file: the source file's base name (empty for the image class's lines).
using LogForward = std::function<void(LogLevel level, std::string_view file, int line, std::string_view text)>;

// Installs `forward`, replacing an earlier one. An empty function stops the
// forwarding: glog then writes every line to standard error again and the
// image class to standard output. Thread-safe; `forward` may be called from
// any thread and must not log through glog itself.
void ForwardLogTo(LogForward forward);

}  // namespace Ostrel::Device
