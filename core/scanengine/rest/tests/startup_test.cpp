// The program itself: started from a folder of its own (a link to the built
// executable, its configuration and its documentation), its exit statuses and
// messages, its stop on SIGTERM and SIGINT, and what it serves from its folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "common/base64.h"
#include "core/scanengine/rest/tests/test_support.h"
#include "pellix/chipcard/testing/bench_fixture.h"

extern char** environ;

namespace rest_testing {
namespace {

namespace fs = std::filesystem;

// A folder beside the built program, so that the program can be linked into
// it instead of copied.
class ProgramFolder {
 public:
  ProgramFolder() {
    const fs::path built(QZ_SCAN_SERVICE_PATH);
    std::string pattern = (built.parent_path() / "startup-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::error_code error;
    fs::create_hard_link(built, path_ / "scan_service", error);
    if (error) fs::copy_file(built, path_ / "scan_service");
    fs::create_directories(path_ / "doc");
    fs::copy_file(built.parent_path() / "doc" / "swagger.json", path_ / "doc" / "swagger.json");
    fs::copy_file(built.parent_path() / "doc" / "index.html", path_ / "doc" / "index.html");
  }
  ~ProgramFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The program's configuration on a free port of 127.0.0.1 with the sample
// bundle; `custom` replaces "custom_config", `log` is added to "app"."log".
std::string Config(const std::string& custom = std::string(R"({"recogengine_conf_path": ")") + QZ_SAMPLE_BUNDLE + "\"}",
                   const std::string& log = "") {
  return R"({"listeners": [{"address": "127.0.0.1", "port": 0}], "app": {"number_of_threads": 2, "log": {"log_level": "INFO")" +
         (log.empty() ? std::string() : ", " + log) + R"(}}, "custom_config": )" + custom + "}";
}

class Program {
 public:
  Program(const ProgramFolder& folder, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment = {}) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    const std::string program = (folder.path() / "scan_service").string();
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (entry.rfind("VUD_REST_SERVICE_LOG_PATH=", 0) != 0 && entry.rfind("SCAN_SERVICE_SIMULATED_SCANNER=", 0) != 0) {
        env.push_back(entry);
      }
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
    reader_ = std::thread([this, fd = pipe_ends[0]] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
      }
      ::close(fd);
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_all();
    });
  }

  ~Program() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (reader_.joinable()) reader_.join();
  }

  // The exit status (a signal gives 128 + its number), waiting at most kWait.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    int status = 0;
    while (!exited_) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reader_.joinable()) reader_.join();
    return exit_status_;
  }

  // The port of the "Listening on" line, or 0 when the program ended first.
  std::uint16_t Port() {
    static const std::regex kListening(R"(Listening on 127\.0\.0\.1:(\d+))");
    std::unique_lock<std::mutex> lock(mutex_);
    std::smatch match;
    changed_.wait_for(lock, kWait, [&] { return std::regex_search(output_, match, kListening) || closed_; });
    if (!std::regex_search(output_, match, kListening)) return 0;
    return static_cast<std::uint16_t>(std::stoi(match[1]));
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  pid_t pid_ = 0;
  bool exited_ = false;
  int exit_status_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool closed_ = false;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StartupTest, StartsFromTheConfigurationBesideItAndStopsOnSigterm) {
  ProgramFolder folder;
  folder.Write("config.json", Config());
  Program program(folder, {});
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << program.Output();
  EXPECT_EQ(Send(port, "GET", "/version").json["response"]["idengine_version"].asString(), "2.5.0");
  // The documentation beside the program, never its configuration or itself.
  EXPECT_EQ(Send(port, "GET", "/help").json["response"]["openapi"].asString(), "3.0.3");
  EXPECT_EQ(Send(port, "GET", "/doc").Header("location"), "/doc/");
  const Reply page = Send(port, "GET", "/doc/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_TRUE(Contains(page.body, "<script>"));
  for (const char* path : {"/config.json", "/scan_service", "/doc/swagger.json"}) {
    EXPECT_EQ(Send(port, "GET", path).json["response"].asString(), "Unknown request") << path;
  }
  // No scanner without the simulated reader.
  EXPECT_EQ(Send(port, "GET", "/api/VudRest/scanner/list").body, R"({"response":{"active_scanners":[]},"status":"ok"})");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_TRUE(Contains(program.Output(), "Param scanengine_conf_path is not set"));
  EXPECT_TRUE(Contains(program.Output(), "Creating ScanEngine from embedded bundle"));
  EXPECT_TRUE(Contains(program.Output(), "Request received: version"));
  EXPECT_TRUE(Contains(program.Output(), "Response status: OK, code 200"));
  EXPECT_TRUE(Contains(program.Output(), "Service stopped"));
}

// The check digit of ICAO Doc 9303: weights 7, 3, 1 over digit values, A-Z
// as 10-35 and the filler as 0, modulo 10.
char CheckDigit(const std::string& text) {
  static const int kWeights[3] = {7, 3, 1};
  int sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0;
    sum += value * kWeights[i % 3];
  }
  return static_cast<char>('0' + sum % 10);
}

