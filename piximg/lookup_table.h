#pragma once
// Table look-up: every sample of an image of integer indices is replaced by
// an entry of a one-row table image.

#include "piximg/pix_img.h"

// dst = table[src] for every sample. The table has height 1, dst's sample type
// and either one channel (one table for every channel) or dst's channel count
// (entry x of channel c is sample x * channels + c of the row). A several-channel
// table with a one-channel source copies the whole entry of each index into a
// pixel of dst. Accepted index and table sizes: uint8 indices with 1-, 2-, 4-
// or 8-byte entries, uint16 with 2 or 4 bytes, uint32 with 4 bytes; a
// several-channel table with a one-channel source reads uint8 indices for
// 1-byte and uint16 indices for 2-byte entries. Entries are copied bit for bit.
//
// Returns 0; -1 (BAD_ARGS) for a missing record, a table of another type than
// dst or with more than one row, a one-bit table, a channel count that does
// not match, a source of another size than dst, an index beyond the table's
// last entry, a dst that overlaps the table or partly overlaps the source (or
// is the source with wider samples), and any failed allocation check; -3
// (NOT_IMPLEMENTED) for an index type or entry size not listed. dst is left
// untouched on every failure.
MinResult ApplyLookupTable(PixImg* dst, const PixImg* src, const PixImg* table);
