// Counts the bytes of every heap block the process holds: malloc, calloc, realloc and the
// aligned forms are replaced for the whole program, so libc's own blocks (the buffer behind
// each DIR*, ICU's, the C++ library's) count as well as operator new. A block counts with its
// usable size, which is what it really occupies beyond the allocator's own header. In the
// Windows build (bench/new_count.cpp) only operator new and delete are counted.
#pragma once

#include <cstddef>

namespace bench {

std::size_t heap_in_use() noexcept;

// The highest heap_in_use() since the last reset_heap_peak().
std::size_t heap_peak() noexcept;

void reset_heap_peak() noexcept;

// The number of blocks handed out since the program started (a realloc counts as one).
std::size_t heap_allocations() noexcept;

}  // namespace bench
