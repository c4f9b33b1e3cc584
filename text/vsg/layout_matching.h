#pragma once
// Assigning the text-line bands found on a zone, top to bottom, to the lines
// of a layout (skipping layout lines where the layout allows it), and each
// band's field segments to its layout line's objects.

#include <map>
#include <string>
#include <vector>

#include "text/vertical_segmentator.h"
#include "text/vsg/layout.h"

namespace vsg {

// One horizontal band of a processed zone image and its field segments, left
// to right.
struct DetectedLine {
  MinRect rect{};
  std::vector<FieldData> fields;
};

// Fills fields (cleared by the caller) with the best order-keeping
// assignment and returns its score: the product of 1.0 per band on a
// mandatory line and 0.8 per band on an optional one, or 0 when the bands
// cannot supply every mandatory object of every mandatory line (the map then
// stays empty). Ties keep the higher placement. Each (band, layout line)
// placement is computed once, so the work grows with bands x lines x lines.
float MatchLayout(const std::vector<DetectedLine>& lines, const std::vector<LayoutLine>& layout,
                  std::map<std::string, FieldData>& fields);

}  // namespace vsg
