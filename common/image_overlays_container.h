#pragma once
// The renditions of one frame, zone or field that the recognition stages read:
// colour, grey, float grey, inverted, validity mask, UV, IR, side light,
// detector masks, preprocessor outputs and a working image. Each slot is
// computed on first request, either horizontally (from another slot of the
// same container through a registered generator) or vertically (from the same
// slot of the parent container, which stands for a larger region), and then
// kept.
//
// Two phases. Set-up, by one thread: the first overlay, the multispectral
// overlays, generators, the parent, the size and the lead type. Use, by any
// number of threads at once: GetPtr/GetRef/GetLeadOverlayRef, IsAvailable and
// the getters. Each slot has its own mutex and an atomic availability flag,
// so every overlay is computed exactly once and a ready one costs one atomic
// load. Locks are taken along the generator chain (the requested slot, its
// source, the parent's slot), which has no cycles.
//
// Misuse is reported with std::invalid_argument (texts ending in a line
// feed); failed image-core calls of the built-in generators with
// std::runtime_error (guarded-call texts).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/overlay_type.h"
#include "piximg/pix_img.h"

namespace qz::utils {

class ImageOverlaysContainer {
 public:
  // Fills an empty dst from src.
  using HorizontalFunction = std::function<void(const PixImg& src, PixImg& dst)>;
  // Fills an empty dst from the parent's image of the same slot.
  using VerticalFunction =
      std::function<void(const PixImg& parent_image, PixImg& dst, const OverlayType& type)>;
  // Maps points of this container's image frame into the parent's frame.
  using ToParentFunction = std::function<void(const std::vector<qz::pnt2<float>>& points,
                                              std::vector<qz::pnt2<float>>& mapped)>;

  static std::shared_ptr<ImageOverlaysContainer> Create();

  ImageOverlaysContainer();
  // Member by member; slot images are copied into pixels of the copy's own.
  // Used only while one thread holds the source.
  ImageOverlaysContainer(const ImageOverlaysContainer& other);
  ImageOverlaysContainer& operator=(const ImageOverlaysContainer&) = delete;
  ~ImageOverlaysContainer();

  // The slot for a processing-type name ("vis", "rgb", "uv", "ovd", ...;
  // "count" gives COUNT). std::invalid_argument
  // "ImageOverlaysContainer::GetOvTypeByImgProcType: <name> is invalid".
  static OverlayType GetOvTypeByImgProcType(const std::string& name);

  // The slot's image, computed first if needed. WORKING is computed only from
  // a parent whose lead overlay is WORKING. std::invalid_argument "Cannot
  // GetPtr to overlay image" when there is no result, also for COUNT and
  // values outside the slots; the generators' errors pass through.
  PixImg* GetPtr(OverlayType type);
  PixImg& GetRef(OverlayType type);
  PixImg& GetLeadOverlayRef();
  // Whether GetPtr(type) can deliver without an error from a missing parent
  // or generator; computes nothing.
  bool IsAvailable(OverlayType type);
  // False while no lead type is set.
  bool IsLeadOverlayAvailable() const;

  // Registers the edge from -> to. The first edge into a slot makes `from`
  // its source. Inherited edges are copied into children.
  void AddHorizontal(HorizontalFunction&& generator, OverlayType from, OverlayType to, bool inherited);
  void SetParent(const std::shared_ptr<ImageOverlaysContainer>& parent, const VerticalFunction& vertical,
                 std::int32_t width, std::int32_t height);
  // The size must be set. Takes the parent's lead type when none is set, and
  // the parent's inherited edges with their sources.
  void SetParentImpl(const std::shared_ptr<ImageOverlaysContainer>& parent, VerticalFunction&& vertical);
  void SetSize(std::int32_t width, std::int32_t height);
  // The nominal size, answered only while the lead overlay is not computed
  // (then the lead image's own size is the size): std::invalid_argument
  // "Incorrect usage of GetWidth\n" / "...GetHeight\n" afterwards.
  std::int32_t GetWidth() const;
  std::int32_t GetHeight() const;
  // The size the container's images have or will have, never throwing: the
  // lead image's once computed, else the nominal size ({0, 0} while none is
  // set).
  MinSize GetDeclaredSize() const;
  void SetLeadOverlayType(const OverlayType& type);
  OverlayType GetLeadOverlayType() const;
  std::shared_ptr<ImageOverlaysContainer> GetParent() const;
  // Background value of one-channel warps (0 unless changed through it).
  std::uint8_t* GetBGPixel();
  VerticalFunction GetVerticalFunction() const;
  ToParentFunction GetToParentFunction() const;
  void SetToParentFunction(const ToParentFunction& to_parent);

