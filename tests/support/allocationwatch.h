// The largest single allocation made while watching, through a replaced global operator new.
// A test executable that uses it lists allocationwatch.cpp among its sources (the replacement
// holds for the whole executable).
#pragma once

#include <cstddef>

namespace allocation_watch {

void Start();              // forgets the largest seen so far and watches
size_t Stop();             // stops watching; the largest allocation since Start

}  // namespace allocation_watch
