#pragma once
// Connected components of one-channel 8-bit masks, found run by run with a
// reusable state.
//
// Pixels belong to one component when they have the same value and touch in
// the 4- or 8-neighbourhood; zero pixels are background unless the state keeps
// them. FindConnComps cuts every row into maximal runs of equal values, unites
// the runs of consecutive rows that touch (union-find over runs, never over
// pixels) and emits a component as a ConnComp record as soon as it stops
// growing, with its bounding rectangle, pixel count and runs. Records and runs
// are kept in blocks of the state and recycled, so a state reused over many
// images stops allocating once its blocks are large enough.
//
// Usual order: InitializeCCState, FindConnComps per image (or per horizontal
// strip, with more_rows set on all strips but the last), walk the list
// through `next`, ReleaseConnComps for components no longer needed,
// FreeCCState. A state serves one thread at a time.

#include <cstdint>
#include <vector>

#include "piximg/pix_img.h"

enum ConnectivityType : std::uint32_t { CT_4_CONNECTED = 0, CT_8_CONNECTED = 1 };

// One run of a component: length pixels from (x, y) to the right.
struct ConnCompRun {
  std::int32_t x;
  std::int32_t y;
  std::int32_t length;
};

// A component. The state's list of components is doubly linked in the order
// they were emitted.
struct ConnComp {
  ConnComp* prev;
  ConnComp* next;
  ConnCompRun* runs;  // null once released
  std::uint64_t run_count;
  MinRect rect;  // bounding rectangle
  std::int32_t area;  // pixel count
  std::uint64_t block_index;  // entry block holding `runs`
};

// Working record of one run while its component grows.
struct CCRun {
  std::int32_t x;
  std::uint32_t y;
  std::int32_t length;
  std::uint8_t value;
  CCRun* next;  // next run of the component's chain
  CCRun* parent;  // union-find link; a root points to itself
  CCRun* last;  // last run of the chain (at a root)
  std::uint32_t top_row;  // first row of the component (at a root)
  std::uint32_t last_row;  // row in which it last grew (at a root)
  std::int32_t run_count;  // runs in the component (at a root); 0 once emitted
  std::uint64_t block_index;  // run block holding the record
};

// Storage handed out from index `used` upwards; `live` counts the items still
// in use, and the block is refilled from its start once that drops to 0.
template <typename T>
struct CCBlock {
  T* storage;
  std::uint64_t capacity;
  std::uint64_t used;
  std::uint64_t live;
};

struct CCState {
  std::int32_t width;  // image width the state accepts
  bool keep_zero_runs;
  std::uint32_t connectivity;  // ConnectivityType
  std::int32_t max_height;  // height limit of a component in rows, -1 for none
  ConnComp* first;  // emitted and not yet released
  ConnComp* tail;
  ConnComp* pool;  // released records, linked through prev
  std::vector<CCBlock<CCRun>> run_blocks;
  std::vector<CCBlock<ConnCompRun>> entry_blocks;
  CCRun* prev_begin;  // runs of the last scanned row
  CCRun* prev_end;
  CCRun* cur_begin;  // runs of the row being scanned
  CCRun* cur_end;
  std::vector<std::int32_t> breaks;  // run starts of the current row, then the width
  std::int32_t row;  // number (y) of the row being scanned
  // Every block below these indices is full: the search for room starts here.
  std::uint64_t first_open_run_block;
  std::uint64_t first_open_entry_block;
  // Component records are carved from slabs that live as long as the state.
  std::vector<ConnComp*> record_slabs;
  ConnComp* slab_next;
  ConnComp* slab_end;
};

// Creates a state for images of the given width.
// Returns 0; -1 for a null out pointer, a connectivity other than 0 and 1, a
// max_height of 0 or a width below 1 (in this order); -2 when memory is
// refused. *state is untouched unless the result is 0.
int InitializeCCState(CCState** state, int width, bool keep_zero_runs,
                      ConnectivityType connectivity, int max_height = -1);

// Scans the one-channel TYP_UINT8 image (width = the state's) row by row; its
// rows are numbered from first_row. The components emitted are appended to the
// state's list and *comps receives the first of them (it stays null when there
// is none). With max_height > 0 a component stops growing at that many rows;
// what would have joined it starts a new one. With more_rows the components
// still open in the last row stay open for the next call, which continues
// with the strip below.
//
// Returns 0; -1 for a null pointer, *comps not null, an image that fails the
// allocation check, has several channels, is not TYP_UINT8 or has another
// width; -2 when memory is refused (components emitted so far stay in the
// list; those still open are dropped).
int FindConnComps(ConnComp** comps, CCState* state, const PixImg* image, bool more_rows = false,
                  int first_row = 0);

// Hands n components back to the state, from comp on along `next` (n = -1:
// to the end of the list; never past it). Their records go to the pool and
// their runs' space is recycled.
// Returns 0 (n = 0 does nothing); -1 for a null state or component, a
// component already released or not held by this state, or n below -1; -4 for
// inconsistent block counters.
int ReleaseConnComps(CCState* state, ConnComp* comp, int n);

// *comps = the first component of the state's list. 0; -1 for null pointers.
int GetConnCompList(ConnComp** comps, CCState* state);

// Destroys the state with every record and block. 0 (also for null); -4 for a
// block without storage.
int FreeCCState(CCState* state);