TEST(StartupTest, TheSimulatedScanOfTheSamplePassportAnswersItsMrz) {
  ProgramFolder folder;
  folder.Write("config.json", Config());
  Program program(folder, {}, {std::string("SCAN_SERVICE_SIMULATED_SCANNER=") + QZ_SIMULATED_SCANNER_DIR});
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << program.Output();
  const Json::Value scanners = Send(port, "GET", "/api/VudRest/scanner/list").json["response"]["active_scanners"];
  ASSERT_EQ(scanners.size(), 1u);
  const std::string scanner = "/api/VudRest/scanner/" + scanners[0].asString();
  const Reply scan = Send(port, "POST", scanner + "/scan", "vud_mode=vis");
  EXPECT_EQ(scan.json["response"]["scan_res"].getMemberNames(), std::vector<std::string>{"vis"});
  const std::string request = "mode=default&doc_type=mrz.*&cur_date=31.12.2024";
  const Reply start = Send(port, "POST", scanner + "/session/start", request);
  ASSERT_EQ(start.json["status"].asString(), "ok") << start.body;
  // Every light (the infrared frame joins the visible one), then the visible
  // light alone.
  std::vector<Reply> answers;
  for (const char* lights : {"", "vis"}) {
    answers.push_back(
        Send(port, "POST", scanner + "/scan_recognize", request + "&ret_scan_res=false&vud_mode=" + lights));
  }
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0);

  const std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
  const std::string line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
  for (const Reply& answer : answers) {
    ASSERT_EQ(answer.json["status"].asString(), "ok") << answer.body.substr(0, 300);
    const Json::Value& result = answer.json["response"]["recog_res"];
    EXPECT_EQ(result["type"].asString(), "mrz.mrp");
    const Json::Value& props = result["props"];
    const std::string full = props["full_mrz"]["value"].asString();
    ASSERT_EQ(full, line1 + line2) << answer.body.substr(0, 600);
    const std::pair<const char*, const char*> fields[] = {
        {"mrz_doc_type_code", "P<"},  {"mrz_issuer", "UTO"},       {"mrz_number", "L898902C3"},
        {"mrz_nationality", "UTO"},   {"mrz_birth_date", "740812"}, {"mrz_gender", "F"},
        {"mrz_expiry_date", "120415"}, {"mrz_last_name", "ERIKSSON"}, {"mrz_first_name", "ANNA<MARIA"},
        {"mrz_opt_data", "ZE184226B<<<<<"}};
    for (const auto& [name, value] : fields) {
      EXPECT_EQ(props[name]["value"].asString(), value) << name;
      EXPECT_FALSE(props[name]["is_rejected"].asBool()) << name;
    }
    // The check digits of the recognised second line: number, birth date,
    // expiry date, optional data and the composite.
    const std::string read = full.substr(44);
    EXPECT_EQ(read[9], CheckDigit(read.substr(0, 9)));
    EXPECT_EQ(read[19], CheckDigit(read.substr(13, 6)));
    EXPECT_EQ(read[27], CheckDigit(read.substr(21, 6)));
    EXPECT_EQ(read[42], CheckDigit(read.substr(28, 14)));
    EXPECT_EQ(read[43], CheckDigit(read.substr(0, 10) + read.substr(13, 7) + read.substr(21, 22)));
  }
}

