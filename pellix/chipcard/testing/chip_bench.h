#pragma once
// The chip bench for tests and benchmarks: the real pcscd with the vsmartcard
// virtual reader, and virtual cards (virtual_card.py) put on its first reader
// ("Virtual PCD 00 00"). It lives in private mount and network namespaces of
// the calling process (a tmpfs on /run/pcscd, its own loopback), so it never
// meets another pcscd and parallel test processes never meet each other.
// Making the namespaces needs root (CAP_SYS_ADMIN) and a single-threaded
// process; Get() says why when it cannot.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix_testing {

struct PassportCard {
  std::string mrz = {};     // the document's MRZ: 72, 88 or 90 characters
  std::string photo = {};   // JPEG put into data group 2 (a path)
  std::optional<std::vector<std::uint8_t>> dg1 = {};  // raw data group 1 instead of one from mrz
  std::optional<std::string> dg2File = {};        // raw data group 2 instead of one from photo
  int faceLengthExtra = 0;      // the facial record claims this many bytes more
  bool breakFaceTag = false;    // the biometric data block's tag 5F 2E becomes 60 2E
  int dieAtRead = 0;   // the card dies during its k-th READ BINARY
  int shortRead = 0;   // the k-th READ BINARY answers one byte short, with 90 00
};

struct StorageCard {
  std::string uid = "04A23B1C";
  std::string sw = "9000";
};

class ChipBench {
 public:
  // The process's bench, its namespaces made on first use; null with the
  // reason in `whyNot` when they cannot be made here.
  static ChipBench* Get(std::string& whyNot);

  // Starts pcscd unless it runs and waits (bounded) until it lists the
  // virtual readers. False with the reason on failure.
  bool StartPcscd(std::string& error);
  void StopPcscd();

  // Puts the card on the first reader and waits (bounded) until pcscd sees it.
  bool InsertPassport(const PassportCard& card, std::string& error);
  bool InsertStorageCard(const StorageCard& card, std::string& error);
  // Takes the card away (ends its process) and waits until the reader is empty.
  void RemoveCard();

  // The commands the card received since it was put on the reader, in hex.
  std::vector<std::string> Apdus() const;
  // The bytes of "dg1" or "dg2" as the passport on the reader serves them.
  std::vector<std::uint8_t> ServedFile(const std::string& name) const;

  static std::string ScriptDir();  // virtual_card.py, pyscard_read.py, photos
  const std::string& WorkDir() const { return workDir_; }
  static constexpr const char* kReader = "Virtual PCD 00 00";

 private:
  ChipBench() = default;
  ~ChipBench();
  bool Setup(std::string& whyNot);
  bool InsertCard(const std::string& configJson, std::string& error);
  bool WaitForCard(bool present, int milliseconds, std::string& error);

  std::string workDir_;
  pid_t pcscd_ = 0;
  pid_t card_ = 0;
  int cardCount_ = 0;
  std::string apduLog_;
  std::string dumpPrefix_;
};

}  // namespace pellix_testing
