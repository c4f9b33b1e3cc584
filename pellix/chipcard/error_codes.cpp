#include "pellix/chipcard/error_codes.h"

#include "pellix/chipcard/case_exceptions.h"
#include "pellix/chipcard/crypto_wrappers.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard {

int toErrorCode(std::exception_ptr exception) {
  if (!exception) return kUnknownException;
  try {
    std::rethrow_exception(exception);
  } catch (const TerminateException&) {
    return kTerminated;
  } catch (const APDU_Fail&) {
    return kApduFail;
  } catch (const BrokenSizeOf_EF&) {
    return kBrokenSizeOfEF;
  } catch (const BrokenEF_Mrz&) {
    return kBrokenEFMrz;
  } catch (const BrokenEF_Face&) {
    return kBrokenEFFace;
  } catch (const BAC_Fail&) {
    return kBacFail;
  } catch (const InvalidCaseID&) {
    return kInvalidCaseId;
  } catch (const Crypto::CryptoLibException&) {
    return kCryptoLib;
  } catch (const SCard::SCardFunctionNotOk&) {
    return kSCardFunctionNotOk;
  } catch (const SCard::InvalidAPDU_Response&) {
    return kInvalidApduResponse;
  } catch (const CaseException&) {
    return kCaseFailure;
  } catch (const SCard::Exception&) {
    return kTransportFailure;
  } catch (const ProcException&) {
    return kProcedureFailure;
  } catch (const std::exception&) {
    return kStandardException;
  } catch (...) {
    return kUnknownException;
  }
}

}  // namespace Ostrel::Chipcard
