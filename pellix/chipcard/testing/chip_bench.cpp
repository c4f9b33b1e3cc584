#include "pellix/chipcard/testing/chip_bench.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pellix/chipcard/testing/chip_test_util.h"

namespace pellix_testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSocket = "/run/pcscd/pcscd.comm";

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts a program whose output goes to `log`; it dies with the test process.
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, STDIN_FILENO);
  execv(argv[0], argv.data());
  _exit(127);
}

bool alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid = 0;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool loopbackUp(std::string& whyNot) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return whyNot = errnoText("socket"), false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (!ok) whyNot = errnoText("bringing up lo");
  close(s);
  return ok;
}

}  // namespace

ChipBench* ChipBench::Get(std::string& whyNot) {
  static ChipBench bench;
  static bool ready = false;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    ready = bench.Setup(failure);
  }
  whyNot = failure;
  return ready ? &bench : nullptr;
}

std::string ChipBench::ScriptDir() { return PELLIX_CHIP_BENCH_DIR; }

bool ChipBench::Setup(std::string& whyNot) {
  if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/sbin/pcscd", X_OK) != 0) {
    whyNot = "the chip bench needs /usr/sbin/pcscd and /usr/bin/python3 (scripts/setup installs them)";
    return false;
  }
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    whyNot = errnoText("private namespaces for pcscd (unshare -mn) are not permitted here");
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    whyNot = errnoText("making mounts private");
    return false;
  }
  mkdir("/run/pcscd", 0755);
  if (mount("tmpfs", "/run/pcscd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    whyNot = errnoText("tmpfs on /run/pcscd");
    return false;
  }
  if (!loopbackUp(whyNot)) return false;
  char dir[] = "/tmp/pellix-chip-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    whyNot = errnoText("mkdtemp");
    return false;
  }
  workDir_ = dir;
  return true;
}

ChipBench::~ChipBench() {
  stop(card_);
  stop(pcscd_);
  if (!workDir_.empty()) {
    std::error_code ignored;
    fs::remove_all(workDir_, ignored);
  }
}

bool ChipBench::StartPcscd(std::string& error) {
  if (alive(pcscd_)) return true;
  pcscd_ = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/run/pcscd", ignored)) fs::remove(entry, ignored);
  pcscd_ = spawn({"/usr/sbin/pcscd", "--foreground"}, workDir_ + "/pcscd.log");

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (!alive(pcscd_)) {
      pcscd_ = 0;
      error = "pcscd ended at start: " + readFile(workDir_ + "/pcscd.log");
      return false;
    }
    if (access(kSocket, F_OK) == 0) {
      SCARDCONTEXT context = 0;
      if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
        char names[1024] = {};
        DWORD length = sizeof names;
        const LONG listed = SCardListReaders(context, nullptr, names, &length);
        SCardReleaseContext(context);
        if (listed == SCARD_S_SUCCESS && std::string(names) == kReader) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = "pcscd did not list the virtual reader in time: " + readFile(workDir_ + "/pcscd.log");
  StopPcscd();
  return false;
}

void ChipBench::StopPcscd() {
  RemoveCard();
  stop(pcscd_);
}

bool ChipBench::WaitForCard(bool present, int milliseconds, std::string& error) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
    error = "no PC/SC context while waiting for the card";
    return false;
  }
  SCARD_READERSTATE state{};
  state.szReader = kReader;
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  bool reached = false;
  while (!reached && Clock::now() < deadline) {
    const LONG result = SCardGetStatusChange(context, 50, &state, 1);
    if (result != SCARD_S_SUCCESS && result != static_cast<LONG>(SCARD_E_TIMEOUT)) break;
    state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    reached = present ? (state.dwEventState & SCARD_STATE_PRESENT) != 0
                      : (state.dwEventState & SCARD_STATE_EMPTY) != 0;
    if (present && !reached && !alive(card_)) break;
  }
  SCardReleaseContext(context);
  if (!reached)
    error = std::string("the reader did not report the card ") + (present ? "present" : "gone") +
            " in time";
  return reached;
}

bool ChipBench::InsertCard(const std::string& configJson, std::string& error) {
  RemoveCard();
  ++cardCount_;
  const std::string base = workDir_ + "/card" + std::to_string(cardCount_);
  apduLog_ = base + "-apdus.txt";
  dumpPrefix_ = base + "-";
  const std::string config = base + ".json";
  std::ofstream(config) << "{" << configJson << ", \"port\": 35963, \"apdu_log\": "
                        << jsonString(apduLog_) << ", \"dump_prefix\": " << jsonString(dumpPrefix_)
                        << "}\n";
  std::ofstream(apduLog_).flush();
  card_ = spawn({"/usr/bin/python3", ScriptDir() + "/virtual_card.py", config}, base + ".log");
  if (!WaitForCard(true, 10000, error)) {
    error += ": " + readFile(base + ".log");
    RemoveCard();
    return false;
  }
  return true;
}

bool ChipBench::InsertPassport(const PassportCard& card, std::string& error) {
  std::string json = "\"kind\": \"passport\", \"mrz\": " + jsonString(card.mrz);
  if (!card.photo.empty()) json += ", \"photo\": " + jsonString(card.photo);
  if (card.dg1) json += ", \"dg1_hex\": " + jsonString(ToHex(*card.dg1));
  if (card.dg2File) json += ", \"dg2_file\": " + jsonString(*card.dg2File);
  if (card.faceLengthExtra) json += ", \"face_length_extra\": " + std::to_string(card.faceLengthExtra);
  if (card.breakFaceTag) json += ", \"break_face_tag\": true";
  if (card.dieAtRead) json += ", \"die_at_read\": " + std::to_string(card.dieAtRead);
  if (card.shortRead) json += ", \"short_read\": " + std::to_string(card.shortRead);
  return InsertCard(json, error);
}

bool ChipBench::InsertStorageCard(const StorageCard& card, std::string& error) {
  return InsertCard("\"kind\": \"storage\", \"uid\": " + jsonString(card.uid) +
                        ", \"sw\": " + jsonString(card.sw),
                    error);
}

void ChipBench::RemoveCard() {
  if (card_ == 0) return;
  stop(card_);
  std::string ignored;
  if (alive(pcscd_)) WaitForCard(false, 5000, ignored);
}

std::vector<std::string> ChipBench::Apdus() const {
  std::vector<std::string> lines;
  std::ifstream in(apduLog_);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::uint8_t> ChipBench::ServedFile(const std::string& name) const {
  std::ifstream in(dumpPrefix_ + name + ".bin", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pellix_testing
