/*
 * Keeps a running count of the heap bytes held by replacing the global operator new and delete,
 * and between Start and Stop records the largest size asked for. The held count runs whether or
 * not anyone watches, so that a block allocated before Start and freed after it still balances.
 */
#include "tests/support/allocationwatch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_held{0}, g_heldAtStart{0}, g_mostHeld{0};

void NoteHeld(size_t held) {
  size_t most = g_mostHeld;
  // A failed exchange reloads most, so the loop ends once another thread has stored a peak at
  // least as high.
  while (held > most && !g_mostHeld.compare_exchange_weak(most, held)) {
  }
}

void Note(size_t size) {
  if (!g_watching) return;
  size_t largest = g_largest;
  while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
  }
}

}  // namespace

namespace allocation_watch {

void Start() {
  g_largest = 0;
  g_heldAtStart = g_held.load();
  g_mostHeld = g_heldAtStart.load();
  g_watching = true;
}

size_t Stop() {
  g_watching = false;
  return g_largest;
}

size_t MostHeld() { return g_mostHeld - g_heldAtStart; }

Unwatched::Unwatched() : m_wasWatching(g_watching.exchange(false)) {}
Unwatched::~Unwatched() { g_watching = m_wasWatching; }

}  // namespace allocation_watch

// The replaced operators pair malloc with free themselves; GCC sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  Note(size);
  if (void* p = std::malloc(size ? size : 1)) {
    // _msize gives the block's size, which can exceed the request; delete subtracts the same
    // figure.
    NoteHeld(g_held += _msize(p));
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) g_held -= _msize(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
