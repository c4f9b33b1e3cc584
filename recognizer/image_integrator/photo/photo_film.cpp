// The pool of colour photos (the film): weighing, pruning, the choice of the
// best photo and its publication.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/image_integrator/photo_integrator.h"

namespace qz::image_integrator {

void PhotoIntegratorSession::UpdateBestPhoto() {
  for (PhotoData& photo : all_photos_) {
    if (photo.reject_reason.empty()) photo.weight = photo.score;
  }
  PrunePhotos();
  const auto [score, best] = GetBestPhoto();
  const PhotoData& photo = all_photos_[static_cast<std::size_t>(best)];
  // Copied before anything of the result changes; a photo published by the
  // previous push is already there.
  if (photo.frame_idx != published_frame_idx_ || !result_.image.HasPixels()) {
    qz::utils::SimpleImage image(photo.img_source.Get());
    result_.image = std::move(image);
    published_frame_idx_ = photo.frame_idx;
  }
  result_.score = score;
  // A rejected photo is still published, callers rely on an image, but
  // never as an accepted one.
  result_.is_accepted = score > static_cast<double>(resources_->params.acceptance_tr) && photo.reject_reason.empty();
  result_.attributes["processed_photos_number"] = std::to_string(photo_counter_);
  result_.weight += 1.0;
  ++result_.count;
  result_.attributes["best_photo_frame_idx"] = std::to_string(photo.frame_idx);
}

void PhotoIntegratorSession::PrunePhotos() {
  const std::size_t n = all_photos_.size();
  if (n == 0) return;
  std::vector<double> weights;
  weights.reserve(n);
  for (const PhotoData& photo : all_photos_) weights.push_back(photo.weight);
  std::sort(weights.begin(), weights.end(), std::greater<double>());
  // The weight of the (N - 1)-th heaviest photo: photos as heavy are kept.
  const std::int64_t kept = static_cast<std::int64_t>(resources_->params.num_imgs_for_upd_median) - 2;
  const std::int64_t index = std::min<std::int64_t>(static_cast<std::int64_t>(n) - 1, kept);
  const double threshold = weights[static_cast<std::size_t>(std::max<std::int64_t>(index, 0))];
  const double negligible = static_cast<double>(0.0001f);
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < n; ++i) {
    const PhotoData& photo = all_photos_[i];
    if (!photo.reject_reason.empty() || photo.weight < threshold || photo.weight < negligible) removed.push_back(i);
  }
  // From the highest position down, the last photo taking the removed one's
  // place; the film never becomes empty.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    if (all_photos_.size() == 1) break;
    if (*it + 1 != all_photos_.size()) all_photos_[*it] = std::move(all_photos_.back());
    all_photos_.pop_back();
  }
}

std::pair<double, int> PhotoIntegratorSession::GetBestPhoto() const {
  // The greatest weight; among equals the higher position.
  int best = 0;
  for (int i = 1; i < static_cast<int>(all_photos_.size()); ++i) {
    if (all_photos_[i].weight >= all_photos_[best].weight) best = i;
  }
  return {all_photos_[best].score, best};
}

}  // namespace qz::image_integrator
