#pragma once
// Failures of the reading procedures. Each message names the failed step.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Ostrel::Chipcard {

class ProcException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size of an elementary file cannot be read: "get_EF_dataSize".
class BrokenSizeOf_EF : public ProcException {
 public:
  BrokenSizeOf_EF() : ProcException("get_EF_dataSize") {}
};

// A chunk of a file came back other than asked (short, long, malformed, or
// refused by secure messaging): "readEF".
class BrokenChunkOf_EF : public ProcException {
 public:
  BrokenChunkOf_EF() : ProcException("readEF") {}
};

class BAC_Fail : public ProcException {
 public:
  BAC_Fail() : ProcException("BAC failed") {}
};

class BrokenEF_Mrz : public ProcException {
 public:
  BrokenEF_Mrz() : ProcException("extractMRZ") {}
};

class BrokenEF_Face : public ProcException {
 public:
  BrokenEF_Face() : ProcException("extractFace") {}
};

// A command answered with a refused status word.
class APDU_Fail : public std::runtime_error {
 public:
  APDU_Fail(const std::string& operation, std::uint8_t ins, std::uint8_t sw1, std::uint8_t sw2)
      : std::runtime_error(operation), ins_(ins), sw1_(sw1), sw2_(sw2) {}
  std::uint8_t ins() const { return ins_; }
  std::uint8_t sw1() const { return sw1_; }
  std::uint8_t sw2() const { return sw2_; }

 private:
  std::uint8_t ins_;
  std::uint8_t sw1_;
  std::uint8_t sw2_;
};

// The reading was asked to stop.
class TerminateException : public std::runtime_error {
 public:
  TerminateException() : std::runtime_error("") {}
};

}  // namespace Ostrel::Chipcard