// The program on the chip bench, whose virtual passport holds the specimen:
// the MRZ the sample bundle reads from the scan is the access key that
// opens the chip.
class StartupChipTest : public pellix_testing::ChipBenchTest {};

TEST_F(StartupChipTest, TheRecognisedMrzOpensTheSamplePassportsChip) {
  const std::string mrz = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";
  Insert({.mrz = mrz, .photo = Photo("face_17k.jpg")});
  ProgramFolder folder;
  folder.Write("config.json", Config());
  Program program(folder, {}, {std::string("SCAN_SERVICE_SIMULATED_SCANNER=") + QZ_SIMULATED_SCANNER_DIR});
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << program.Output();
  const std::string scanner =
      "/api/VudRest/scanner/" + Send(port, "GET", "/api/VudRest/scanner/list").json["response"]["active_scanners"][0].asString();
  const std::string session =
      Send(port, "POST", scanner + "/session/start", "mode=default&doc_type=mrz.*&cur_date=31.12.2024")
          .json["response"]["session_id"]
          .asString();
  const Reply before = Send(port, "POST", "/api/VudRest/session/" + session + "/read_rfid");
  const Reply scan = Send(port, "POST", "/api/VudRest/session/" + session + "/scan_recognize", "ret_scan_res=false");
  const Reply chip = Send(port, "POST", "/api/VudRest/session/" + session + "/read_rfid");
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0);
  // Without a recognised MRZ there is no key.
  EXPECT_EQ(before.json["response"].asString(), "Failed to read chip") << before.body.substr(0, 300);
  ASSERT_EQ(scan.json["status"].asString(), "ok") << scan.body.substr(0, 300);
  EXPECT_EQ(scan.json["response"]["recog_res"]["props"]["full_mrz"]["value"].asString(), mrz);
  ASSERT_EQ(chip.json["status"].asString(), "ok") << chip.body.substr(0, 300);
  const Json::Value& read = chip.json["response"]["rfid_res"];
  EXPECT_EQ(read["mrz"].asString(), mrz);
  EXPECT_EQ(qz::common::DecodeBase64(read["dg1"].asString()), bench_->ServedFile("dg1"));
  EXPECT_EQ(qz::common::DecodeBase64(read["photo"].asString()), ReadFile(Photo("face_17k.jpg")));
  // The chip's data joins the session as the passport's chip template.
  const Json::Value& recognised = chip.json["response"]["recog_res"];
  EXPECT_EQ(recognised["type"].asString(), "mrz.mrp");
  EXPECT_EQ(recognised["props"]["rfid_mrz"]["value"].asString(), mrz) << recognised["props"];
  EXPECT_EQ(recognised["match"]["templates"]["mrz.mrp:rfid"]["frame_index"].asInt(), 1);
}

TEST(StartupTest, TheSampleBundleRecognisesTheSimulatedScan) {
  ProgramFolder folder;
  folder.Write("config.json", Config());
  Program program(folder, {}, {std::string("SCAN_SERVICE_SIMULATED_SCANNER=") + QZ_SIMULATED_SCANNER_DIR});
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << program.Output();
  const std::string id = Send(port, "GET", "/api/VudRest/scanner/list").json["response"]["active_scanners"][0].asString();
  const std::string request = "mode=default&doc_type=rus.passport.national&cur_date=01.01.2024";
  const Reply start = Send(port, "POST", "/api/VudRest/scanner/" + id + "/session/start", request);
  EXPECT_EQ(start.json["status"].asString(), "ok") << start.body;
  const Reply recognised =
      Send(port, "POST", "/api/VudRest/scanner/" + id + "/scan_recognize", request + "&ret_scan_res=false");
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0);
  ASSERT_EQ(recognised.json["status"].asString(), "ok") << recognised.body;
  const Json::Value& result = recognised.json["response"]["recog_res"];
  EXPECT_EQ(result["type"].asString(), "rus.passport.national");
  const Json::Value& document = result["match"]["templates"]["document"];
  EXPECT_EQ(document["template_size"][0].asInt(), 1000) << recognised.body;
  EXPECT_EQ(document["template_quad"][2][1].asDouble(), 704.0) << recognised.body;
}

