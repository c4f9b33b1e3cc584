#include "pellix/chipcard/error_codes.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <typeinfo>

#include "pellix/chipcard/case_exceptions.h"
#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

struct CodeCase {
  const char* shows;
  std::exception_ptr exception;
  int code;
};

TEST(ErrorCodes, DerivedClassesAreTestedBeforeTheirBases) {
  struct NotStandard {};
  const CodeCase cases[] = {
      {"stop", std::make_exception_ptr(TerminateException()), 1},
      {"refused status", std::make_exception_ptr(APDU_Fail("readEF", 0xB0, 0x69, 0x82)), 7},
      {"size, not 18", std::make_exception_ptr(BrokenSizeOf_EF()), 8},
      {"MRZ", std::make_exception_ptr(BrokenEF_Mrz()), 9},
      {"face", std::make_exception_ptr(BrokenEF_Face()), 10},
      {"BAC", std::make_exception_ptr(BAC_Fail()), 11},
      {"case kind, not 16", std::make_exception_ptr(InvalidCaseID(2)), 12},
      {"crypto", std::make_exception_ptr(Crypto::CryptoLibException("sha1")), 13},
      {"pcsc-lite, not 17", std::make_exception_ptr(SCard::SCardFunctionNotOk("SCardTransmit", 0)), 14},
      {"short answer", std::make_exception_ptr(SCard::InvalidAPDU_Response("x")), 15},
      {"other case failure", std::make_exception_ptr(ItemNotRequested()), 16},
      {"other transport failure", std::make_exception_ptr(SCard::Exception("Broken connection")), 17},
      {"chunk of a file", std::make_exception_ptr(BrokenChunkOf_EF()), 18},
      {"other procedure failure", std::make_exception_ptr(ProcException("x")), 18},
      {"standard", std::make_exception_ptr(std::out_of_range("map::at")), 19},
      {"bad cast", std::make_exception_ptr(std::bad_cast()), 19},
      {"broken promise", std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)), 19},
      {"anything else", std::make_exception_ptr(NotStandard{}), 20},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(toErrorCode(c.exception), c.code) << c.shows;
}

TEST(ErrorCodes, MessagesOfTheProcedureFailures) {
  EXPECT_STREQ(BrokenSizeOf_EF().what(), "get_EF_dataSize");
  EXPECT_STREQ(BAC_Fail().what(), "BAC failed");
  EXPECT_STREQ(BrokenEF_Mrz().what(), "extractMRZ");
  EXPECT_STREQ(BrokenEF_Face().what(), "extractFace");
  EXPECT_STREQ(TerminateException().what(), "");
  EXPECT_STREQ(InvalidCaseID(2).what(), "InvalidCaseID 2");
}

}  // namespace
}  // namespace Ostrel::Chipcard
