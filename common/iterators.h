#pragma once
// Forward iterators of the public interface over the engine's ordered
// containers, in ascending byte-wise key order. Each holds its position behind
// a pointer, so no standard-library type is part of its layout. An iterator
// must not outlive its container and is invalidated when the container
// changes. Reading or advancing the end position throws InvalidStateException.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/quadrangle.h"

namespace qz::common {

class Image;

// The layer map of an image: layer name to the owned layer image.
using ImageLayerMap = std::map<std::string, std::unique_ptr<Image>>;

class StringsSetIterator {
 public:
  using Container = std::set<std::string>;
  StringsSetIterator(Container::const_iterator position, Container::const_iterator end);
  StringsSetIterator(const StringsSetIterator& other);
  StringsSetIterator& operator=(const StringsSetIterator& other);
  ~StringsSetIterator();

  bool operator==(const StringsSetIterator& other) const;
  bool operator!=(const StringsSetIterator& other) const;
  void operator++();

  const char* GetValue() const;

 private:
  struct Position;
  Position* position_;
};

class StringsMapIterator {
 public:
  using Container = std::map<std::string, std::string>;
  StringsMapIterator(Container::const_iterator position, Container::const_iterator end);
  StringsMapIterator(const StringsMapIterator& other);
  StringsMapIterator& operator=(const StringsMapIterator& other);
  ~StringsMapIterator();

  bool operator==(const StringsMapIterator& other) const;
  bool operator!=(const StringsMapIterator& other) const;
  void operator++();

  const char* GetKey() const;
  const char* GetValue() const;

 private:
  struct Position;
  Position* position_;
};

class QuadranglesMapIterator {
 public:
  using Container = std::map<std::string, Quadrangle>;
  QuadranglesMapIterator(Container::const_iterator position, Container::const_iterator end);
  QuadranglesMapIterator(const QuadranglesMapIterator& other);
  QuadranglesMapIterator& operator=(const QuadranglesMapIterator& other);
  ~QuadranglesMapIterator();

  bool operator==(const QuadranglesMapIterator& other) const;
  bool operator!=(const QuadranglesMapIterator& other) const;
  void operator++();

  const char* GetKey() const;
  const Quadrangle& GetValue() const;

 private:
  struct Position;
  Position* position_;
};

class ImageLayersIterator {
 public:
  using Container = ImageLayerMap;
  ImageLayersIterator(Container::const_iterator position, Container::const_iterator end);
  ImageLayersIterator(const ImageLayersIterator& other);
  ImageLayersIterator& operator=(const ImageLayersIterator& other);
  ~ImageLayersIterator();

  bool operator==(const ImageLayersIterator& other) const;
  bool operator!=(const ImageLayersIterator& other) const;
  void operator++();

  // Layer name and layer image.
  const char* GetKey() const;
  const Image& GetValue() const;

 private:
  struct Position;
  Position* position_;
};

}  // namespace qz::common
