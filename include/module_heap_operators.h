// The module's operator new and delete over module_heap.h. Included by exactly one source of
// each module that uses it.
#pragma once

#include "module_heap.h"

#include <new>

namespace quenby::module_heap {

inline void* AllocateOrThrow(std::size_t n) {
    // A zero-byte request is raised to one byte because Allocate computes class (0 + 15) / 16 = 0
    // for it, and class 0 is never kept for reuse. One byte gives (1 + 15) / 16 = 1, a 16-byte
    // block the thread can keep.
    void* p = Allocate(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace quenby::module_heap

void* operator new(std::size_t n) { return quenby::module_heap::AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return quenby::module_heap::AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return quenby::module_heap::Allocate(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return quenby::module_heap::Allocate(n ? n : 1);
}
void operator delete(void* p) noexcept { quenby::module_heap::Free(p); }
void operator delete[](void* p) noexcept { quenby::module_heap::Free(p); }
// The size passed in is not needed: Free reads the heap and size class from the header in front of
// the block.
void operator delete(void* p, std::size_t) noexcept { quenby::module_heap::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { quenby::module_heap::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { quenby::module_heap::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { quenby::module_heap::Free(p); }
