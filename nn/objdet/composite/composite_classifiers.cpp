#include "nn/objdet/composite_classifiers.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>

#include "common/json_emitter.h"
#include "nn/objdet/internal/child_factory.h"

namespace objdet {
namespace {

constexpr float kLowest = -std::numeric_limits<float>::max();

// Scores a composite keeps aside while its children overwrite them: one
// buffer per nesting level of the calling thread, grown to the largest batch
// and then reused, so steady-state scoring allocates nothing.
class SavedScores {
 public:
  explicit SavedScores(std::size_t count) {
    if (buffers_.size() <= depth_) buffers_.emplace_back();
    buffer_ = &buffers_[depth_++];
    buffer_->resize(count);
  }
  ~SavedScores() { --depth_; }
  SavedScores(const SavedScores&) = delete;
  SavedScores& operator=(const SavedScores&) = delete;
  float& operator[](std::size_t i) { return (*buffer_)[i]; }

 private:
  static thread_local std::deque<std::vector<float>> buffers_;
  static thread_local std::size_t depth_;
  std::vector<float>* buffer_;
};

thread_local std::deque<std::vector<float>> SavedScores::buffers_;
thread_local std::size_t SavedScores::depth_ = 0;

void CheckWindow(const std::string& type, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument(type + ": window of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels");
  }
}

}  // namespace

CompositeClassifier::CompositeClassifier(const std::string& type, const qz::yajl::Node& node, int depth) {
  width_ = node.MaybeChild("width").AsInt();
  height_ = node.MaybeChild("height").AsInt();
  CheckWindow(type, width_, height_);
  const qz::yajl::Node list = node.MaybeChild("clList");
  if (!list.IsArray()) return;
  for (std::size_t i = 0; i < list.Length(); ++i) {
    if (auto child = internal::CreateFromJson(list.At(i), depth + 1)) {
      children_.push_back(std::move(child));
      sources_.push_back(i);
    }
  }
}

CompositeClassifier::CompositeClassifier(const std::string& type, const pb::objdet::Classifier& message,
                                         int depth) {
  width_ = message.width();
  height_ = message.height();
  CheckWindow(type, width_, height_);
  for (int i = 0; i < message.children_size(); ++i) {
    if (auto child = internal::CreateFromProtobuf(message.children(i), depth + 1)) {
      children_.push_back(std::move(child));
      sources_.push_back(static_cast<std::size_t>(i));
    }
  }
}

CompositeClassifier::CompositeClassifier(const CompositeClassifier& other)
    : Classifier(other), width_(other.width()), height_(other.height()), sources_(other.sources_) {
  for (const auto& child : other.children_) children_.emplace_back(child->clone());
}

bool CompositeClassifier::prepare(ImagePool* pool) {
  bool all = true;
  for (auto& child : children_) all = child->prepare(pool) && all;
  return all;
}

std::set<std::string> CompositeClassifier::imageNames() const {
  std::set<std::string> names;
  for (const auto& child : children_) names.merge(child->imageNames());
  return names;
}

IntRect CompositeClassifier::readExtent() const {
  if (children_.empty()) return IntRect{0, 0, 0, 0};
  IntRect extent = children_[0]->readExtent();
  for (const auto& child : children_) extent = UniteExtents(extent, child->readExtent());
  return extent;
}

int CompositeClassifier::writeChildren(qz::yajl::Emitter& emitter) const {
  emitter.Key("clList");
  qz::yajl::Emitter::ScopedArray array(emitter);
  for (const auto& child : children_) {
    if (int rc = child->writeJson(emitter); rc < 0) return rc;
  }
  return 0;
}

void CompositeClassifier::fillProtobuf(pb::objdet::Classifier& message) const {
  for (const auto& child : children_) *message.add_children() = child->toProtobuf();
  message.set_type(typeName());
  message.set_width(width_);
  message.set_height(height_);
}

bool CompositeClassifier::scoreCombined(Candidate* first, Candidate* last, int mode, int then,
                                        const std::function<void(Candidate*, Candidate*)>& own) const {
  if (mode == 2) {
    const bool all = scoreChildren(first, last, then);
    own(first, last);
    return all;
  }
  // The children assign this classifier's own score; the caller's mode then
  // combines it with what the records held, as a leaf would.
  SavedScores saved(static_cast<std::size_t>(last - first));
  for (Candidate* c = first; c != last; ++c) saved[static_cast<std::size_t>(c - first)] = c->score;
  const bool all = scoreChildren(first, last, then);
  own(first, last);
  for (Candidate* c = first; c != last; ++c) {
    float stored = saved[static_cast<std::size_t>(c - first)];
    CombineScore(stored, c->score, mode);
    c->score = stored;
  }
  return all;
}

