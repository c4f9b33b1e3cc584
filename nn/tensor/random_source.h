#pragma once
// The process-wide random source of the float initialisers: one MT19937-64
// seeded once from the system's random device, a standard-normal source
// (polar method, the second variate of each pair kept for the next draw, also
// across tensors) and a uniform source over [0, 1). Unguarded: tensors must
// not be randomised from two threads at once.

#include <cstdint>

namespace nnalgebra {

// Restarts the generator from seed and drops a cached normal variate, so that
// a run can be repeated.
void SeedRandomGenerator(std::uint64_t seed);

// One 64-bit output rounded to float and scaled by 2^-64; 1.0 becomes the
// largest float below 1.
float DrawUniform();

// The next standard normal variate.
float DrawStandardNormal();

}  // namespace nnalgebra
