#pragma once
// Shear statistics of named groups of fields: a deshearer engine estimates
// every field of a group, each field's latest result is kept, and the group's
// combined slant is the mean shear of the fields that slant by at least
// kMinAngle, provided at least the group's minimum number of them do. Callers
// then undo that one slant in every field of the group, so that fields too
// short for a reliable estimate of their own are straightened as their
// neighbours are.
//
// One Deshearer serves one session at a time (Process changes its group).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "piximg/pix_img.h"
#include "text/deshearer_engine.h"

namespace qz::ocr {

class Deshearer {
 public:
  // About 5 degrees, a little below the float nearest to 5 pi / 180
  // (bits 0x3db2b8b9).
  static constexpr float kMinAngle = 0.08726639f;

  struct Group {
    std::map<std::string, DeshearerResult> results;  // the latest of every field
    std::int32_t min_fields_count = 0;
  };

  // One group per name, the i-th name with the i-th count (a name given twice
  // keeps the later count). std::runtime_error "Inconsistent deshearer groups
  // arguments" when the lengths differ.
  Deshearer(std::shared_ptr<DeshearerEngine> engine, const std::vector<std::string>& group_names,
            const std::vector<std::size_t>& min_fields_counts);

  // The engine's estimate of image, stored as field's latest result in the
  // group. An engine error passes through: a field seen for the first time
  // then keeps {0, 0}, which never counts; an earlier result stays.
  DeshearerResult Process(const std::string& group, const std::string& field, const PixImg& image,
                          bool enable_multithreading);

  // {true, {mean shear of the counted fields, 0.5}} when at least the group's
  // minimum of fields has |atan(shear)| >= kMinAngle (a NaN shear never
  // counts); otherwise {false, {0, 0}}. A group that counts no field gets
  // {false, {0, 0}} whatever its minimum: the mean of no shears is no slant.
  std::pair<bool, DeshearerResult> GetGroupAngle(const std::string& group) const;

  // std::runtime_error "Group '<group>' not found!" for a group not named at
  // construction; Process and GetGroupAngle check it first.
  void CheckGroup(const std::string& group) const;

  const std::shared_ptr<DeshearerEngine>& GetEngine() const { return engine_; }

 private:
  std::shared_ptr<DeshearerEngine> engine_;
  std::map<std::string, Group> groups_;
};

}  // namespace qz::ocr
