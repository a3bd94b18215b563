/*
 * Replaces the C allocation functions for the whole process, forwarding each to glibc's __libc_
 * functions and counting the result with malloc_usable_size: three atomics hold the bytes in use,
 * their high mark and the blocks handed out.
 */
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// glibc's own allocator under its exported internal names. glibc routes its internal
// allocations through the replaceable public names, so everything lands here.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> allocations{0};

void* counted(void* block) noexcept {
  if (block != nullptr) {
    ++allocations;
    const std::size_t now = in_use += malloc_usable_size(block);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // Retries until peak is at least `now`; a failed exchange reloads `seen`, so a larger value
    // stored meanwhile by another thread ends the loop.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  return block;
}

void uncount(void* block) noexcept {
  if (block != nullptr) {
    in_use -= malloc_usable_size(block);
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

std::size_t heap_allocations() noexcept {
  return allocations.load();
}

void reset_heap_peak() noexcept {
  peak = in_use.load();
}

}  // namespace bench

extern "C" {

void* malloc(std::size_t size) noexcept {
  return counted(__libc_malloc(size));
}

void free(void* block) noexcept {
  // The size is read before the block is given back, since it cannot be asked once freed.
  uncount(block);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  return counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept {
  const std::size_t old = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  // Failure with a nonzero size leaves the old block in place and the counts unchanged; success or
  // size zero drops the old size and counts the new block, which for size zero may be null and
  // then adds nothing.
  if (moved != nullptr || size == 0) {
    in_use -= old;
    counted(moved);
  }
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  // Alignment must be a power of two of at least a pointer's size: on a 64-bit build 8 passes,
  // while 12 or 4 get EINVAL without allocating.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void* block = counted(__libc_memalign(alignment, size));
  if (block == nullptr) {
    return ENOMEM;
  }
  *result = block;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  return counted(__libc_valloc(size));
}

void* pvalloc(std::size_t size) noexcept {
  return counted(__libc_pvalloc(size));
}

}  // extern "C"
