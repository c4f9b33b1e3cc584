#include "common/image_overlays_container.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::utils {

namespace {

bool IsSlot(int index) { return index >= 0 && index < kOverlaySlotCount; }

int Index(OverlayType type) { return static_cast<int>(type); }

// A copy of any sample type, for the container's copy constructor.
int CopyAnyType(PixImg& dst, const PixImg& src) {
  switch (src.scalar_type) {
    case TYP_UINT1: return piximg::Copy<uint1_t>(dst, src);
    case TYP_UINT8: return piximg::Copy<std::uint8_t>(dst, src);
    case TYP_UINT16: return piximg::Copy<std::uint16_t>(dst, src);
    case TYP_UINT32: return piximg::Copy<std::uint32_t>(dst, src);
    case TYP_UINT64: return piximg::Copy<std::uint64_t>(dst, src);
    case TYP_INT8: return piximg::Copy<std::int8_t>(dst, src);
    case TYP_INT16: return piximg::Copy<std::int16_t>(dst, src);
    case TYP_INT32: return piximg::Copy<std::int32_t>(dst, src);
    case TYP_INT64: return piximg::Copy<std::int64_t>(dst, src);
    case TYP_REAL16: return piximg::Copy<real16_t>(dst, src);
    case TYP_REAL32: return piximg::Copy<real32_t>(dst, src);
    case TYP_REAL64: return piximg::Copy<real64_t>(dst, src);
    default: return -1;
  }
}

}  // namespace

bool IsDetectorOverlayType(const OverlayType& type) {
  return type == OverlayType::NAIVE_HIGHLIGHT_DETECTOR || type == OverlayType::HIGHLIGHT_DETECTOR ||
         type == OverlayType::FINGERS_DETECTOR;
}

ImageOverlaysContainer::Overlay::Overlay(const Overlay& other)
    : is_available_(other.is_available_.load()),
      source_index_(other.source_index_),
      source_type_(other.source_type_) {
  if (other.image_.p_zero_line != nullptr) {
    PIXIMG_CALL(piximg::ClonePrototype(image_, other.image_));
    try {
      PIXIMG_CALL(CopyAnyType(image_, other.image_));
    } catch (...) {
      piximg::FreeImage(image_);
      throw;
    }
  } else {
    image_ = other.image_;
  }
}

std::shared_ptr<ImageOverlaysContainer> ImageOverlaysContainer::Create() {
  return std::shared_ptr<ImageOverlaysContainer>(new ImageOverlaysContainer());
}

ImageOverlaysContainer::ImageOverlaysContainer()
    : horizontals_(kOverlaySlotCount, std::vector<HorizontalFunction>(kOverlaySlotCount)),
      inherited_(kOverlaySlotCount, std::vector<bool>(kOverlaySlotCount, false)),
      bg_pixel_(std::make_shared<std::uint8_t>(0)) {}

ImageOverlaysContainer::ImageOverlaysContainer(const ImageOverlaysContainer& other)
    : horizontals_(other.horizontals_),
      inherited_(other.inherited_),
      parent_(other.parent_),
      vertical_(other.vertical_),
      to_parent_(other.to_parent_),
      lead_type_(other.lead_type_),
      lead_index_(other.lead_index_),
      width_(other.width_),
      height_(other.height_),
      bg_pixel_(std::make_shared<std::uint8_t>(*other.bg_pixel_)),
      mask_pixel_(other.mask_pixel_) {
  // Slots hold mutexes and atomics, so they are rebuilt in place one by one.
  int built = 0;
  try {
    for (; built < kOverlaySlotCount; ++built) {
      overlays_[built].~Overlay();
      new (&overlays_[built]) Overlay(other.overlays_[built]);
    }
  } catch (...) {
    // The slot whose copy failed was destroyed already; give it an empty
    // state again so that every slot can be destroyed.
    new (&overlays_[built]) Overlay();
    for (Overlay& slot : overlays_) piximg::FreeImage(slot.image_);
    throw;
  }
}

ImageOverlaysContainer::~ImageOverlaysContainer() {
  to_parent_ = nullptr;
  vertical_ = nullptr;
  parent_.reset();
  horizontals_.clear();
  inherited_.clear();
  for (Overlay& slot : overlays_) piximg::FreeImage(slot.image_);
}

