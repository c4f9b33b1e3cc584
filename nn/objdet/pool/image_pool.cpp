#include "nn/objdet/image_pool.h"

#include <cstring>
#include <map>

#include "piximg/copy.h"
#include "piximg/integral.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"

namespace objdet {
namespace {

// One cached image: an owning record whose address is what the pool hands
// out, so a reallocation for a new source keeps the callers' pointers.
struct PoolItem {
  PixImg img{TYP_NONE, 0, 0, 0, 0, 0, nullptr, nullptr};
  PoolItem() = default;
  PoolItem(const PoolItem&) = delete;
  PoolItem& operator=(const PoolItem&) = delete;
  ~PoolItem() { piximg::FreeImage(img); }

  // Makes img an allocated image of exactly this format, reusing its block
  // when the format is unchanged.
  int prepare(int width, int height, int channels, int type) {
    if (piximg::AssureImageIsAllocated<CT_INFO>(img) == 0 && img.width == width &&
        img.height == height && img.channels == channels && img.scalar_type == type) {
      return 0;
    }
    piximg::FreeImage(img);
    img = PixImg{TYP_NONE, 0, 0, 0, 0, 0, nullptr, nullptr};
    if (piximg::SetupPrototype(img, width, height, channels, type, AO_EMPTY) != 0) return -1;
    return piximg::AllocImage(img, 16) == 0 ? 0 : -2;
  }
};

bool HasPixels(const PixImg& img) {
  return piximg::AssureImageIsAllocated<CT_INFO>(img) == 0 && img.width > 0 && img.height > 0;
}

int ComputeGray(PoolItem& item, const PixImg& input) {
  if (input.scalar_type != TYP_UINT8) return -1;
  if (int rc = item.prepare(input.width, input.height, 1, TYP_UINT8); rc != 0) return rc;
  if (input.channels == 1) return piximg::Copy<std::uint8_t>(item.img, input);
  return ReduceImageChannels(&item.img, &input, COOP_AVE);
}

// Computes one kind (a name part) from input into item.
int ComputeKind(PoolItem& item, const std::string& kind, const PixImg& input) {
  if (!HasPixels(input)) return -1;
  if (kind == "gray") return ComputeGray(item, input);
  return -3;
}

std::pair<std::string, std::string> SplitLast(const std::string& name) {
  const std::size_t bar = name.rfind('|');
  if (bar == std::string::npos) return {std::string(), name};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

class ImagePoolImpl final : public ImagePool {
 public:
  int update(const PixImg& source) override {
    if (piximg::AssureImageIsAllocated<CT_INFO>(source) != 0 || source.scalar_type != TYP_UINT8) {
      return -1;
    }
    if (int rc = source_.prepare(source.width, source.height, source.channels, TYP_UINT8); rc != 0) {
      return rc;
    }
    if (int rc = piximg::Copy<std::uint8_t>(source_.img, source); rc != 0) return rc;
    // Names in byte order put every chain prefix before its extensions
    // ("gray" < "gray|x"), so each input is fresh when it is read.
    for (auto& [name, item] : images_) {
      auto [base, kind] = SplitLast(name);
      const PixImg& input = base.empty() ? source_.img : images_.at(base)->img;
      if (int rc = ComputeKind(*item, kind, input); rc < 0 && rc != -3) return rc;
    }
    for (auto& [name, item] : integrals_) {
      if (int rc = ComputeIntegralImage(item->img, images_.at(name)->img); rc < 0) {
        if (HasPixels(images_.at(name)->img)) return rc;
      }
    }
    return 0;
  }

  int request(const std::string& name) override {
    int rc = 0;
    if (images_.find(name) == images_.end()) {
      rc = compute(name);
    }
    if (integrals_.find(name) == integrals_.end()) {
      auto& item = integrals_[name];
      item = std::make_unique<PoolItem>();
      const int irc = ComputeIntegralImage(item->img, images_.at(name)->img);
      if (rc == 0 && irc < 0) rc = irc;
    }
    return rc;
  }

  const PixImg* getIntegralImage(const std::string& name) override {
    auto it = integrals_.find(name);
    if (it != integrals_.end()) return &it->second->img;
    const PixImg* image = getImage(name);
    auto& item = integrals_[name];
    item = std::make_unique<PoolItem>();
    ComputeIntegralImage(item->img, *image);
    return &item->img;
  }

  const PixImg* getImage(const std::string& name) override {
    auto it = images_.find(name);
    if (it != images_.end()) return &it->second->img;
    compute(name);
    return &images_.at(name)->img;
  }

  const PixImg* getSourceImage() override { return &source_.img; }

  std::vector<std::string> imageNames() const override { return Keys(images_); }
  std::vector<std::string> integralImageNames() const override { return Keys(integrals_); }

 private:
  using ItemMap = std::map<std::string, std::unique_ptr<PoolItem>>;

  static std::vector<std::string> Keys(const ItemMap& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
  }

  // Registers name (and every prefix of its chain) and computes it.
  int compute(const std::string& name) {
    auto [base, kind] = SplitLast(name);
    int rc = 0;
    const PixImg* input = &source_.img;
    if (!base.empty() && !kind.empty()) {
      if (images_.find(base) == images_.end()) rc = compute(base);
      input = &images_.at(base)->img;
    }
    auto& item = images_[name];
    item = std::make_unique<PoolItem>();
    const int krc = ComputeKind(*item, kind, *input);
    return rc < 0 ? rc : krc;
  }

  PoolItem source_;
  ItemMap images_;
  ItemMap integrals_;
};

}  // namespace

std::unique_ptr<ImagePool> CreateImagePool() { return std::make_unique<ImagePoolImpl>(); }

bool IsSingleChannelImageName(const std::string& name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = name.find('|', start);
    const std::string part = name.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (part != "gray") return false;
    if (bar == std::string::npos) return true;
    start = bar + 1;
  }
}

int ComputeIntegralImage(PixImg& dst, const PixImg& src) {
  if (!HasPixels(src) || src.scalar_type != TYP_UINT8) return -1;
  const std::int64_t w = std::int64_t{src.width} + 1;
  const std::int64_t h = std::int64_t{src.height} + 1;
  if (w > INT32_MAX || h > INT32_MAX) return -1;
  if (!(piximg::AssureImageIsAllocated<CT_INFO>(dst) == 0 && dst.width == w && dst.height == h &&
        dst.channels == src.channels && dst.scalar_type == TYP_UINT32)) {
    piximg::FreeImage(dst);
    dst = PixImg{TYP_NONE, 0, 0, 0, 0, 0, nullptr, nullptr};
    if (piximg::SetupPrototype(dst, static_cast<int>(w), static_cast<int>(h), src.channels, TYP_UINT32,
                               AO_EMPTY) != 0) {
      return -1;
    }
    if (piximg::AllocImage(dst, 16) != 0) return -2;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(src.channels) * 4;
  std::memset(piximg::GetLine(dst, 0), 0, row_bytes);
  for (int r = 1; r < h; ++r) {
    std::memset(piximg::GetLine(dst, r), 0, static_cast<std::size_t>(src.channels) * 4);
  }
  PixImg inner{};
  MakeRegionView(inner, dst, 1, 1, src.width, src.height, false);
  return IntegrateImage(&inner, &src, DO_BOTH);
}

}  // namespace objdet
