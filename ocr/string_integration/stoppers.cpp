#include "ocr/string_integration/stoppers.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/utf_conversions.h"
#include "ocr/internal/settings.h"
#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

using integration::MoreConfident;

void SetTerminal(OcrStringIntegrationResult& result, bool terminal) {
  result.is_terminal = terminal;
  result.terminal_confidence = terminal ? 1.0f : 0.0f;
}

// A setting that counts frames, compared as unsigned: a negative one is out
// of reach.
bool Reached(std::uint64_t count, std::int64_t setting) { return count >= static_cast<std::uint64_t>(setting); }

// The code of every cell's most confident variant (the earliest among equal
// ones); false when a cell has no variant to read.
bool BestCodes(const OcrString& string, std::u16string& codes) {
  codes.clear();
  codes.reserve(string.cells.size());
  for (const OcrCell& cell : string.cells) {
    if (cell.variants.empty()) return false;
    codes.push_back(static_cast<char16_t>(cell.GetBestByConfidence().value));
  }
  return true;
}

class DummyStopperSession final : public StopperSession {
 public:
  explicit DummyStopperSession(bool stop) : stop_(stop) {}
  using StopperSession::Update;
  void Update(OcrStringIntegrationResult& result, const OcrString&, float) override { SetTerminal(result, stop_); }
  std::unique_ptr<StopperSession> Clone() const override { return std::make_unique<DummyStopperSession>(*this); }
  void Reset() override {}

 private:
  bool stop_;
};

class CountingStopperSession final : public StopperSession {
 public:
  explicit CountingStopperSession(std::int64_t stop_at) : stop_at_(stop_at) {}
  using StopperSession::Update;
  void Update(OcrStringIntegrationResult& result, const OcrString&, float) override {
    ++count_;
    SetTerminal(result, Reached(count_, stop_at_));
  }
  std::unique_ptr<StopperSession> Clone() const override { return std::make_unique<CountingStopperSession>(*this); }
  void Reset() override { count_ = 0; }

 private:
  std::int64_t stop_at_;
  std::uint64_t count_ = 0;
};

class ValueStopperSession final : public StopperSession {
 public:
  ValueStopperSession(std::int64_t stop_at, std::u16string value) : stop_at_(stop_at), value_(std::move(value)) {}
  using StopperSession::Update;
  // The integrated string decides, not the frame's own reading.
  void Update(OcrStringIntegrationResult& result, const OcrString&, float) override {
    if (BestCodes(result.value, text_) && text_ == value_) ++count_;
    SetTerminal(result, Reached(count_, stop_at_));
  }
  std::unique_ptr<StopperSession> Clone() const override { return std::make_unique<ValueStopperSession>(*this); }
  void Reset() override { count_ = 0; }

 private:
  std::int64_t stop_at_;
  std::uint64_t count_ = 0;
  std::u16string value_;
  std::u16string text_;  // scratch
};

// The recent confident readings of one text.
struct Cluster {
  // The smallest position confidence.
  float confidence = 0.0f;
  std::uint64_t count = 0;
  // Per cell, the chance that at least one reading got it right (noisy or).
  std::vector<float> position_confidences;

  // `best` holds the most confident variant's confidence of every cell.
  explicit Cluster(const std::vector<float>& best) {
    if (best.empty()) throw std::runtime_error("Can not create Cluster from empty OcrString");
    confidence = Smallest(best);
    position_confidences.assign(best.size(), confidence);
    count = 1;
  }
  void Push(const std::vector<float>& best) {
    if (best.empty()) throw std::runtime_error("Can not push OcrString to Cluster");
    if (best.size() != position_confidences.size()) return;
    for (std::size_t n = 0; n < best.size(); ++n) {
      float& p = position_confidences[n];
      p = 1.0f - (1.0f - best[n]) * (1.0f - p);
    }
    confidence = Smallest(position_confidences);
    ++count;
  }
  static float Smallest(const std::vector<float>& values) {
    return *std::min_element(values.begin(), values.end(), [](float a, float b) { return MoreConfident(b, a); });
  }
};