TEST(StartupTest, SigtermDuringScansLetsEveryScanAnswerThenEndsWithZero) {
  ProgramFolder folder;
  // Five threads: four scans and the requests that watch them.
  folder.Write("config.json", R"({"listeners": [{"address": "127.0.0.1", "port": 0}],
      "app": {"number_of_threads": 5, "log": {"log_level": "INFO"}},
      "custom_config": {"recogengine_conf_path": ")" + std::string(QZ_SAMPLE_BUNDLE) + "\"}}");
  // Each scan takes half a second.
  Program program(folder, {}, {std::string("SCAN_SERVICE_SIMULATED_SCANNER=") + QZ_SIMULATED_SCANNER_DIR,
                               "SCAN_SERVICE_SIMULATED_CAPTURE_MS=500"});
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << program.Output();
  const std::string scan =
      "/api/VudRest/scanner/" + Send(port, "GET", "/api/VudRest/scanner/list").json["response"]["active_scanners"][0].asString() + "/scan";
  std::vector<std::future<Reply>> scans;
  for (int i = 0; i < 4; ++i) {
    scans.push_back(std::async(std::launch::async, [&] { return Send(port, "POST", scan, "vud_mode=vis&force=true"); }));
  }
  // Once the queue holds all four, the stop comes. The probe captures
  // nothing when it comes before them.
  std::string queue;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (queue != "Too many tasks in scan queue(4)" && std::chrono::steady_clock::now() < deadline) {
    const Json::Value answer = Send(port, "POST", scan, "vud_mode=none").json["response"];
    queue = answer.isString() ? answer.asString() : std::string();
  }
  ASSERT_EQ(queue, "Too many tasks in scan queue(4)");
  program.Signal(SIGTERM);
  for (auto& reply : scans) {
    const Reply answer = reply.get();
    EXPECT_EQ(answer.status, 200u) << answer.body.substr(0, 200);
    EXPECT_EQ(answer.json["response"]["scan_res"].getMemberNames(), std::vector<std::string>{"vis"});
  }
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  EXPECT_TRUE(Contains(program.Output(), "requests in flight")) << program.Output();
  EXPECT_TRUE(Contains(program.Output(), "Service stopped"));
}

TEST(StartupTest, FailuresEndTheStartWithTheirStatusAndMessage) {
  const std::string bundle = QZ_SAMPLE_BUNDLE;
  const struct {
    const char* shows;
    std::string config;  // empty: no configuration file at all
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"no configuration", "", 253, {"Config file ", "config.json not found!"}},
      {"malformed configuration", "{\"listeners\": [", 253, {"Configuration file format error! in "}},
      {"scan engine from a path", Config(R"({"scanengine_conf_path": "scanner.zip", "recogengine_conf_path": ")" + bundle + "\"}"),
       255, {"Cannot create scanengine from bundle config /", "/scanner.zip"}},
      {"empty scan engine path", Config(R"({"scanengine_conf_path": "", "recogengine_conf_path": ")" + bundle + "\"}"), 253,
       {"scanengine_conf_path is empty"}},
      {"no recognition bundle", Config("{}"), 253,
       {"Param recogengine_conf_path is not set", "Creating IdEngine from embedded bundle",
        "Failed to initialize IdEngine From Embedded Bundle: no embedded bundle in this library"}},
      {"empty recognition bundle path", Config(R"({"recogengine_conf_path": ""})"), 253, {"recogengine_conf_path is empty"}},
      {"missing bundle, relative to the program", Config(R"({"recogengine_conf_path": "nothing.zip"})"), 254,
       {"Cannot create recogengine from bundle config/"}},
      {"a bundle that is no bundle", Config(R"({"recogengine_conf_path": "doc/index.html"})"), 254,
       {"Cannot create recogengine from bundle config/", "doc/index.html"}},
      {"header with a line break", Config(R"({"headers": [{"X-A": "a\r\nSet-Cookie: b"}], "recogengine_conf_path": ")" + bundle + "\"}"),
       253, {"custom_config.headers: the value of X-A holds a control character"}},
      {"unusable log path", Config(R"({"recogengine_conf_path": ")" + bundle + "\"}", R"("log_path": "/nonexistent/logs")"), 1,
       {"/nonexistent/logs"}},
  };
  for (const auto& c : cases) {
    ProgramFolder folder;
    if (!c.config.empty()) folder.Write("config.json", c.config);
    Program program(folder, {});
    EXPECT_EQ(program.Wait(), c.status) << c.shows << "\n" << program.Output();
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(program.Output(), line)) << c.shows << ": " << line << "\n" << program.Output();
  }
}

