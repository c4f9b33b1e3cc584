#pragma once
// The tag objects of an ICC profile: the base, opaque tags, XYZType and
// curveType. The lut tags (lut8Type, lut16Type) are in icc_lut.h.
//
// Every reader sizes its storage from counts in the file only after checking
// them against the tag's size and the bytes that remain, so a hostile count
// fails the read instead of asking for memory.

#include <cstdint>
#include <memory>
#include <vector>

#include "piximgio/icc/icc_memory_stream.h"

namespace piximgio {

class MinIccTag {
 public:
  MinIccTag() = default;
  MinIccTag(const MinIccTag&) = delete;
  MinIccTag& operator=(const MinIccTag&) = delete;

  // A new plain tag without data (reserved 0), whatever this tag is.
  virtual std::unique_ptr<MinIccTag> CloneEmpty() const;
  virtual ~MinIccTag() = default;
  // The ICC type signature this class reads; 0xFFFFFFFF for the base.
  virtual std::uint32_t TypeSignature() const { return 0xFFFFFFFFu; }
  virtual bool HoldsSeveralValues() const { return false; }
  virtual bool IsMBB() const { return false; }
  virtual const char* ClassName() const { return "MinIccTag"; }
  // Whether the tag's content can be evaluated.
  virtual bool IsUsable() const { return true; }
  // Reads the tag body; the stream stands at the tag's offset and size is the
  // directory size of the tag.
  virtual bool ReadBody(std::uint32_t size, MinIccMemoryStream& stream);

  std::uint32_t reserved = 0;  // the 4 bytes after the type signature
};

// Any type without a class of its own, kept as its bytes.
class MinIccTagUnknown : public MinIccTag {
 public:
  ~MinIccTagUnknown() override = default;
  std::uint32_t TypeSignature() const override { return type_signature; }
  const char* ClassName() const override { return "MinIccTagUnknown"; }
  bool IsUsable() const override { return false; }
  bool ReadBody(std::uint32_t size, MinIccMemoryStream& stream) override;

  std::uint32_t type_signature = 0x3F3F3F3Fu;
  std::vector<std::uint8_t> body;  // size - 4 bytes: the reserved field, then the data
};

struct MinIccXYZ {
  float x, y, z;
};

class MinIccTagXYZ : public MinIccTag {
 public:
  MinIccTagXYZ() : triples(1, MinIccXYZ{0.0f, 0.0f, 0.0f}) {}
  ~MinIccTagXYZ() override = default;
  std::uint32_t TypeSignature() const override;
  bool HoldsSeveralValues() const override { return triples.size() > 1; }
  const char* ClassName() const override { return "MinIccTagXYZ"; }
  bool ReadBody(std::uint32_t size, MinIccMemoryStream& stream) override;

  std::uint32_t Count() const { return static_cast<std::uint32_t>(triples.size()); }
  std::vector<MinIccXYZ> triples;
};

// Abstract base of the one-dimensional curves.
class MinIccCurve : public MinIccTag {
 public:
  virtual void Prepare() = 0;
  virtual float Evaluate(float x) const = 0;
  virtual bool IsIdentity() const = 0;
};

// curveType: no entry is the identity, one entry a gamma (u8Fixed8Number
// stored as entry / 65535), more entries a table sampled evenly over 0..1.
class MinIccTagCurve : public MinIccCurve {
 public:
  ~MinIccTagCurve() override = default;
  std::uint32_t TypeSignature() const override;
  bool ReadBody(std::uint32_t size, MinIccMemoryStream& stream) override;

  void Prepare() override;
  // Final, so that the stages call it directly.
  float Evaluate(float x) const final;
  bool IsIdentity() const override;

  // Replaces the table (entries in 0..1).
  void SetTable(std::vector<float> entries);
  std::uint32_t Count() const { return static_cast<std::uint32_t>(table.size()); }

  std::vector<float> table;
  // count - 1. Held in 32 bits so that a table of more than 65536 entries is
  // still sampled over its whole length.
  std::uint32_t max_index = 0xFFFFFFFFu;

 private:
  float Gamma() const;
};

// The object for a tag of the given type signature: "XYZ ", "curv", "mft1",
// "mft2" have classes; any other type is kept opaque.
std::unique_ptr<MinIccTag> CreateTagForType(std::uint32_t type_signature);

// s15Fixed16Number to float (value / 65536 computed in double).
float IccS15Fixed16ToFloat(std::uint32_t raw);

}  // namespace piximgio
