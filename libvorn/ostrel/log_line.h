#pragma once
// Where the image class and the light compensation write the few lines they
// report. By default a line goes to standard output; the library that uses
// this code routes it into its own log instead (the camera library into its
// log file, the scanning service into the service log), so that a process
// has one log.

#include <functional>
#include <string>

namespace Ostrel {

enum class LogLevel { Info, Error };

using LogLineFunction = std::function<void(LogLevel level, const std::string& text)>;

// Replaces where lines go; an empty function gives them back to standard
// output. Thread-safe.
void SetLogLineFunction(LogLineFunction function);

// Installs `function` only when none is installed: a library's default that
// yields to the program's choice when both share this code. True when it was
// installed.
bool SetLogLineFunctionIfUnset(LogLineFunction function);

// Writes one line where SetLogLineFunction said: on standard output the text
// and a line end, to a function the text without the line ends it may carry.
void LogLine(LogLevel level, const std::string& text);

}  // namespace Ostrel
