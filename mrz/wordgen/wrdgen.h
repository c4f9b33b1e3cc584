#pragma once
// The word generator: given the alternative readings of every position of a
// recognised word (MinOcrCell, one per position, alternatives by descending
// confidence), it lists whole words best first -- by descending product of
// the chosen alternatives' confidences -- and hands each to the caller's test
// until the test has accepted enough of them. Postprocessors use it to
// correct a field against knowledge the OCR lacks: a list of valid codes, a
// check digit, a date grammar.
//
// A plain procedural interface that other modules call: integer results (0
// success, -1 bad argument, -2 out of memory), callbacks with an opaque
// context, no state between calls, so calls on different threads are
// independent.
//
// A candidate is identified by its position vector: one alternative index per
// position. Each position vector comes out at most once; among candidates of
// equal score, the one derived from the later-produced candidate comes first,
// then the one that changed the later position.

#include <cstdint>

#include "nn/perceptron/recognizer_records.h"

// Whether a whole candidate (its `len` codes) is acceptable. The codes live
// in a buffer of the search and are valid only during the call.
using WrdgenIsSuitable = bool (*)(const std::int32_t* codes, int len, void* context);
// Whether successors that change position `position` or a later one are worth
// producing from the candidate whose codes are given.
using WrdgenPrefixCheck = bool (*)(const std::int32_t* codes, unsigned position, const void* context);

// Postprocessors clamp their configured search depth ("wrdgen_depth") to this
// cap when they read it: a search examines at most depth x maxResults
// candidates and keeps every one it produced, so the depth bounds both the
// time and the memory of a call: 100000 rejected candidates of 44 positions
// of 5 alternatives take about a second and 90 MB.
inline constexpr int kWrdgenMaxDepth = 100000;
// The configured depth clamped to kWrdgenMaxDepth (values of 0 or less stay:
// they examine nothing).
inline int WrdgenClampDepth(int depth) { return depth > kWrdgenMaxDepth ? kWrdgenMaxDepth : depth; }

// Allocates `count` zero-filled alternatives into the cell. -1 for a null
// cell or a count of 0 or less (the cell untouched); -2 when the allocation
// fails (the pointer null, the count kept); otherwise 0.
int MinOcrCellAllocate(MinOcrCell* cell, int count);
// Releases the cell's alternatives; the pointer and count are left as they
// are. -1 for a null cell, otherwise 0.
int MinOcrCellFree(MinOcrCell* cell);

// wstr[i] = code of alternative suitablePositionsPtr[i] of cell i, for
// i < len. -1 for a null pointer or len <= 0. The indices are not checked:
// they come from WrdgenFindSuitable over the same cells.
int WrdgenDecodePositionAsString(std::int32_t* wstr, const MinOcrCell* sequence,
                                 const std::int32_t* suitablePositionsPtr, int len);

// Lists the candidates over the `len` cells best first and copies the
// position vector of the i-th accepted one to suitablePositions[i] (a buffer
// of len indices), until `maxResults` are accepted or `depth` candidates in a
// row were rejected or none is left. Returns the number accepted, or -1 (a
// null sequence, test or result array, a null one among the first maxResults
// result pointers, len <= 0, a cell without alternatives) or -2 (memory).
// A depth of 0 or less examines nothing; maxResults <= 0 returns 0. The
// optional prefix test may stop successors (see WrdgenPrefixCheck).
int WrdgenFindSuitable(const MinOcrCell* sequence, WrdgenIsSuitable isSuitable, std::int32_t** suitablePositions,
                       int len, int maxResults, int depth, void* context, WrdgenPrefixCheck prefixCheck);
