#pragma once
// The chip bench fixture moved to the module's test support; this path stays
// only for the service's chip-reading tests until they include it from there.

#include "pellix/chipcard/testing/bench_fixture.h"
