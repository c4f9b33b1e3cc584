#pragma once
// Rectangle attributes: the texts under the field attributes "checked_zones"
// and "focus_zones" that record which areas of a template image a check
// examined. A text is one compact JSON object; each member is a list name
// (a zone, field or template name, with "_ir", "_uv" or "_ovd" appended for
// those spectra, nothing for "vis") whose value is {"rects": [[x, y, w, h],
// ...]}. A list without rectangles is never written: where the whole text
// would be empty it is "", never "{}".
//
//   {"photo_uv":{"rects":[[10,20,300,400],[0,0,5,5]]}}
//
// Errors are std::invalid_argument: "Unknown spectrum type: \"<s>\"" (the
// spectrum is one of "vis", "ir", "uv", "ovd", case and all), "Invalid rect
// size" for a rectangle of other than four integers, "Zone on template
// \"<name>\" has invalid size of bands!" for other than one band; a merged
// text that is not such JSON fails with the JSON node's error.

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_emitter.h"
#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace tolvex_internal::utils {

// One list, every number scaled in single precision and truncated toward
// zero: x' = trunc(x sx), y' = trunc(y sy), w' = trunc(w sx), h' = trunc(h sy).
// The spectrum is checked first, also for an empty list; a scaled number
// outside the 32-bit range is std::invalid_argument "Scaled rectangle
// outside the 32-bit range".
std::string RectsToJsonAttribute(const std::string& name, const std::vector<MinRect>& rects,
                                 const std::string& spectrum, float scale_x, float scale_y);
// The bounding rectangle (BoundingRectOfQuad) of a quadrangle as a
// one-rectangle list.
std::string QuadToJsonAttribute(const std::string& name, const MinQuad& quad, const std::string& spectrum,
                                float scale_x, float scale_y);
// The bounding rectangle of a band's quadrangle (BandToQuad) as a
// one-rectangle list.
std::string BandToJsonAttribute(const std::string& name, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                std::int32_t y1, std::int32_t thickness, const std::string& spectrum, float scale_x,
                                float scale_y);

// The quadrangle of the strip of the given thickness centred on the segment
// (x0, y0)-(x1, y1), built as BandQuad builds it but with the engine's
// deterministic atan2, sine and cosine, so every platform writes the same
// rectangles.
MinQuad2d BandToQuad(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t thickness);
// (trunc(minX), trunc(minY), trunc(maxX - minX), trunc(maxY - minY)) with the
// minima starting at 2147483647 and the maxima at 0, so a quadrangle wholly
// at negative coordinates is measured up to 0. No "+1": this is not the
// inclusive rectangle of integer pixels. Values beyond the 32-bit range are
// clamped to it.
MinRect BoundingRectOfQuad(const MinQuad2d& quad);

// Band records with the 32-bit members x0, y0, x1, y1 and thickness (the
// zone configuration's bands) go through these.
template <typename Band>
MinQuad2d BandToQuad(const Band& band) {
  return BandToQuad(band.x0, band.y0, band.x1, band.y1, band.thickness);
}
template <typename Band>
std::string BandToJsonAttribute(const std::string& name, const Band& band, const std::string& spectrum,
                                float scale_x, float scale_y) {
  return BandToJsonAttribute(name, band.x0, band.y0, band.x1, band.y1, band.thickness, spectrum, scale_x, scale_y);
}

// Stores the band of a zone, unscaled, as the field's "checked_zones",
// replacing an earlier value. `bands` must hold exactly one band; on any
// error the field is left as it was.
template <typename BandList>
void AddZoneBandsAttribute(qz::ocr::OcrField& field, const std::string& name, const BandList& bands,
                           const std::string& spectrum);

// Merges rectangle texts list by list: lists in byte-wise order of their
// names, rectangles in the order first seen, a rectangle equal to one kept
// for the same list dropped. Empty texts contribute nothing; "" when no
// rectangle remains.
std::string ParseRectsAttribute(const std::vector<std::string>& texts);
// Writes {"rects":[...]} to an open writer; every inner list must hold four
// integers (checked before anything is written).
void EmitRects(qz::yajl::Emitter& emitter, const std::vector<std::vector<int>>& rects);

// The name for a list of that spectrum; std::invalid_argument "Unknown
// spectrum type: \"<s>\"" for another spectrum.
std::string RectsListName(const std::string& name, const std::string& spectrum);
namespace detail {
// std::invalid_argument "Zone on template \"<name>\" has invalid size of bands!".
[[noreturn]] void ThrowInvalidBandCount(const std::string& name);
void SetCheckedZones(qz::ocr::OcrField& field, const std::string& text);
}  // namespace detail

template <typename BandList>
void AddZoneBandsAttribute(qz::ocr::OcrField& field, const std::string& name, const BandList& bands,
                           const std::string& spectrum) {
  if (bands.size() != 1) detail::ThrowInvalidBandCount(name);
  detail::SetCheckedZones(field, BandToJsonAttribute(name, *bands.begin(), spectrum, 1.0f, 1.0f));
}

}  // namespace tolvex_internal::utils