class SimpleStopperSession final : public StopperSession {
 public:
  explicit SimpleStopperSession(const SimpleStopper::Settings& settings) : settings_(settings) {}
  using StopperSession::Update;
  void Update(OcrStringIntegrationResult& result, const OcrString& value, float) override {
    if (stopped_) {
      result.is_terminal = true;
      return;
    }
    if (value.cells.empty()) return;
    if (step_ < static_cast<std::uint64_t>(settings_.max_count)) {
      ++step_;
    } else {
      Reset();
      step_ = 1;
    }
    // Every cell's variants, most confident first, as shares of their sum.
    std::vector<float> best;
    std::u16string key;
    best.reserve(value.cells.size());
    key.reserve(value.cells.size());
    for (const OcrCell& cell : value.cells) {
      if (cell.variants.empty()) return;  // no character to read: not clustered
      float sum = 0.0f;
      for (const OcrVariant& variant : cell.variants) sum += integration::Finite(variant.confidence);
      const OcrVariant& top = cell.GetBestByConfidence();
      float confidence = integration::Finite(top.confidence);
      if (sum > 0.0f) confidence /= sum;
      if (confidence < settings_.string_confidence_threshold) return;
      best.push_back(confidence);
      key.push_back(static_cast<char16_t>(top.value));
    }
    auto found = clusters_.find(key);
    if (found == clusters_.end()) {
      found = clusters_.emplace(key, Cluster(best)).first;
    } else {
      found->second.Push(best);
    }
    const Cluster& cluster = found->second;
    if (step_ <= static_cast<std::uint64_t>(settings_.max_count) &&
        cluster.confidence > settings_.cluster_confidence_threshold &&
        cluster.count > static_cast<std::uint64_t>(settings_.min_cluster_size)) {
      stopped_ = true;
      SetTerminal(result, true);
    }
  }
  // The copy starts without clusters and rebuilds them from later frames.
  std::unique_ptr<StopperSession> Clone() const override {
    auto copy = std::make_unique<SimpleStopperSession>(settings_);
    copy->step_ = step_;
    copy->stopped_ = stopped_;
    return copy;
  }
  void Reset() override {
    clusters_.clear();
    step_ = 0;
    stopped_ = false;
  }

 private:
  SimpleStopper::Settings settings_;
  std::uint64_t step_ = 0;
  bool stopped_ = false;
  std::map<std::u16string, Cluster> clusters_;
};

}  // namespace

DummyStopper::DummyStopper(const yajl::Node& settings, const arch::FilePath&)
    : stop_(internal::Setting(settings, "stop").AsBool(true)) {}

std::unique_ptr<StopperSession> DummyStopper::CreateSession() const {
  return std::make_unique<DummyStopperSession>(stop_);
}

std::unique_ptr<Stopper> DummyStopper::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<DummyStopper>(settings, path);
}

CountingStopper::CountingStopper(const yajl::Node& settings, const arch::FilePath&)
    : stop_at_(settings.Child("stop_at").AsInt()) {}

std::unique_ptr<StopperSession> CountingStopper::CreateSession() const {
  return std::make_unique<CountingStopperSession>(stop_at_);
}

std::unique_ptr<Stopper> CountingStopper::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<CountingStopper>(settings, path);
}

ValueStopper::ValueStopper(const yajl::Node& settings, const arch::FilePath&)
    : stop_at_(settings.Child("stop_at").AsInt()) {
  const std::vector<std::uint16_t> units = common::Utf8ToUtf16(settings.Child("value").AsString());
  value_.assign(units.begin(), units.end());
}

std::unique_ptr<StopperSession> ValueStopper::CreateSession() const {
  return std::make_unique<ValueStopperSession>(stop_at_, value_);
}

std::unique_ptr<Stopper> ValueStopper::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<ValueStopper>(settings, path);
}

SimpleStopper::SimpleStopper(const yajl::Node& settings, const arch::FilePath&) {
  settings_.max_count = settings.Child("max_count_of_pushed_ocrStrings").AsInt();
  settings_.min_cluster_size = settings.Child("min_cluster_size").AsInt();
  settings_.cluster_confidence_threshold = static_cast<float>(settings.Child("cluster_confidence_treshold").AsDouble());
  settings_.string_confidence_threshold =
      static_cast<float>(settings.Child("ocrstring_confidence_treshold").AsDouble());
}

std::unique_ptr<StopperSession> SimpleStopper::CreateSession() const {
  return std::make_unique<SimpleStopperSession>(settings_);
}

std::unique_ptr<Stopper> SimpleStopper::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<SimpleStopper>(settings, path);
}

}  // namespace qz::ocr
