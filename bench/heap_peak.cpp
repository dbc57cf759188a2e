/*
 * Replaces the program's global operator new and delete to track the heap bytes in use and their
 * peak. Allocating adds the block's usable size to a shared total and raises the peak if passed;
 * releasing subtracts it again. Resetting the peak before a call limits the later reading to that
 * call.
 */
#include "heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace orvanta_bench {
namespace {

// Atomic, so that an allocation on another thread of the program (Google
// Benchmark's own) never tears the counts.
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void Count(void* p) {
  // fetch_add returns the total before this block: 1000 in use plus 24 usable bytes gives 1024.
  const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once the peak is at least now.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128.
  const std::size_t rounded = (size + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  // Must precede free, which invalidates the block.
  inUse.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

std::size_t HeapInUse() { return inUse.load(); }
// Starting from the bytes in use keeps a later peak from falling below them.
void ResetHeapPeak() { peak.store(inUse.load()); }
std::size_t HeapPeak() { return peak.load(); }

}  // namespace orvanta_bench

using orvanta_bench::Allocate;
using orvanta_bench::AllocateAligned;
using orvanta_bench::Release;

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// Calls malloc itself, since Allocate would throw; a failure returns null uncounted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) orvanta_bench::Count(p);
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