bool CompositeClassifier::scoreCombinedWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst,
                                            Candidate** clast, int mode, int then) const {
  if (mode == 2) return scoreChildrenWide(wfirst, wlast, cfirst, clast, then);
  const std::size_t wide = static_cast<std::size_t>(*wlast - wfirst);
  SavedScores saved(4 * wide + static_cast<std::size_t>(*clast - cfirst));
  for (std::size_t i = 0; i < wide; ++i) std::copy(wfirst[i].score, wfirst[i].score + 4, &saved[4 * i]);
  for (Candidate* c = cfirst; c != *clast; ++c) saved[4 * wide + static_cast<std::size_t>(c - cfirst)] = c->score;
  const bool all = scoreChildrenWide(wfirst, wlast, cfirst, clast, then);
  for (std::size_t i = 0; i < wide; ++i) {
    for (int lane = 0; lane < 4; ++lane) {
      float stored = saved[4 * i + static_cast<std::size_t>(lane)];
      CombineScore(stored, wfirst[i].score[lane], mode);
      wfirst[i].score[lane] = stored;
    }
  }
  for (Candidate* c = cfirst; c != *clast; ++c) {
    float stored = saved[4 * wide + static_cast<std::size_t>(c - cfirst)];
    CombineScore(stored, c->score, mode);
    c->score = stored;
  }
  return all;
}

bool CompositeClassifier::scoreChildren(Candidate* first, Candidate* last, int then) const {
  if (children_.empty()) {
    for (Candidate* c = first; c != last; ++c) c->score = 0.0f;
    return true;
  }
  bool all = true;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    all = children_[i]->scoreBatch(first, last, i == 0 ? 2 : then) && all;
  }
  return all;
}

bool CompositeClassifier::scoreChildrenWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst,
                                            Candidate** clast, int then) const {
  if (children_.empty()) {
    for (WideCandidate* w = wfirst; w != *wlast; ++w) std::fill(w->score, w->score + 4, 0.0f);
    for (Candidate* c = cfirst; c != *clast; ++c) c->score = 0.0f;
    return true;
  }
  bool all = true;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    all = children_[i]->scoreWide(wfirst, wlast, cfirst, clast, i == 0 ? 2 : then) && all;
  }
  return all;
}

// ---- max ---------------------------------------------------------------------

bool MaxClassifier::score(float* out, int x, int y) const {
  float best = kLowest;
  bool all = true;
  for (const auto& child : children_) {
    float s = kLowest;
    all = child->score(&s, x, y) && all;
    if (s > best) best = s;
  }
  *out = best;
  return all;
}

bool MaxClassifier::scoreBatch(Candidate* first, Candidate* last, int mode) const {
  return scoreCombined(first, last, mode, 1, [](Candidate*, Candidate*) {});
}

bool MaxClassifier::scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                              int mode) const {
  return scoreCombinedWide(wfirst, wlast, cfirst, clast, mode, 1);
}

int MaxClassifier::writeJson(qz::yajl::Emitter& emitter) const {
  qz::yajl::Emitter::ScopedObject object(emitter);
  emitter.Field("type", typeName());
  emitter.Field("width", width_);
  emitter.Field("height", height_);
  return writeChildren(emitter);
}

pb::objdet::Classifier MaxClassifier::toProtobuf() const {
  pb::objdet::Classifier message;
  fillProtobuf(message);
  return message;
}

// ---- linear ------------------------------------------------------------------

LinearClassifier::LinearClassifier(const qz::yajl::Node& node, int depth)
    : CompositeClassifier("linearClassifier", node, depth) {
  const qz::yajl::Node list = node.MaybeChild("clList");
  const qz::yajl::Node alphas = node.MaybeChild("alphaList");
  // Every entry of "clList" has its weight, also those that built nothing.
  const std::size_t entries = list.IsArray() ? list.Length() : 0;
  std::vector<float> all(entries);
  for (std::size_t i = 0; i < entries; ++i) all[i] = alphas.At(i).AsFloat();
  for (std::size_t source : sources_) weights_.push_back(all[source]);
}

