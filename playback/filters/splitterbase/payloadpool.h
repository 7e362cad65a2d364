// CPayloadPool: payload arrays that a pin's delivery thread has copied out, kept for the
// demultiplexer to fill again. Under Wine a freshly allocated array of a video frame's size comes
// from new pages, and touching them costs more than reading and copying the frame together.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/critsec.h"

class CPayloadPool {
public:
  // An array of exactly `size` bytes; a kept one when one is large enough. Only the bytes beyond
  // the kept array's former size are zeroed: the caller fills them all.
  std::vector<BYTE> Take(size_t size);
  // Keeps the array when it is worth keeping and the pool has room, else frees it.
  void Give(std::vector<BYTE> payload);
  // Frees every kept array.
  void Clear();

  // Arrays below this size come cheaply from the heap's own free blocks.
  static constexpr size_t kSmallestKept = 64 * 1024;
  // As much as a pin's queue holds at most: the arrays go round between the two.
  static constexpr size_t kMostKeptBytes = 8 * 1024 * 1024;

private:
  CCritSec m_lock;
  std::vector<std::vector<BYTE>> m_kept;
  size_t m_keptBytes = 0;  // their capacities
};
