// The service over real HTTP: information routes, the error handler, the
// header advices, static files, and requests meant to break it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/scanengine/rest/global_controller.h"
#include "core/scanengine/rest/tests/fake_scanner.h"
#include "core/scanengine/rest/tests/test_support.h"

namespace rest_testing {
namespace {

// A service without scanners over the sample bundle.
std::unique_ptr<ServiceUnderTest> Serve(const std::string& custom = {}, const std::string& app = {},
                                        std::optional<std::filesystem::path> root = std::nullopt) {
  return std::make_unique<ServiceUnderTest>(FakeScanEngine({}), SampleIdEngine(), custom, app, root);
}

TEST(ServiceHttpTest, EveryReadOnlyRouteAnswersWithAndWithoutTrailingSlash) {
  const auto service = Serve();
  for (const char* path : {"/version", "/version/", "/VERSION", "/diagnostics", "/diagnostics/", "/help", "/help/",
                           "/api/VudRest/scanner/list", "/api/VudRest/scanner/list/", "/API/vudrest/Scanner/LIST",
                           "/api/VudRest/session/list", "/api/VudRest/session/list/"}) {
    const Reply reply = service->Get(path);
    EXPECT_EQ(reply.status, 200u) << path;
    EXPECT_EQ(reply.json["status"].asString(), "ok") << path;
    EXPECT_EQ(reply.Header("content-type"), "application/json; charset=utf-8") << path;
  }
}

TEST(ServiceHttpTest, VersionAnswer) {
  const auto service = Serve();
  EXPECT_EQ(service->Get("/version").body, std::string(R"({"response":{"drogon_version":")") +
                                               api::HttpLayerVersion() +
                                               R"(","idengine_version":"2.5.0"},"status":"ok"})");
}

TEST(ServiceHttpTest, DiagnosticsAnswer) {
  const auto service = Serve(R"({"recogengine_conf_path": "relative/bundle.zip"})");
  const Json::Value answer = service->Get("/diagnostics").json["response"];
  EXPECT_EQ(answer["cpuid"].asString(), "-");
  EXPECT_EQ(answer["memory"].asString(), "-");
  EXPECT_EQ(answer["idengine_version"].asString(), "2.5.0");
  EXPECT_EQ(answer["drogon_version"].asString(), api::HttpLayerVersion());
  EXPECT_EQ(answer["address:port"].asString(), "127.0.0.1:" + std::to_string(service->port()));
  EXPECT_TRUE(std::regex_match(answer["uptime"].asString(), std::regex(R"(\d+\.\d{6} s)"))) << answer["uptime"];
  EXPECT_EQ(answer["bundle_path"].asString(), "relative/bundle.zip");
  EXPECT_EQ(answer["bundle_doc_types"], ParseJson(R"(["default:mrz.mrp", "default:mrz.td1", "default:mrz.td2",
      "default:rus.passport.national", "default:rus.passport.registration"])"));
}

TEST(ServiceHttpTest, HelpServesTheApiDescriptionBesideTheExecutable) {
  TempDir root;
  const auto service = Serve({}, {}, root.path());
  EXPECT_EQ(service->Get("/help").body, R"({"response":null,"status":"ok"})") << "no file";
  root.Write("doc/swagger.json", "not json");
  EXPECT_EQ(service->Get("/help").body, R"({"response":null,"status":"ok"})");
  root.Write("doc/swagger.json", R"({"openapi": "3.0.3", "info": {"title": "t"}})");
  EXPECT_EQ(service->Get("/help/").body, R"({"response":{"info":{"title":"t"},"openapi":"3.0.3"},"status":"ok"})");
  // The shipped description is valid JSON and names every route.
  root.Write("doc/swagger.json", [] {
    std::ifstream file(std::string(QZ_REST_SOURCE_DIR) + "/doc/swagger.json");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }());
  const Json::Value paths = service->Get("/help").json["response"]["paths"];
  for (const char* path : {"/version", "/diagnostics", "/help", "/doc", "/api/VudRest/scanner/list",
                           "/api/VudRest/scanner/{scanner_id}/info", "/api/VudRest/scanner/{scanner_id}/scan",
                           "/api/VudRest/scanner/{scanner_id}/scan_recognize",
                           "/api/VudRest/scanner/{scanner_id}/session/start", "/api/VudRest/session/list",
                           "/api/VudRest/session/{session_id}/reset", "/api/VudRest/session/{session_id}/stop",
                           "/api/VudRest/session/{session_id}/scan_recognize",
                           "/api/VudRest/session/{session_id}/read_rfid"}) {
    EXPECT_TRUE(paths.isMember(path)) << path;
  }
}

