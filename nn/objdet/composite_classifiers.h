#pragma once
// Composite classifiers: trees of child classifiers that they own.
//
//   maxClassifier:       the largest child score;
//   linearClassifier:    the weighted sum of the child scores (single windows
//                        only: its batch paths answer false, writeJson -3);
//   additiveClassifier:  the sum of the child scores, decided against
//                        "thresholdf" (+1 above it, -1 otherwise).
//
// Children are listed under "clList" (message field 4); an entry that builds
// nothing (an unknown type) is left out, a linear weight with its child.
//
// The batch paths score the first child in mode 2 and the others in mode 1
// (max) or 0 (additive), and combine the composite's own score into the
// records by the mode they are given, as leaves do: so a composite nested in
// another composite scores the same in batch as window by window.

#include <functional>
#include <memory>
#include <vector>

#include "common/json_node.h"
#include "nn/objdet/classifier.h"

namespace objdet {

class CompositeClassifier : public Classifier {
 public:
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool prepare(ImagePool* pool) override;
  std::set<std::string> imageNames() const override;
  IntRect readExtent() const override;
  std::size_t childCount() const { return children_.size(); }
  const Classifier& child(std::size_t i) const { return *children_[i]; }

 protected:
  // Reads "width", "height" and the children of "clList".
  CompositeClassifier(const std::string& type, const qz::yajl::Node& node, int depth);
  CompositeClassifier(const std::string& type, const pb::objdet::Classifier& message, int depth);
  CompositeClassifier(const CompositeClassifier& other);

  // Writes "clList" with every child; the first negative child result.
  int writeChildren(qz::yajl::Emitter& emitter) const;
  void fillProtobuf(pb::objdet::Classifier& message) const;
  // Batch scoring with the first child in mode 2 and the others in `then`.
  bool scoreChildren(Candidate* first, Candidate* last, int then) const;
  bool scoreChildrenWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                         int then) const;
  // The classifier's own score (children as above, then `own` on the
  // records), combined into the records' scores by the caller's mode.
  bool scoreCombined(Candidate* first, Candidate* last, int mode, int then,
                     const std::function<void(Candidate*, Candidate*)>& own) const;
  bool scoreCombinedWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                         int mode, int then) const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::unique_ptr<Classifier>> children_;
  // Positions in "clList" / field 4 of the stored children.
  std::vector<std::size_t> sources_;
};

class MaxClassifier final : public CompositeClassifier {
 public:
  MaxClassifier(const qz::yajl::Node& node, int depth) : CompositeClassifier("maxClassifier", node, depth) {}
  MaxClassifier(const pb::objdet::Classifier& message, int depth)
      : CompositeClassifier("maxClassifier", message, depth) {}
  bool score(float* out, int x, int y) const override;
  bool scoreBatch(Candidate* first, Candidate* last, int mode) const override;
  bool scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                 int mode) const override;
  int writeJson(qz::yajl::Emitter& emitter) const override;
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override { return "maxClassifier"; }
  Classifier* clone() const override { return new MaxClassifier(*this); }
};

class LinearClassifier final : public CompositeClassifier {
 public:
  LinearClassifier(const qz::yajl::Node& node, int depth);
  LinearClassifier(const pb::objdet::Classifier& message, int depth);
  bool score(float* out, int x, int y) const override;
  bool scoreBatch(Candidate*, Candidate*, int) const override { return false; }
  bool scoreWide(WideCandidate*, WideCandidate**, Candidate*, Candidate**, int) const override { return false; }
  int writeJson(qz::yajl::Emitter&) const override { return -3; }
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override { return "linearClassifier"; }
  Classifier* clone() const override { return new LinearClassifier(*this); }
  const std::vector<float>& weights() const { return weights_; }

 private:
  std::vector<float> weights_;
};

class AdditiveClassifier final : public CompositeClassifier {
 public:
  AdditiveClassifier(const qz::yajl::Node& node, int depth);
  AdditiveClassifier(const pb::objdet::Classifier& message, int depth);
  bool canScale(float factor) const override;
  bool scale(float factor) override;
  bool score(float* out, int x, int y) const override;
  bool decide(float* out, int x, int y) const override;
  float threshold() const override { return threshold_; }
  bool setThreshold(float value) override {
    threshold_ = value;
    return true;
  }
  bool scoreBatch(Candidate* first, Candidate* last, int mode) const override;
  bool scoreWide(WideCandidate* wfirst, WideCandidate** wlast, Candidate* cfirst, Candidate** clast,
                 int mode) const override;
  bool decideBatch(Candidate* first, Candidate* last, int mode) const override;
  int writeJson(qz::yajl::Emitter& emitter) const override;
  pb::objdet::Classifier toProtobuf() const override;
  std::string typeName() const override { return "additiveClassifier"; }
  Classifier* clone() const override { return new AdditiveClassifier(*this); }

 private:
  float threshold_ = 0.0f;
};

}  // namespace objdet