LinearClassifier::LinearClassifier(const pb::objdet::Classifier& message, int depth)
    : CompositeClassifier("linearClassifier", message, depth) {
  if (message.values_size() < message.children_size()) {
    throw std::invalid_argument("linearClassifier: message holds " + std::to_string(message.values_size()) +
                                " weights for " + std::to_string(message.children_size()) + " children");
  }
  for (std::size_t source : sources_) weights_.push_back(message.values(static_cast<int>(source)));
}

bool LinearClassifier::score(float* out, int x, int y) const {
  float total = 0.0f;
  bool all = true;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    float s = 0.0f;
    all = children_[i]->score(&s, x, y) && all;
    total += weights_[i] * s;
  }
  *out = total;
  return all;
}

pb::objdet::Classifier LinearClassifier::toProtobuf() const {
  pb::objdet::Classifier message;
  fillProtobuf(message);
  for (float w : weights_) message.add_values(w);
  return message;
}

// ---- additive ----------------------------------------------------------------

AdditiveClassifier::AdditiveClassifier(const qz::yajl::Node& node, int depth)
    : CompositeClassifier("additiveClassifier", node, depth) {
  const qz::yajl::Node threshold = node.MaybeChild("thresholdf");
  if (threshold.Exists()) threshold_ = threshold.AsFloat();
}

AdditiveClassifier::AdditiveClassifier(const pb::objdet::Classifier& message, int depth)
    : CompositeClassifier("additiveClassifier", message, depth), threshold_(message.thresholdf()) {}

bool AdditiveClassifier::canScale(float factor) const {
  if (!(factor >= 1.0f)) return false;
  for (const auto& child : children_) {
    if (!child->canScale(factor)) return false;
  }
  return true;
}

bool AdditiveClassifier::scale(float factor) {
  if (children_.empty() || !canScale(factor)) return false;
  std::int32_t w = 0, h = 0;
  for (auto& child : children_) {
    child->scale(factor);
    w = std::max(w, child->width());
    h = std::max(h, child->height());
  }
  width_ = w;
  height_ = h;
  return true;
}

bool AdditiveClassifier::score(float* out, int x, int y) const {
  float total = 0.0f;
  bool all = true;
  for (const auto& child : children_) {
    float s = 0.0f;
    all = child->score(&s, x, y) && all;
    total += s;
  }
  *out = total;
  return all;
}

bool AdditiveClassifier::decide(float* out, int x, int y) const {
  float total = 0.0f;
  const bool all = score(&total, x, y);
  *out = threshold_ < total ? 1.0f : -1.0f;
  return all;
}

bool AdditiveClassifier::scoreBatch(Candidate* first, Candidate* last, int mode) const {
  return scoreCombined(first, last, mode, 0, [this](Candidate* begin, Candidate* end) {
    if (children_.empty()) return;
    for (Candidate* c = begin; c != end; ++c) {
      c->stage = static_cast<std::int32_t>(children_.size()) - 1;
      if (c->score > threshold_) c->accepted = 1;
    }
  });
}

bool AdditiveClassifier::scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst,
                                   Candidate** clast, int mode) const {
  return scoreCombinedWide(wfirst, wlast, cfirst, clast, mode, 0);
}

bool AdditiveClassifier::decideBatch(Candidate* first, Candidate* last, int) const {
  if (children_.empty()) return scoreChildren(first, last, 0);
  const bool all = scoreChildren(first, last, 0);
  for (Candidate* c = first; c != last; ++c) {
    c->stage = static_cast<std::int32_t>(children_.size()) - 1;
    const bool accepted = c->score > threshold_;
    c->score = accepted ? 1.0f : -1.0f;
    c->accepted = accepted ? 1 : 0;
  }
  return all;
}

int AdditiveClassifier::writeJson(qz::yajl::Emitter& emitter) const {
  qz::yajl::Emitter::ScopedObject object(emitter);
  if (int rc = writeChildren(emitter); rc < 0) return rc;
  emitter.Field("type", typeName());
  emitter.Field("width", width_);
  emitter.Field("height", height_);
  emitter.Field("thresholdf", threshold_);
  return 0;
}

pb::objdet::Classifier AdditiveClassifier::toProtobuf() const {
  pb::objdet::Classifier message;
  fillProtobuf(message);
  message.set_thresholdf(threshold_);
  return message;
}

}  // namespace objdet