TEST(ServiceHttpTest, DocRedirectsToThePage) {
  TempDir root;
  root.Write("doc/index.html", "<html>api</html>");
  const auto service = Serve({}, {}, root.path());
  for (const char* path : {"/doc", "/DOC", "/Doc"}) {
    const Reply redirect = service->Get(path);
    EXPECT_EQ(redirect.status, 302u) << path;
    EXPECT_EQ(redirect.Header("location"), "/doc/") << path;
    EXPECT_TRUE(redirect.body.empty()) << path;
  }
  const Reply page = service->Get("/doc/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.body, "<html>api</html>");
  EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
}

TEST(ServiceHttpTest, TheIconOfThePageIsPlainlyNotThere) {
  TempDir root;
  const auto service = Serve({}, {}, root.path());
  const Reply none = service->Get("/favicon.ico");
  EXPECT_EQ(none.status, 404u);
  EXPECT_TRUE(none.body.empty());
  root.Write("favicon.ico", "icon");
  const Reply icon = service->Get("/favicon.ico");
  EXPECT_EQ(icon.status, 200u);
  EXPECT_EQ(icon.Header("content-type"), "image/x-icon");
}

TEST(ServiceHttpTest, UnknownPathsAndWrongMethodsGetTheErrorHandlersAnswer) {
  const auto service = Serve();
  const struct {
    const char* method;
    const char* path;
    const char* text;
  } cases[] = {
      {"GET", "/nothing", "Unknown request"},
      {"GET", "/scanner/list", "Unknown request"},
      {"GET", "/doc/", "Unknown request"},
      {"GET", "/api/VudRest/scanner/x/info/extra", "Unknown request"},
      {"POST", "/nothing", "Unknown request"},
      {"POST", "/api/VudRest/scanner/list", "Wrong method for request"},
      {"PUT", "/version", "Wrong method for request"},
      {"DELETE", "/api/VudRest/session/x/stop", "Wrong method for request"},
      {"GET", "/api/VudRest/session/x/stop", "Wrong method for request"},
      {"BREW", "/version", "Wrong method for request"},
  };
  for (const auto& c : cases) {
    const Reply reply = Send(service->port(), c.method, c.path);
    EXPECT_EQ(reply.status, 400u) << c.method << " " << c.path;
    EXPECT_EQ(reply.body, std::string(R"({"response":")") + c.text + R"(","status":"error"})") << c.path;
  }
}

TEST(ServiceHttpTest, FailuresOfHandlersAre500WithTheirText) {
  const auto service = Serve();
  EXPECT_EQ(service->Get("/api/VudRest/scanner/list").body, R"({"response":{"active_scanners":[]},"status":"ok"})");
  EXPECT_EQ(service->Get("/api/VudRest/session/list").body, R"({"response":{"active_sessions":[]},"status":"ok"})");
  for (const auto& [method, path, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"GET", "/api/VudRest/scanner/ABC/info", "Wrong scanner index"},
           {"POST", "/api/VudRest/scanner/ABC/scan", "Wrong scanner index"},
           {"POST", "/api/VudRest/session/ABC/stop", "No such session ID"},
           {"POST", "/api/VudRest/session/ABC/reset", "No such session ID"},
           {"POST", "/api/VudRest/session/ABC/scan_recognize", "No such session ID"},
           {"POST", "/api/VudRest/session/ABC/read_rfid", "No such session ID"}}) {
    const Reply reply = Send(service->port(), method, path);
    EXPECT_EQ(reply.status, 500u) << path;
    EXPECT_EQ(reply.body, R"({"response":")" + text + R"(","status":"error"})") << path;
  }
}

TEST(ServiceHttpTest, HeadAnswersLikeGetWithoutBody) {
  const auto service = Serve();
  const Reply get = service->Get("/version");
  const Reply head = Send(service->port(), "HEAD", "/version");
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.Header("content-length"), std::to_string(get.body.size()));
}

TEST(ServiceHttpTest, ConfiguredHeadersOnEveryAnswerAndOptionsAnsweredAtOnce) {
  TempDir root;
  root.Write("a.txt", "text");
  const auto service =
      Serve(R"({"headers": [{"Access-Control-Allow-Origin": "*"}, {"X-Frame-Options": "DENY", "X-Count": 3}]})", {}, root.path());
  for (const char* path : {"/version", "/nothing", "/api/VudRest/scanner/list"}) {
    const Reply options = Send(service->port(), "OPTIONS", path);
    EXPECT_EQ(options.status, 200u) << path;
    EXPECT_TRUE(options.body.empty()) << path;
    EXPECT_EQ(options.Header("access-control-allow-origin"), "*") << path;
    EXPECT_EQ(options.Header("x-count"), "3") << path;
  }
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/version"}, {"GET", "/nothing"}, {"POST", "/version"}, {"GET", "/doc"}, {"GET", "/a.txt"},
           {"POST", "/api/VudRest/session/x/stop"}}) {
    const Reply reply = Send(service->port(), method, path);
    EXPECT_EQ(reply.Header("access-control-allow-origin"), "*") << method << " " << path;
    EXPECT_EQ(reply.Header("x-frame-options"), "DENY") << method << " " << path;
  }
}

