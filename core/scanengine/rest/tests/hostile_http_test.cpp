// The protocol over raw sockets, where hostile and unusual requests live:
// where a request's body ends (so that no body passes for a request of its
// own), expectations, and what OPTIONS says of a route.
#include <gtest/gtest.h>

#include "core/scanengine/rest/tests/fake_scanner.h"
#include "core/scanengine/rest/tests/test_support.h"

namespace rest_testing {
namespace {

class HostileHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scanner_ = std::make_shared<FakeScanner>(std::map<std::string, std::string>{{"id", "S"}}, kThreeLights);
    service_ = std::make_unique<ServiceUnderTest>(FakeScanEngine({scanner_}), SampleIdEngine(), "",
                                                  R"("client_max_body_size": "1K")");
  }

  std::shared_ptr<FakeScanner> scanner_;
  std::unique_ptr<ServiceUnderTest> service_;
};

constexpr const char* kScan = "POST /api/VudRest/scanner/S/scan?ret_scan_res=false HTTP/1.1\r\nHost: x\r\n";
constexpr const char* kList = "GET /api/VudRest/session/list HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(HostileHttpTest, ABodyOfAmbiguousLengthIsRefusedAndNeverRunsAsARequest) {
  const struct {
    const char* shows;
    std::string headers;
    unsigned status;
  } cases[] = {
      {"a coding other than chunked", "Transfer-Encoding: gzip\r\n", 400},
      {"a coding that only looks like chunked", "Transfer-Encoding: xchunked\r\n", 400},
      {"chunked not last", "Transfer-Encoding: chunked, gzip\r\n", 400},
      {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n", 400},
      {"chunked with a parameter", "Transfer-Encoding: chunked;q=1\r\n", 400},
      {"an empty coding list", "Transfer-Encoding: ,\r\n", 400},
      {"a coding beside a length", "Transfer-Encoding: gzip\r\nContent-Length: 4\r\n", 400},
      {"a length beside a coding", "Content-Length: 4\r\nTransfer-Encoding: gzip\r\n", 400},
      {"a length beside chunked", "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", 400},
      {"chunked in HTTP/1.0", "", 400},
      {"a coding the service does not decode", "Transfer-Encoding: gzip, chunked\r\n", 501},
      {"codings over two lines", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
  };
  for (const auto& c : cases) {
    std::string request = kScan + c.headers + "\r\n" + kList;
    if (std::string(c.shows) == "chunked in HTTP/1.0") {
      request = std::string("POST /api/VudRest/scanner/S/scan?ret_scan_res=false HTTP/1.0\r\nHost: x\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n") + kList;
    }
    RawConnection connection(service_->port());
    connection.Send(request);
    // The answer and the close come at once, not at the idle time-out.
    EXPECT_TRUE(connection.ReadToClose()) << c.shows;
    const std::string& answer = connection.received();
    EXPECT_EQ(RawStatus(answer), c.status) << c.shows << ": " << answer;
    EXPECT_EQ(CountAnswers(answer), 1) << c.shows << ": " << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << c.shows;
  }
  EXPECT_TRUE(scanner_->scans().empty()) << "no refused request reached its route";
}

TEST_F(HostileHttpTest, AChunkedBodyIsReadToItsEndAndTheNextRequestFollows) {
  const std::string answer = RawExchange(service_->port(), std::string(kScan) +
                                                               "Transfer-Encoding:  Chunked \r\n"
                                                               "Content-Type: application/x-www-form-urlencoded\r\n\r\n"
                                                               "7\r\nvud_mod\r\n5\r\ne=vis\r\n0\r\n\r\n" +
                                                               "GET /api/VudRest/session/list HTTP/1.1\r\nHost: x\r\n"
                                                               "Connection: close\r\n\r\n");
  EXPECT_EQ(CountAnswers(answer), 2) << answer;
  EXPECT_EQ(RawStatus(answer), 200u) << answer;
  EXPECT_NE(answer.find(R"({"response":{"active_sessions":[]},"status":"ok"})"), std::string::npos) << answer;
  ASSERT_EQ(scanner_->scans().size(), 1u);
  EXPECT_EQ(scanner_->scans()[0].at("enable_vis"), "true");
  EXPECT_EQ(scanner_->scans()[0].at("enable_ir"), "false");
}

TEST_F(HostileHttpTest, AnExpectedContinueComesBeforeTheBodyIsSent) {
  RawConnection connection(service_->port());
  connection.Send(std::string(kScan) +
                  "Expect: 100-continue\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: 11\r\n\r\n");
  ASSERT_TRUE(connection.ReadUntil("\r\n\r\n")) << connection.received();
  EXPECT_EQ(connection.received(), "HTTP/1.1 100 Continue\r\n\r\n");
  connection.Send("vud_mode=uv");
  ASSERT_TRUE(connection.ReadUntil(R"("status":"ok"})"));
  EXPECT_EQ(RawStatus(connection.received().substr(25)), 200u) << connection.received();
  ASSERT_EQ(scanner_->scans().size(), 1u);
  EXPECT_EQ(scanner_->scans()[0].at("enable_uv"), "true");
  // The connection goes on.
  connection.Send("GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(connection.ReadToClose());
  EXPECT_EQ(CountAnswers(connection.received()), 3);
}

TEST_F(HostileHttpTest, ARequestWithoutBodyIsAnsweredWithoutContinue) {
  const std::string answer = RawExchange(
      service_->port(), "GET /version HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(RawStatus(answer), 200u) << answer;
  EXPECT_EQ(CountAnswers(answer), 1) << answer;
}

TEST_F(HostileHttpTest, AnExpectationThatCannotBeMetIsAnsweredAtOnce) {
  const struct {
    const char* shows;
    std::string headers;
    unsigned status;
  } cases[] = {
      {"a body over the limit", "Expect: 100-continue\r\nContent-Length: 5000\r\n", 413},
      {"another expectation", "Expect: 200-ok\r\nContent-Length: 4\r\n", 417},
  };
  for (const auto& c : cases) {
    RawConnection connection(service_->port());
    connection.Send(kScan + c.headers + "\r\n");
    // The client has sent no body: the answer must not wait for one.
    EXPECT_TRUE(connection.ReadToClose()) << c.shows;
    EXPECT_EQ(RawStatus(connection.received()), c.status) << c.shows << ": " << connection.received();
    EXPECT_EQ(CountAnswers(connection.received()), 1) << c.shows;
  }
  EXPECT_TRUE(scanner_->scans().empty());
}

TEST_F(HostileHttpTest, OptionsOnARouteNamesItsMethods) {
  for (const auto& [path, allowed] : std::vector<std::pair<std::string, std::string>>{
           {"/version", "GET, HEAD, OPTIONS"},
           {"/api/VudRest/scanner/S/scan/", "POST, OPTIONS"},
           {"/API/vudrest/session/list", "GET, HEAD, OPTIONS"}}) {
    const Reply reply = Send(service_->port(), "OPTIONS", path);
    EXPECT_EQ(reply.status, 200u) << path;
    EXPECT_EQ(reply.Header("allow"), allowed) << path;
  }
  EXPECT_EQ(Send(service_->port(), "OPTIONS", "/nothing").headers.count("allow"), 0u);
  // With the header advices OPTIONS is answered before routing, and still
  // names the methods of a route.
  ServiceUnderTest advised(FakeScanEngine({}), SampleIdEngine(), R"({"headers": [{"X-A": "1"}]})");
  const Reply reply = Send(advised.port(), "OPTIONS", "/api/VudRest/session/x/stop");
  EXPECT_EQ(reply.Header("allow"), "POST, OPTIONS");
  EXPECT_EQ(reply.Header("x-a"), "1");
  EXPECT_EQ(Send(advised.port(), "OPTIONS", "/nothing").headers.count("allow"), 0u);
}

}  // namespace
}  // namespace rest_testing
