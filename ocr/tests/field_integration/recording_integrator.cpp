#include "fi_test_util.h"

namespace qz::ocr::testing {

std::vector<Received>& Recording() {
  static std::vector<Received> received;
  return received;
}

namespace {

class RecordingSession final : public OcrStringIntegratorSession {
 public:
  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    Recording().push_back(Received{field, weight});
    result_.value = field.value;
    result_.frame_count = 1;
    ++count_;
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override { return std::make_unique<RecordingSession>(); }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrStringIntegrationResult GetResult() const override { return result_; }
  void Reset() override {
    result_ = OcrStringIntegrationResult();
    count_ = 0;
  }
  std::uint64_t GetCount() const override { return count_; }

 private:
  OcrStringIntegrationResult result_;
  std::uint64_t count_ = 0;
};

class Recorder final : public OcrStringIntegrator {
 public:
  Recorder(const yajl::Node&, const arch::FilePath&) {}
  std::string GetName() const override { return "fi_test_recording"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(const std::map<std::string, std::string>&) const override {
    return std::make_unique<RecordingSession>();
  }
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& s, const arch::FilePath& p) const override {
    return std::make_unique<Recorder>(s, p);
  }
};

}  // namespace

void RegisterRecordingIntegrator() {
  qz::id::RegisterEngineComponents();
  arch::RegisterImpl<OcrStringIntegrator, Recorder>("fi_test_recording");
}

}  // namespace qz::ocr::testing
