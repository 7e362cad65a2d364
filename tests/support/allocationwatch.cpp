#include "tests/support/allocationwatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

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
  g_watching = true;
}

size_t Stop() {
  g_watching = false;
  return g_largest;
}

Unwatched::Unwatched() : m_wasWatching(g_watching.exchange(false)) {}
Unwatched::~Unwatched() { g_watching = m_wasWatching; }

}  // namespace allocation_watch

// The replaced operators pair malloc with free themselves; GCC sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  Note(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