TEST(StartupTest, OneArgumentNamesTheConfigurationMoreArgumentsDoNot) {
  ProgramFolder folder;
  TempDir elsewhere;
  const fs::path config = elsewhere.Write("other.json", Config());
  Program named(folder, {config.string()});
  EXPECT_NE(named.Port(), 0) << named.Output();
  named.Signal(SIGTERM);
  EXPECT_EQ(named.Wait(), 0);
  Program two(folder, {config.string(), "extra"});
  EXPECT_EQ(two.Wait(), 253) << "the default config.json is missing";
  EXPECT_TRUE(Contains(two.Output(), (folder.path() / "config.json").string() + " not found!")) << two.Output();
}

TEST(StartupTest, TheLogDirectoryFromTheEnvironment) {
  ProgramFolder folder;
  TempDir logs;
  const fs::path directory = logs.path() / "created";
  folder.Write("config.json", Config());
  Program program(folder, {}, {"VUD_REST_SERVICE_LOG_PATH=" + directory.string()});
  // The file names the port once the service listens.
  std::string text;
  const std::regex listening(R"(Listening on 127\.0\.0\.1:(\d+))");
  std::smatch match;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(directory / "scan_service.log");
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (std::regex_search(text, match, listening)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::regex_search(text, match, listening)) << text;
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(Send(static_cast<std::uint16_t>(std::stoi(match[1])), "GET", "/version").status, 200u);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  std::ifstream file(directory / "scan_service.log");
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  EXPECT_TRUE(Contains(text, "Request received: version"));
  EXPECT_FALSE(Contains(program.Output(), "Listening on")) << "the log went to the file only";
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\d{8} \d\d:\d\d:\d\d\.\d{6} UTC \d+ INFO Service stopped - startup\.cpp:\d+)")))
      << text;

  // A log path of the configuration wins over the environment.
  TempDir configured;
  folder.Write("config.json", Config(std::string(R"({"recogengine_conf_path": ")") + QZ_SAMPLE_BUNDLE + "\"}",
                                     "\"log_path\": \"" + configured.path().string() + "\", \"logfile_base_name\": \"svc\""));
  Program second(folder, {}, {"VUD_REST_SERVICE_LOG_PATH=" + (logs.path() / "unused").string()});
  // Stopped once it listens: a signal before the service takes signals would
  // end it as any program.
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream configured_log(configured.path() / "svc.log");
    text.assign(std::istreambuf_iterator<char>(configured_log), std::istreambuf_iterator<char>());
    if (Contains(text, "Listening on")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(fs::exists(configured.path() / "svc.log"));
  EXPECT_FALSE(fs::exists(logs.path() / "unused"));
}

}  // namespace
}  // namespace rest_testing
