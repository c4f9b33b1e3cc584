#pragma once
// The kinds of chip-reading job, their parameters, the face image they deliver
// and the one-shot result slot an item travels through.

#include <bitset>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace Ostrel::Chipcard {

enum class CaseId : int { ReadPassport = 0, ReadMifare = 1 };

class ICaseParams {
 public:
  virtual ~ICaseParams() = default;
};

template <CaseId Kind>
struct CaseParams;

template <>
struct CaseParams<CaseId::ReadPassport> : ICaseParams {
  // The MRZ as one string without line breaks: 72, 88 or 90 characters.
  std::string mrz;
  // Bit n asks for the raw bytes of data group n (1 and 2 are served).
  std::bitset<16> dataGroups;
  // Bit 0: the MRZ text from data group 1; bit 1: the face from data group 2.
  std::uint64_t extract = 0;
};

template <>
struct CaseParams<CaseId::ReadMifare> : ICaseParams {
  std::uint64_t extract = 0;  // bit 0: the card identifier
};

// The face taken from data group 2 (ISO/IEC 19794-5 image information).
struct FaceImage {
  std::int32_t faceImageType = 0;
  std::int32_t imageDataType = 0;  // 0 JPEG, 1 JPEG 2000
  std::vector<std::uint8_t> data;
};

// One deliverable: set once by the worker, read any number of times.
template <typename T>
struct ResultSlot {
  std::promise<T> promise;
  std::shared_future<T> future = promise.get_future().share();
};

}  // namespace Ostrel::Chipcard
