#pragma once
// The chip library's integer result codes. 0 is success; 1 and 7 to 20 stand
// for exception classes (the first matching class in the order below decides,
// derived classes before their bases); 5, 6 and 16 also arise without one.

#include <exception>

namespace Ostrel::Chipcard {

enum ErrorCode : int {
  kSuccess = 0,
  kTerminated = 1,             // TerminateException
  kNoSuchDataGroup = 5,        // a data group other than 1 or 2 was asked for
  kNoCard = 6,                 // connect found no card in the reader
  kApduFail = 7,               // APDU_Fail
  kBrokenSizeOfEF = 8,         // BrokenSizeOf_EF
  kBrokenEFMrz = 9,            // BrokenEF_Mrz
  kBrokenEFFace = 10,          // BrokenEF_Face
  kBacFail = 11,               // BAC_Fail
  kInvalidCaseId = 12,         // InvalidCaseID
  kCryptoLib = 13,             // Crypto::CryptoLibException
  kSCardFunctionNotOk = 14,    // SCard::SCardFunctionNotOk
  kInvalidApduResponse = 15,   // SCard::InvalidAPDU_Response
  kCaseFailure = 16,           // other CaseException, or a worker that returned false
  kTransportFailure = 17,      // other SCard::Exception
  kProcedureFailure = 18,      // other ProcException
  kStandardException = 19,     // any other std::exception
  kUnknownException = 20,      // anything else
};

int toErrorCode(std::exception_ptr exception);

}  // namespace Ostrel::Chipcard
