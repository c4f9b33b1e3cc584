#include <stdexcept>

#include "nn/ocrengine/ocr_interpreter_descr.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::ocr {

IndexingDescriptorProvider::IndexingDescriptorProvider(std::vector<PinInfo>& pin_infos) {
  wrappers_.assign(pin_infos.size(), PixImg{});
  for (std::size_t i = 0; i < pin_infos.size(); ++i) {
    PinInfo& pin = pin_infos[i];
    // A view of the components' bytes: float pins are compared as floats by
    // the index, whatever the view's sample type.
    if (pin.type_ == kRealDescriptors) {
      PIXIMG_CALL(piximg::WrapSolidBuffer<uint8_t>(wrappers_[i], reinterpret_cast<uint8_t*>(pin.descriptors_.data()),
                                                   static_cast<int>(pin.descriptors_.size() * sizeof(real32_t)), 1, 1));
    } else {
      PIXIMG_CALL(piximg::WrapSolidBuffer<uint8_t>(wrappers_[i], pin.uint_descriptors_.data(),
                                                   static_cast<int>(pin.uint_descriptors_.size() * sizeof(uint8_t)), 1, 1));
    }
  }
}

IndexingDescriptorProvider::~IndexingDescriptorProvider() {
  for (PixImg& wrapper : wrappers_) piximg::FreeImage(wrapper);
}

PixImg* IndexingDescriptorProvider::GetDescriptors(std::size_t id) { return &wrappers_.at(id); }

void IndexingDescriptorProvider::ResizeToAtLeast(std::size_t /*n*/) {
  throw std::runtime_error("Not allowed to call ResizeToAtLeast in OcrengineDescr descriptor provider");
}

}  // namespace qz::ocr
