#include "nn/objdet/classifier.h"

#include <algorithm>

#include "common/json_emitter.h"

namespace objdet {

bool Classifier::canScale(float) const { return false; }
bool Classifier::scale(float) { return false; }
bool Classifier::decide(float* out, int x, int y) const { return score(out, x, y); }
float Classifier::threshold() const { return 0.0f; }
bool Classifier::setThreshold(float) { return false; }
bool Classifier::scoreBatchExact(Candidate* first, Candidate* last, int mode) const {
  return scoreBatch(first, last, mode);
}
bool Classifier::decideBatch(Candidate* first, Candidate* last, int mode) const {
  return scoreBatch(first, last, mode);
}

int Classifier::saveJson(std::ostream* stream) const {
  int result = 0;
  {
    qz::yajl::Emitter emitter(stream, qz::yajl::Form::kIndented, true);
    result = writeJson(emitter);
  }
  stream->flush();
  return result < 0 ? result : 0;
}

IntRect UniteExtents(const IntRect& a, const IntRect& b) {
  const std::int64_t x0 = std::min<std::int64_t>(a.x, b.x);
  const std::int64_t y0 = std::min<std::int64_t>(a.y, b.y);
  const std::int64_t x1 = std::max<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t y1 = std::max<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  return IntRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                 static_cast<std::int32_t>(std::min<std::int64_t>(x1 - x0, INT32_MAX)),
                 static_cast<std::int32_t>(std::min<std::int64_t>(y1 - y0, INT32_MAX))};
}

}  // namespace objdet