TEST(ServiceHttpTest, HeadersThatAreNoArrayStillAnswerOptions) {
  const auto service = Serve(R"({"headers": {"X-A": "1"}})");
  const Reply options = Send(service->port(), "OPTIONS", "/nothing");
  EXPECT_EQ(options.status, 200u);
  EXPECT_TRUE(options.body.empty());
  EXPECT_EQ(options.headers.count("x-a"), 0u);
  EXPECT_EQ(service->Get("/version").headers.count("x-a"), 0u);
}

TEST(ServiceHttpTest, WithoutHeadersOptionsOnARouteIsEmptyAndElsewhereUnknown) {
  const auto service = Serve();
  const Reply known = Send(service->port(), "OPTIONS", "/version");
  EXPECT_EQ(known.status, 200u);
  EXPECT_TRUE(known.body.empty());
  const Reply unknown = Send(service->port(), "OPTIONS", "/nothing");
  EXPECT_EQ(unknown.status, 400u);
  EXPECT_EQ(unknown.json["response"].asString(), "Unknown request");
}

TEST(ServiceHttpTest, ServesOnlyWebFilesUnderTheRoot) {
  TempDir outside;
  outside.Write("secret.txt", "secret");
  TempDir root;
  root.Write("config.json", R"({"listeners": []})");
  root.Write("scan_service", "\x7f" "ELF");
  root.Write("doc/swagger.json", "{}");
  root.Write("doc/index.html", "page");
  std::filesystem::create_symlink(outside.path() / "secret.txt", root.path() / "link.txt");
  const auto service = Serve({}, {}, root.path());
  EXPECT_EQ(service->Get("/doc/index.html").body, "page");
  for (const char* path : {"/config.json", "/scan_service", "/doc/swagger.json", "/link.txt", "/../secret.txt",
                           "/%2e%2e/secret.txt", "/doc/%2E%2E/config.json", "/doc/..%2fconfig.json", "/%00.html",
                           "/doc%2findex.html%00", "/doc/index.html%2500", "/etc/passwd"}) {
    const Reply reply = service->Get(path);
    EXPECT_NE(reply.status, 200u) << path;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(reply.body.find("listeners"), std::string::npos) << path;
  }
  // A path with a dot segment that the client did not resolve never reaches
  // the file system.
  const std::string raw = RawExchange(service->port(), "GET /doc/../config.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(RawStatus(raw), 400u);
}

TEST(ServiceHttpTest, MalformedRequestsAreRefusedAndTheServiceGoesOn) {
  const auto service = Serve({}, R"("client_max_body_size": "1K")");
  const std::string big_header(20000, 'a');
  const struct {
    const char* shows;
    std::string request;
    unsigned status;
  } cases[] = {
      {"garbage", "GARBAGE\r\n\r\n", 400},
      {"no version", "GET /version\r\n\r\n", 400},
      {"bad version", "GET /version HTTP/x.y\r\n\r\n", 400},
      {"bad header line", "GET /version HTTP/1.1\r\nHost x\r\n\r\n", 400},
      {"bad content length", "POST /version HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"two content lengths", "POST /version HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"bad chunk", "POST /version HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"header block too large", "GET /version HTTP/1.1\r\nX-Big: " + big_header + "\r\n\r\n", 431},
      {"body too large", "POST /api/VudRest/session/x/stop HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'), 413},
      {"chunked body too large",
       "POST /version HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, 'x') + "\r\n0\r\n\r\n", 413},
      {"nul in the target", std::string("GET /ver") + '\0' + "sion HTTP/1.1\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const std::string answer = RawExchange(service->port(), c.request);
    EXPECT_EQ(RawStatus(answer), c.status) << c.shows << ": " << answer.substr(0, 200);
  }
  // Half a request and silence get no answer; nothing broke.
  EXPECT_EQ(RawExchange(service->port(), "GET /vers", std::chrono::milliseconds(300)), "");
  EXPECT_EQ(service->Get("/version").status, 200u);
}

TEST(ServiceHttpTest, PipelinedRequestsAreAnsweredInOrder) {
  const auto service = Serve();
  const std::string answer = RawExchange(service->port(),
                                         "GET /version HTTP/1.1\r\nHost: x\r\n\r\n"
                                         "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                         "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::size_t first = answer.find("HTTP/1.1 200");
  const std::size_t second = answer.find("HTTP/1.1 400", first);
  const std::size_t third = answer.find("HTTP/1.1 200", second);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos) << answer;
}

TEST(ServiceHttpTest, IdleConnectionsAreClosed) {
  const auto service = Serve({}, R"("idle_connection_timeout": 1)");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RawExchange(service->port(), "", std::chrono::seconds(30)), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace rest_testing
