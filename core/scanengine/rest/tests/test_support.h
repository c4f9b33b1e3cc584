#pragma once
// The service tests' tools: the service served in-process on a free port of
// 127.0.0.1, a small HTTP client over the wire, raw exchanges for malformed
// requests, the engines the tests serve (the scan engine over the simulated
// reader, the recognition engine from the sample bundle) and a private
// temporary directory.

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "core/scanengine/rest/scan_service.h"
#include "core/scanengine/scan_engine.h"
#include "id/id_engine.h"
#include "platform/veska3/simulated_reader.h"
#include "testing/temp_dir.h"

namespace rest_testing {

struct Reply {
  unsigned status = 0;
  std::string body;
  // Header names in lower case.
  std::map<std::string, std::string> headers;
  Json::Value json;  // the body parsed, or null

  // The header's value, or "" when there is none.
  std::string Header(const std::string& lower_case_name) const {
    const auto found = headers.find(lower_case_name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// Generous: the machine may be loaded by parallel tests.
inline constexpr std::chrono::seconds kWait{60};

Reply Send(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body = {},
           const std::string& content_type = "application/x-www-form-urlencoded",
           const std::vector<std::pair<std::string, std::string>>& headers = {});

// Sends the bytes and returns everything the service wrote back before it
// closed the connection (or the wait ran out).
std::string RawExchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds wait = kWait);

// The status code of a raw answer ("HTTP/1.1 400 ..."), or 0.
unsigned RawStatus(const std::string& answer);

// How many answers a raw exchange holds: its status lines (bodies are taken
// to hold none).
int CountAnswers(const std::string& raw);

// A connection for exchanges in steps: send, read what has come, send more.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(const std::string& bytes);
  // Reads until what has come holds `part` (returns true), the peer closes
  // or `wait` passes (false); what came is kept in received().
  bool ReadUntil(const std::string& part, std::chrono::milliseconds wait = kWait);
  // Reads until the peer closes (true) or `wait` passes (false).
  bool ReadToClose(std::chrono::milliseconds wait = kWait);
  const std::string& received() const { return received_; }

 private:
  // One read of at most `wait`; false when the peer closed or nothing came.
  bool ReadSome(std::chrono::milliseconds wait);

  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

Json::Value ParseJson(const std::string& text);

// Width, height and channels (1 or 3) of a Base64 JPEG, read by TurboJPEG;
// zeros when it is no JPEG.
std::array<int, 3> JpegShape(const std::string& base64);

using qz_testing::TempDir;

// The simulated reader (model 531 by default) with the sample images.
ostrek::veska::SimulatedReader SampleReader();
// A scan engine from the embedded bundle over the given simulated reader.
std::shared_ptr<qz::scan::ScanEngine> SimulatedScanEngine(
    std::optional<ostrek::veska::SimulatedReader> reader = SampleReader());
// The recognition engine over the sample bundle, with the test recognizer.
std::shared_ptr<qz::id::IdEngine> SampleIdEngine();
// The id of the first scanner of the engine.
std::string FirstScannerId(qz::scan::ScanEngine& engine);

// The service served on its own thread.
class ServiceUnderTest {
 public:
  // `custom_config` is the JSON text of "custom_config" (or empty for none);
  // `document_root` defaults to a fresh temporary directory.
  ServiceUnderTest(std::shared_ptr<qz::scan::ScanEngine> scan_engine, std::shared_ptr<qz::id::IdEngine> id_engine,
                   const std::string& custom_config = {}, const std::string& app_config = {},
                   std::optional<std::filesystem::path> document_root = std::nullopt);
  ~ServiceUnderTest();

  std::uint16_t port() const { return port_; }
  Reply Get(const std::string& target) const { return Send(port_, "GET", target); }
  Reply Post(const std::string& target, const std::string& body = {}) const { return Send(port_, "POST", target, body); }
  const std::filesystem::path& document_root() const { return document_root_; }
  // Begins the service's stop (the drain); the destructor waits for its end.
  void BeginStop() { service_->Stop(); }
  // Waits until the service has stopped serving.
  void WaitStopped();

 private:
  TempDir temp_;
  std::filesystem::path document_root_;
  std::unique_ptr<qz::rest::ScanService> service_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

}  // namespace rest_testing