  // ---- inputs, built-in generators and parent projection ----------------------
  // The first overlay (VIS or GRAYSCALE) of a root container: stored as a copy
  // of img, with the validity mask and the basic generators; or a
  // multispectral image (UV, IR: 1 or 3 channels; VIS_SIDE_LIGHT: 3) of the
  // lead overlay's size, stored as a copy. T = uint8_t.
  template <typename T>
  int AddImageOverlay(const PixImg& img, OverlayType type);
  // The first overlay from a buffer in another channel order: channel
  // dst_channels[k] of the slot gets channel src_channels[k] of img (a
  // 4-channel img gives a 3-channel overlay).
  template <typename T>
  int AddImageOverlay(const PixImg& img, OverlayType type, const std::size_t* dst_channels,
                      const std::size_t* src_channels, std::size_t count);
  // Replaces the working image with a copy of img and makes it the lead
  // overlay; img may be the current working image. Earlier pointers to the
  // working image become invalid.
  template <typename T>
  int AddWorkingOverlay(const PixImg& img, bool unused);
  // MASK: width_ x height_, one channel, every sample the mask value (255).
  void AddMask();
  // Grey <-> colour by the lead type, inversion from VIS and GRAYSCALE, and
  // grey to float; all inherited.
  template <typename T>
  void AddBasicHorizontals();
  // Makes this container show the quadrangle quad of parent's images as an
  // upright width x height image: colour and grey overlays warped bilinearly
  // (white outside the parent), detector masks with nearest pixels (the
  // background value outside), MASK 255 only where the warped parent mask is
  // exactly 255.
  void AddProjToQuadParent(std::shared_ptr<ImageOverlaysContainer>& parent, std::int32_t width,
                           std::int32_t height, MinQuad2f quad);
  // dst (empty) = the quadrangle quad of src warped to an upright image of
  // `size`, constant border bg_pixel (src's channel count of samples); an
  // empty size leaves dst empty, and so does a failed warp.
  template <QualityOption QO>
  static void ExtractZoneProjectiveFromQuad(PixImg& dst, const PixImg& src, const MinSize& size,
                                            const MinQuad2d& quad, const std::uint8_t* bg_pixel);

 private:
  struct Overlay {
    Overlay() = default;
    Overlay(const Overlay& other);
    std::atomic<bool> is_available_{false};
    std::mutex mutex_;
    PixImg image_{};
    std::int32_t source_index_ = -1;
    OverlayType source_type_ = OverlayType::COUNT;
  };

  void GenerateOverlay(int index, OverlayType type);
  bool IsAvailableImpl(int index, OverlayType type);
  // Runs a generator into slot `index`; a generator that throws leaves the
  // slot empty, so a later request can compute it afresh.
  template <typename Generate>
  void RunGenerator(int index, Generate&& generate);
  void AddHorizontalImpl(HorizontalFunction&& generator, OverlayType from, OverlayType to,
                         bool inherited, bool check_working);
  // Stores an owned copy of img in slot index.
  template <typename T>
  void StoreCopy(int index, const PixImg& img);
  // The first overlay of a root container goes to slot 0 or 1 while no lead
  // overlay is computed: std::invalid_argument otherwise.
  void CheckFirstOverlaySlot(int index) const;
  // After the first overlay's image is in slot index: the lead type, the
  // size, the basic generators and the mask; then the slot is available.
  template <typename T>
  int FinishFirstOverlay(int index, OverlayType type);

  Overlay overlays_[kOverlaySlotCount];
  std::vector<std::vector<HorizontalFunction>> horizontals_;
  std::vector<std::vector<bool>> inherited_;
  std::shared_ptr<ImageOverlaysContainer> parent_;
  VerticalFunction vertical_;
  ToParentFunction to_parent_;
  OverlayType lead_type_ = OverlayType::COUNT;
  std::int64_t lead_index_ = kOverlaySlotCount;
  std::int32_t width_ = -1;
  std::int32_t height_ = -1;
  // Held in a cell of its own, so that a projection generator copied into
  // another container keeps reading a live value.
  std::shared_ptr<std::uint8_t> bg_pixel_;
  std::uint8_t mask_pixel_ = 255;
};

}  // namespace qz::utils