OverlayType ImageOverlaysContainer::GetOvTypeByImgProcType(const std::string& name) {
  struct Entry {
    const char* name;
    OverlayType type;
  };
  static const Entry kEntries[] = {
      {"vis", OverlayType::VIS},
      {"rgb", OverlayType::VIS},
      {"vis_grayscale", OverlayType::GRAYSCALE},
      {"rgb_grayscale", OverlayType::GRAYSCALE},
      {"auto_contrast", OverlayType::AUTO_CONTRAST},
      {"naive_highlight_detector", OverlayType::NAIVE_HIGHLIGHT_DETECTOR},
      {"patch_pass", OverlayType::PATCH_PASS},
      {"reduce_channels", OverlayType::REDUCE_CHANNELS},
      {"satur_suppress", OverlayType::SATUR_SUPPRESS},
      {"highlight_detector", OverlayType::HIGHLIGHT_DETECTOR},
      {"fingers_detector", OverlayType::FINGERS_DETECTOR},
      {"uv", OverlayType::UV},
      {"ir", OverlayType::IR},
      {"uv_grayscale", OverlayType::UV_GRAYSCALE},
      {"ir_grayscale", OverlayType::IR_GRAYSCALE},
      {"vis_side_light", OverlayType::VIS_SIDE_LIGHT},
      {"rgb_side_light", OverlayType::VIS_SIDE_LIGHT},
      {"ovd", OverlayType::VIS_SIDE_LIGHT},
      {"count", OverlayType::COUNT},
  };
  for (const Entry& entry : kEntries)
    if (name == entry.name) return entry.type;
  throw std::invalid_argument("ImageOverlaysContainer::GetOvTypeByImgProcType: " + name + " is invalid");
}

template <typename Generate>
void ImageOverlaysContainer::RunGenerator(int index, Generate&& generate) {
  try {
    generate();
  } catch (...) {
    // Whatever the generator had put into the slot is dropped: a transient
    // failure must not poison the slot for later requests.
    piximg::FreeImage(overlays_[index].image_);
    overlays_[index].image_ = PixImg{};
    throw;
  }
  overlays_[index].is_available_.store(true, std::memory_order_seq_cst);
}

void ImageOverlaysContainer::GenerateOverlay(int index, OverlayType type) {
  Overlay& slot = overlays_[index];
  std::lock_guard<std::mutex> lock(slot.mutex_);
  if (slot.is_available_.load()) return;
  const int s = slot.source_index_;
  if (s == -1) {
    if (!parent_) throw std::invalid_argument("Cannot generate an overlay\n");
    parent_->GenerateOverlay(index, type);
    if (!vertical_) throw std::invalid_argument("Cannot get vertical edge for overlay\n");
    RunGenerator(index, [&] { vertical_(parent_->overlays_[index].image_, slot.image_, type); });
    return;
  }
  // The parent's ready image is cheaper than computing this slot's source
  // first.
  if (parent_ && parent_->overlays_[index].is_available_.load() && !overlays_[s].is_available_.load()) {
    if (!vertical_) throw std::invalid_argument("Cannot get vertical edge for overlay\n");
    RunGenerator(index, [&] { vertical_(parent_->overlays_[index].image_, slot.image_, type); });
    return;
  }
  GenerateOverlay(s, slot.source_type_);
  const HorizontalFunction& generator = horizontals_[s][index];
  if (!generator) throw std::invalid_argument("Cannot get horizontal edge for overlay\n");
  RunGenerator(index, [&] { generator(overlays_[s].image_, slot.image_); });
}

PixImg* ImageOverlaysContainer::GetPtr(OverlayType type) {
  const int index = Index(type);
  if (!IsSlot(index)) throw std::invalid_argument("Cannot GetPtr to overlay image");
  Overlay& slot = overlays_[index];
  if (!slot.is_available_.load()) {
    if (type != OverlayType::WORKING) {
      GenerateOverlay(index, type);
    } else if (parent_ && parent_->lead_type_ == OverlayType::WORKING) {
      GenerateOverlay(index, type);
    }
  }
  if (slot.is_available_.load()) return &slot.image_;
  throw std::invalid_argument("Cannot GetPtr to overlay image");
}

PixImg& ImageOverlaysContainer::GetRef(OverlayType type) { return *GetPtr(type); }

PixImg& ImageOverlaysContainer::GetLeadOverlayRef() { return *GetPtr(lead_type_); }

bool ImageOverlaysContainer::IsAvailable(OverlayType type) {
  const int index = Index(type);
  if (!IsSlot(index)) return false;
  return IsAvailableImpl(index, type);
}

bool ImageOverlaysContainer::IsAvailableImpl(int index, OverlayType type) {
  Overlay& slot = overlays_[index];
  if (slot.is_available_.load()) return true;
  std::lock_guard<std::mutex> lock(slot.mutex_);
  if (slot.is_available_.load()) return true;
  const int s = slot.source_index_;
  if (s == -1) {
    if (!parent_) return false;
    if (!parent_->IsAvailableImpl(index, type)) return false;
    return static_cast<bool>(vertical_);
  }
  if (parent_ && parent_->overlays_[index].is_available_.load() && !overlays_[s].is_available_.load())
    return static_cast<bool>(vertical_);
  if (!IsAvailableImpl(s, slot.source_type_)) return false;
  return static_cast<bool>(horizontals_[s][index]);
}

