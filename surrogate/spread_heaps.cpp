// The module's own allocations. Under this platform threads that allocate from one heap at
// the same time get a fraction of one thread's throughput, so calls on different threads
// allocate from different heaps: a thread takes one of a few heaps by its identifier, and
// every block records its heap, so that any thread may free it.
#include <windows.h>

#include <cstddef>
#include <new>

namespace {

constexpr unsigned kHeaps = 16;
// Keeps the blocks 8-byte aligned, as the heap gives them.
constexpr size_t kHeader = 8;

HANDLE g_heaps[kHeaps];

HANDLE HeapOfThisThread() {
    const unsigned i = (GetCurrentThreadId() >> 2) % kHeaps;
    HANDLE h = g_heaps[i];
    if (h) return h;
    HANDLE made = HeapCreate(0, 0, 0);
    if (!made) return GetProcessHeap();
    HANDLE before = InterlockedCompareExchangePointer(&g_heaps[i], made, nullptr);
    if (!before) return made;
    HeapDestroy(made);
    return before;
}

void* Allocate(size_t n) noexcept {
    if (n > static_cast<size_t>(-1) - kHeader) return nullptr;
    HANDLE h = HeapOfThisThread();
    auto* block = static_cast<char*>(HeapAlloc(h, 0, n + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<HANDLE*>(block) = h;
    return block + kHeader;
}

void Free(void* p) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHeader;
    HeapFree(*reinterpret_cast<HANDLE*>(block), 0, block);
}

void* AllocateOrThrow(size_t n) {
    void* p = Allocate(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n ? n : 1); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
