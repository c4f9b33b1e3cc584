// Scans through the service: the real scan engine over the simulated reader
// (and, for what that reader cannot do, a fake scanner), the queue, and
// scanners that stall.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "core/scanengine/rest/tests/fake_scanner.h"
#include "core/scanengine/rest/tests/test_support.h"
#include "core/scanengine/scan_settings.h"

namespace rest_testing {
namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Holds captures of the simulated reader until released.
class CaptureGate {
 public:
  // The hook for SimulatedReader::on_capture; only the first `held` captures
  // wait, each until the gate opens or `longest` has passed.
  std::function<void(int)> Hook(int held = 1000, std::chrono::milliseconds longest = kWait) {
    return [this, held, longest](int) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++arrived_;
      arrivals_.notify_all();
      if (arrived_ > held) return;
      released_.wait_for(lock, longest, [this] { return open_; });
    };
  }
  bool WaitForArrival(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrivals_.wait_for(lock, kWait, [&] { return arrived_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  ~CaptureGate() { Open(); }

 private:
  std::mutex mutex_;
  std::condition_variable arrivals_, released_;
  int arrived_ = 0;
  bool open_ = false;
};

class SimulatedScanTest : public ::testing::Test {
 protected:
  void Start(ostrek::veska::SimulatedReader reader = SampleReader(), const std::string& app = {}) {
    auto engine = SimulatedScanEngine(std::move(reader));
    id_ = FirstScannerId(*engine);
    ASSERT_FALSE(id_.empty());
    service_ = std::make_unique<ServiceUnderTest>(engine, SampleIdEngine(), "", app);
  }
  void TearDown() override {
    service_.reset();
    ostrek::veska::SetSimulatedReader(std::nullopt);
    qz::scan::SetScanSettings(qz::scan::ScanSettings{});
  }
  Reply Scan(const std::string& query) const { return service_->Post("/api/VudRest/scanner/" + id_ + "/scan" + query); }

  std::string id_;
  std::unique_ptr<ServiceUnderTest> service_;
};

TEST_F(SimulatedScanTest, ListAndInfoDescribeTheReader) {
  Start();
  EXPECT_EQ(service_->Get("/api/VudRest/scanner/list").json["response"]["active_scanners"], ParseJson("[\"" + id_ + "\"]"));
  EXPECT_EQ(id_.size(), 40u);
  const Reply info = service_->Get("/api/VudRest/scanner/" + id_ + "/info/");
  EXPECT_EQ(info.json["response"]["supported_vud_mode"].asString(), "ir|uv|vis");
  EXPECT_EQ(info.json["response"]["rfid_supported"].asString(), "true");
  EXPECT_EQ(info.json["response"]["id"].asString(), id_);
  std::string lower = id_;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(service_->Get("/api/VudRest/scanner/" + lower + "/info").json["response"].asString(), "Wrong scanner index");
}

TEST_F(SimulatedScanTest, ScanReturnsTheRequestedLightsAsBase64Jpeg) {
  Start();
  const struct {
    const char* query;
    std::vector<std::string> lights;
  } cases[] = {
      {"", {"ir", "uv", "vis"}},
      {"?vud_mode=vis", {"vis"}},
      {"?vud_mode=vis%7Cir", {"ir", "vis"}},
      {"?vud_mode=ir,uv", {"ir", "uv"}},
      {"?vud_mode=uvir", {"ir", "uv"}},
  };
  for (const auto& c : cases) {
    const Reply reply = Scan(c.query);
    ASSERT_EQ(reply.status, 200u) << c.query << ": " << reply.body.substr(0, 300);
    const Json::Value& images = reply.json["response"]["scan_res"];
    EXPECT_EQ(images.getMemberNames(), c.lights) << c.query;
    for (const std::string& light : c.lights) {
      const std::array<int, 3> shape = JpegShape(images[light].asString());
      EXPECT_EQ(shape[0], 1000) << light;
      EXPECT_EQ(shape[1], 704) << light;
      EXPECT_EQ(shape[2], light == "ir" ? 1 : 3) << light;
    }
  }
  EXPECT_EQ(Scan("?ret_scan_res=false").body, R"({"response":{},"status":"ok"})");
  EXPECT_EQ(service_->Post("/api/VudRest/scanner/" + id_ + "/scan", "vud_mode=vis&ret_scan_res=true")
                .json["response"]["scan_res"].getMemberNames(),
            std::vector<std::string>{"vis"});
}

TEST_F(SimulatedScanTest, AModeNamingNoLightCapturesNothing) {
  Start();
  ostrek::veska::TakeCallLog();
  EXPECT_EQ(Scan("?vud_mode=none").body, R"({"response":{"scan_res":{}},"status":"ok"})");
  for (const std::string& call : ostrek::veska::TakeCallLog()) {
    EXPECT_EQ(call.rfind("GetAndDecodeImageLC", 0), std::string::npos) << call;
  }
}

TEST_F(SimulatedScanTest, ASecondScanIsRefusedWhileOneRunsAndAForcedOneWaitsItsTurnAsleep) {
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  reader.on_capture = gate.Hook(1);
  Start(std::move(reader));
  auto first = std::async(std::launch::async, [&] { return Scan("?vud_mode=vis"); });
  ASSERT_TRUE(gate.WaitForArrival(1));
  const Reply refused = Scan("?vud_mode=vis");
  EXPECT_EQ(refused.status, 500u);
  EXPECT_EQ(refused.json["response"].asString(), "Too many tasks in scan queue(1)");
  auto forced = std::async(std::launch::async, [&] { return Scan("?vud_mode=ir&force=true"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double cpu_before = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // One waiter spinning would burn a whole second of processor time.
  EXPECT_LT(CpuSeconds() - cpu_before, 0.5);
  EXPECT_EQ(forced.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "it waits its turn";
  gate.Open();
  EXPECT_EQ(first.get().json["response"]["scan_res"].getMemberNames(), std::vector<std::string>{"vis"});
  EXPECT_EQ(forced.get().json["response"]["scan_res"].getMemberNames(), std::vector<std::string>{"ir"});
  EXPECT_EQ(Scan("?vud_mode=uv").status, 200u) << "the queue is free again";
}

// Four forced scans, the first held in its capture: one scanning, three
// waiting their turn, every slow handler thread taken.
std::vector<std::future<Reply>> FourForcedScans(const std::function<Reply(const std::string&)>& scan, CaptureGate& gate) {
  std::vector<std::future<Reply>> scans;
  for (int i = 0; i < 4; ++i) {
    scans.push_back(std::async(std::launch::async, [scan] { return scan("?vud_mode=vis&force=true"); }));
  }
  EXPECT_TRUE(gate.WaitForArrival(1));
  // Time for the other three to arrive and take their tickets.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return scans;
}

TEST_F(SimulatedScanTest, QuickRoutesAnswerBeforeQueuedScansFinish) {
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  reader.on_capture = gate.Hook(1);
  Start(std::move(reader), R"("number_of_threads": 4)");
  std::vector<std::future<Reply>> scans = FourForcedScans([this](const std::string& q) { return Scan(q); }, gate);
  for (const std::string& path : std::vector<std::string>{"/api/VudRest/session/list", "/api/VudRest/scanner/list",
                                                          "/api/VudRest/scanner/" + id_ + "/info", "/version",
                                                          "/diagnostics", "/help"}) {
    auto quick = std::async(std::launch::async, [&] { return service_->Get(path); });
    ASSERT_EQ(quick.wait_for(std::chrono::seconds(20)), std::future_status::ready) << path << " waited for the scans";
    EXPECT_EQ(quick.get().status, 200u) << path;
  }
  for (auto& scan : scans) EXPECT_EQ(scan.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate.Open();
  for (auto& scan : scans) EXPECT_EQ(scan.get().status, 200u);
}

TEST_F(SimulatedScanTest, StoppingLetsTheScansInFlightAnswer) {
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  reader.on_capture = gate.Hook(1);
  Start(std::move(reader), R"("number_of_threads": 5)");
  std::vector<std::future<Reply>> scans = FourForcedScans([this](const std::string& q) { return Scan(q); }, gate);
  // All four hold their tickets (a probe that comes first captures nothing).
  std::string queue;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (queue != "Too many tasks in scan queue(4)" && std::chrono::steady_clock::now() < deadline) {
    const Json::Value answer = Scan("?vud_mode=none").json["response"];
    queue = answer.isString() ? answer.asString() : std::string();
  }
  ASSERT_EQ(queue, "Too many tasks in scan queue(4)");
  service_->BeginStop();
  // No new connection is taken; the four go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_THROW(RawExchange(service_->port(), "GET /version HTTP/1.1\r\n\r\n"), std::runtime_error);
  gate.Open();
  for (auto& scan : scans) {
    const Reply reply = scan.get();
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.json["response"]["scan_res"].getMemberNames(), std::vector<std::string>{"vis"});
    EXPECT_EQ(reply.Header("connection"), "close");
  }
  service_->WaitStopped();
}

TEST_F(SimulatedScanTest, StoppingWaitsNoLongerThanTheDrainAndTheScansBound) {
  qz::scan::SetScanSettings(qz::scan::ScanSettings{std::chrono::milliseconds(500)});
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  // The capture stalls for 3 s; the scan fails after 0.5 s but its device
  // only stops once the capture returns.
  reader.on_capture = gate.Hook(1, std::chrono::seconds(3));
  Start(std::move(reader), R"("number_of_threads": 4, "drain_timeout": 0.2)");
  auto stalled = std::async(std::launch::async, [this] { return Scan("?vud_mode=vis"); });
  ASSERT_TRUE(gate.WaitForArrival(1));
  service_->BeginStop();
  service_->WaitStopped();
  service_.reset();
  // Without the bound the drain would have waited for the scan's failure and
  // answered it.
  EXPECT_THROW(stalled.get(), std::exception);
}

TEST_F(SimulatedScanTest, WithFiveOutstandingEvenAForcedScanIsRefused) {
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  reader.on_capture = gate.Hook(1);
  Start(std::move(reader), R"("number_of_threads": 8)");
  std::vector<std::future<Reply>> scans;
  scans.push_back(std::async(std::launch::async, [&] { return Scan("?vud_mode=vis"); }));
  ASSERT_TRUE(gate.WaitForArrival(1));
  for (int i = 0; i < 4; ++i) {
    scans.push_back(std::async(std::launch::async, [&] { return Scan("?vud_mode=vis&force=true"); }));
  }
  // A request without force is refused at once and tells how many are
  // outstanding: once it says five, a forced one is refused as well.
  std::string count;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (count != "Too many tasks in scan queue(5)" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    count = Scan("?vud_mode=vis").json["response"].asString();
  }
  ASSERT_EQ(count, "Too many tasks in scan queue(5)");
  EXPECT_EQ(Scan("?vud_mode=vis&force=true").json["response"].asString(), "Too many tasks in scan queue(5)");
  gate.Open();
  for (auto& scan : scans) EXPECT_EQ(scan.get().status, 200u);
}

TEST_F(SimulatedScanTest, AStalledScannerFailsAndFreesTheQueue) {
  // The scanner stalls for 3 s in its first capture, six times the bound.
  qz::scan::SetScanSettings(qz::scan::ScanSettings{std::chrono::milliseconds(500)});
  CaptureGate gate;
  ostrek::veska::SimulatedReader reader = SampleReader();
  reader.on_capture = gate.Hook(1, std::chrono::seconds(3));
  Start(std::move(reader));
  auto stalled = std::async(std::launch::async, [&] { return Scan("?vud_mode=vis"); });
  ASSERT_TRUE(gate.WaitForArrival(1));
  EXPECT_EQ(Scan("?vud_mode=vis").json["response"].asString(), "Too many tasks in scan queue(1)");
  ASSERT_EQ(stalled.wait_for(kWait), std::future_status::ready);
  const Reply failed = stalled.get();
  EXPECT_EQ(failed.status, 500u);
  EXPECT_EQ(failed.json["response"].asString(), "Scan failed: Scan timed out: the scanner did not finish within 500 ms");
  const Reply next = Scan("?vud_mode=vis");
  EXPECT_EQ(next.status, 200u) << next.body.substr(0, 200);
}

// ---- with a fake scanner -------------------------------------------------------------

std::shared_ptr<FakeScanner> Scanner(const std::string& id, const std::string& options = kThreeLights) {
  return std::make_shared<FakeScanner>(std::map<std::string, std::string>{{"id", id}, {"rfid_supported", "true"}}, options);
}

TEST(FakeScannerScanTest, ModesFollowTheScannersOptions) {
  auto uv_never = Scanner("UVNEVER", R"({
      "enable_vis": {"type": "enum", "default_val": "true", "pos_val": ["true", "false"]},
      "enable_ir": {"type": "enum", "default_val": "true", "pos_val": ["true", "false"]},
      "enable_uv": {"type": "enum", "default_val": "false", "pos_val": ["false"]}})");
  auto no_options = Scanner("BARE", "{}");
  auto vis_only = Scanner("VIS", R"({"enable_vis": {"default_val": "true"}, "extra": {"default_val": "x"}})");
  ServiceUnderTest service(FakeScanEngine({uv_never, no_options, vis_only}), SampleIdEngine());
  EXPECT_EQ(service.Get("/api/VudRest/scanner/UVNEVER/info").json["response"]["supported_vud_mode"].asString(), "ir|uv|vis")
      << "the option's presence counts, not its value";
  EXPECT_EQ(service.Get("/api/VudRest/scanner/BARE/info").json["response"]["supported_vud_mode"].asString(), "");
  EXPECT_EQ(service.Get("/api/VudRest/scanner/VIS/info").json["response"]["supported_vud_mode"].asString(), "vis");
  EXPECT_EQ(service.Post("/api/VudRest/scanner/UVNEVER/scan?vud_mode=uv").json["response"].asString(),
            "Scanner does not support the requested scan mode");
  const Reply all = service.Post("/api/VudRest/scanner/UVNEVER/scan");
  EXPECT_EQ(all.json["response"]["scan_res"].getMemberNames(), (std::vector<std::string>{"ir", "vis"}));
  // A scanner must define all three options, whatever is asked.
  EXPECT_EQ(service.Post("/api/VudRest/scanner/VIS/scan?vud_mode=vis").json["response"].asString(),
            "Scanner does not support the requested scan mode");
  // A mode naming no light is accepted with every light off: nothing to
  // capture, so the scanner is not asked, and its own options stay as they
  // were.
  const std::size_t scans = uv_never->scans().size();
  EXPECT_EQ(service.Post("/api/VudRest/scanner/UVNEVER/scan?vud_mode=none").body, R"({"response":{"scan_res":{}},"status":"ok"})");
  EXPECT_EQ(uv_never->scans().size(), scans);
  EXPECT_EQ(std::string(uv_never->GetOptions().Get("enable_vis")), "true");
}

TEST(FakeScannerScanTest, FailingScansReleaseTheQueue) {
  auto failing = Scanner("FAIL");
  failing->scan_error = "lamp broken";
  auto throwing = Scanner("THROW");
  throwing->during_scan = [] { throw 42; };
  auto fine = Scanner("FINE");
  ServiceUnderTest service(FakeScanEngine({failing, throwing, fine}), SampleIdEngine());
  EXPECT_EQ(service.Post("/api/VudRest/scanner/FAIL/scan").json["response"].asString(), "Scan failed: lamp broken");
  EXPECT_EQ(service.Post("/api/VudRest/scanner/THROW/scan").json["response"].asString(), "Unknown reason");
  EXPECT_EQ(service.Post("/api/VudRest/scanner/FINE/scan").status, 200u);
}

}  // namespace
}  // namespace rest_testing
