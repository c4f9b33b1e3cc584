#pragma once
// A document recognizer for the service tests, registered under the key the
// recognition engine creates recognizers by, so that the sample bundle's
// engines initialise and sessions recognise. Every frame yields the scripted
// document: one template "page" covering the frame (with the layers it was
// given as an attribute), text fields "full_mrz" and "name", an image field
// "photo" with its raw-field quadrangle and a passed forensic check. A chip
// packet yields the template "<doc_type>:rfid" and its physical fields.

#include <mutex>
#include <string>
#include <vector>

namespace rest_testing {

struct RecognizerScript {
  std::string document_type = "mrz.mrp";
  // A TD3 machine-readable zone (88 characters).
  std::string full_mrz = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";
  // Every chip packet the sessions received, as text.
  std::vector<std::string> packets;
};

// The script shared by every session (guarded by ScriptMutex()).
RecognizerScript& Script();
std::mutex& ScriptMutex();

void RegisterTestRecognizer();

}  // namespace rest_testing
