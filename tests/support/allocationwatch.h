// The largest single allocation made while watching, and the most bytes held at once above what
// was held when the watch started, through a replaced global operator new.
// A test executable that uses it lists allocationwatch.cpp among its sources (the replacement
// holds for the whole executable).
#pragma once

#include <cstddef>

namespace allocation_watch {

void Start();       // forgets the largest seen so far and watches
size_t Stop();      // stops watching; the largest allocation since Start
size_t MostHeld();  // the most bytes held at once since Start, above those held then

// While it lives, what the test allocates itself (a copy of the input for the parser's reader,
// say) is not watched.
class Unwatched {
public:
  Unwatched();
  ~Unwatched();
  Unwatched(const Unwatched&) = delete;
  Unwatched& operator=(const Unwatched&) = delete;

private:
  bool m_wasWatching;
};

}  // namespace allocation_watch
