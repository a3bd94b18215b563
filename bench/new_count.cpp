// bench/heap_count.h for the Windows build: MinGW's C runtime cannot be replaced as glibc's
// can, so only operator new and delete are counted, each block with its size from _msize.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/heap_count.h"

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> allocations{0};

// Zero-byte requests become one byte, so each call returns a distinct block. The counted size is
// what _msize reports for the block, which can exceed the request, so release subtracts exactly
// what was added.
void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  ++allocations;
  const std::size_t now = in_use += _msize(block);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads `seen`; the loop ends once our figure is stored or
  // another thread has stored one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block;
}

void release(void* block) noexcept {
  if (block != nullptr) {
    in_use -= _msize(block);
    std::free(block);
  }
}

}  // namespace

namespace bench {

std::size_t heap_in_use() noexcept {
  return in_use.load();
}

std::size_t heap_peak() noexcept {
  return peak.load();
}

// Afterwards heap_peak gives the highest use since this call, starting from what is in use now.
void reset_heap_peak() noexcept {
  peak = in_use.load();
}

std::size_t heap_allocations() noexcept {
  return allocations.load();
}

}  // namespace bench

void* operator new(std::size_t size) {
  return allocate(size);
}

void* operator new[](std::size_t size) {
  return allocate(size);
}

// The nothrow forms turn bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept {
  release(block);
}

void operator delete[](void* block) noexcept {
  release(block);
}

void operator delete(void* block, std::size_t) noexcept {
  release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