bool ImageOverlaysContainer::IsLeadOverlayAvailable() const {
  const int index = Index(lead_type_);
  return IsSlot(index) && overlays_[index].is_available_.load();
}

void ImageOverlaysContainer::AddHorizontal(HorizontalFunction&& generator, OverlayType from,
                                           OverlayType to, bool inherited) {
  AddHorizontalImpl(std::move(generator), from, to, inherited, true);
}

void ImageOverlaysContainer::AddHorizontalImpl(HorizontalFunction&& generator, OverlayType from,
                                               OverlayType to, bool inherited, bool check_working) {
  const int f = Index(from), t = Index(to);
  if (!IsSlot(f) || !IsSlot(t))
    throw std::invalid_argument("Trying to add Horizontal from/to a type without slot\n");
  if (horizontals_[f][t]) throw std::invalid_argument("Trying to reinitialize function in overlay\n");
  if (check_working && (from == OverlayType::WORKING || to == OverlayType::WORKING))
    throw std::invalid_argument("Trying to add Horizontal from/to Working image\n");
  horizontals_[f][t] = std::move(generator);
  inherited_[f][t] = inherited;
  if (overlays_[t].source_index_ == -1) {
    overlays_[t].source_index_ = f;
    overlays_[t].source_type_ = from;
  }
}

void ImageOverlaysContainer::SetParent(const std::shared_ptr<ImageOverlaysContainer>& parent,
                                       const VerticalFunction& vertical, std::int32_t width,
                                       std::int32_t height) {
  width_ = width;
  height_ = height;
  SetParentImpl(parent, VerticalFunction(vertical));
}

void ImageOverlaysContainer::SetParentImpl(const std::shared_ptr<ImageOverlaysContainer>& parent,
                                           VerticalFunction&& vertical) {
  if (width_ == -1 || height_ == -1)
    throw std::invalid_argument("Undefined width height for overlay\n");
  if (!parent) throw std::invalid_argument("Undefined parent for overlay\n");
  parent_ = parent;
  vertical_ = std::move(vertical);
  if (lead_type_ == OverlayType::COUNT) {
    lead_type_ = parent_->lead_type_;
    lead_index_ = Index(lead_type_);
  }
  for (int from = 0; from < kOverlaySlotCount; ++from) {
    for (int to = 0; to < kOverlaySlotCount; ++to) {
      if (!parent_->inherited_[from][to]) continue;
      inherited_[from][to] = true;
      horizontals_[from][to] = parent_->horizontals_[from][to];
      overlays_[to].source_index_ = parent_->overlays_[to].source_index_;
      overlays_[to].source_type_ = parent_->overlays_[to].source_type_;
    }
  }
}

void ImageOverlaysContainer::SetSize(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
}

std::int32_t ImageOverlaysContainer::GetWidth() const {
  if (lead_type_ != OverlayType::COUNT && IsLeadOverlayAvailable())
    throw std::invalid_argument("Incorrect usage of GetWidth\n");
  return width_;
}

MinSize ImageOverlaysContainer::GetDeclaredSize() const {
  if (lead_type_ != OverlayType::COUNT && IsLeadOverlayAvailable()) {
    const PixImg& lead = overlays_[Index(lead_type_)].image_;
    return {lead.width, lead.height};
  }
  return {std::max(width_, 0), std::max(height_, 0)};
}

std::int32_t ImageOverlaysContainer::GetHeight() const {
  if (lead_type_ != OverlayType::COUNT && IsLeadOverlayAvailable())
    throw std::invalid_argument("Incorrect usage of GetHeight\n");
  return height_;
}

void ImageOverlaysContainer::SetLeadOverlayType(const OverlayType& type) {
  lead_type_ = type;
  lead_index_ = Index(type);
}

OverlayType ImageOverlaysContainer::GetLeadOverlayType() const { return lead_type_; }

std::shared_ptr<ImageOverlaysContainer> ImageOverlaysContainer::GetParent() const { return parent_; }

std::uint8_t* ImageOverlaysContainer::GetBGPixel() { return bg_pixel_.get(); }

ImageOverlaysContainer::VerticalFunction ImageOverlaysContainer::GetVerticalFunction() const {
  return vertical_;
}

ImageOverlaysContainer::ToParentFunction ImageOverlaysContainer::GetToParentFunction() const {
  return to_parent_;
}

void ImageOverlaysContainer::SetToParentFunction(const ToParentFunction& to_parent) {
  to_parent_ = to_parent;
}

}  // namespace qz::utils
