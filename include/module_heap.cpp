// The module heap's state and its three functions (module_heap.h).
//
// What this rests on:
// - The C++ runtime is linked statically into every module (the build's -static-libstdc++), so
//   every new and delete of the module, the runtime's own (strings, streams, exceptions)
//   included, is the module's. Under a shared runtime, blocks the runtime made elsewhere would
//   come to this Free, and blocks made here would go to the runtime's delete.
// - A heap that gave a block is never destroyed: a block records its heap and may be freed
//   after Close, by the module's static destructors or by a thread that held it. At most kHeaps
//   are made per load; a module loaded again makes its own, and those of its last load stay.
// - No thread runs in the module while it closes. Close frees the fiber-local slot, and the
//   platform then gives back every thread's kept blocks on the closing thread; an allocation
//   or free on another thread at that moment would race with it. A module unloads only once
//   nothing of it runs (the COM unload test, or the last FreeLibrary of its host), and at the
//   process's end Close is not called at all.
// - Both a thread-local and a fiber-local slot hold a thread's kept blocks. Only the fiber-local
//   one calls back when its thread ends and, for every thread at once, when it is freed; the
//   thread-local one is what every allocation reads (a look into the thread's own block), and it
//   outlives the callback: a thread whose blocks went back is marked in it (kGone), so that an
//   allocation later in that thread's end keeps nothing that no callback would give back.
#include "module_heap.h"

#include <windows.h>

#include <cstdint>

namespace quenby::module_heap {
namespace {

// Keeps the blocks 8-byte aligned, as the heap gives them.
struct alignas(8) Header {
    HANDLE heap;
    std::uint32_t sizeClass;  // 0: not kept
};
static_assert(sizeof(Header) == 8, "the header keeps blocks 8-byte aligned");

constexpr std::size_t kGrain = 16;
constexpr unsigned kClasses = 16;  // kept sizes: up to 256 bytes
constexpr unsigned kKeptPerClass = 32;
constexpr unsigned kHeaps = 16;

struct Kept {
    void* head[kClasses + 1];
    std::uint32_t count[kClasses + 1];
};

enum State : LONG { kUnready = 0, kReady = 1, kClosed = 2 };

volatile LONG g_state = kUnready;
DWORD g_tls = TLS_OUT_OF_INDEXES;
DWORD g_fls = FLS_OUT_OF_INDEXES;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
HANDLE g_heaps[kHeaps];

// A thread whose blocks went back keeps none from then on.
void* const kGone = reinterpret_cast<void*>(1);

Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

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

// At a thread's end on that thread, or for every thread when the module closes.
void WINAPI GiveBack(void* value) {
    if (!value || value == kGone) return;
    auto* kept = static_cast<Kept*>(value);
    for (unsigned c = 1; c <= kClasses; ++c) {
        for (void* p = kept->head[c]; p;) {
            void* next = *static_cast<void**>(p);
            Header* h = HeaderOf(p);
            HeapFree(h->heap, 0, h);
            p = next;
        }
    }
    HeapFree(GetProcessHeap(), 0, kept);
    if (g_state == kReady) TlsSetValue(g_tls, kGone);
}

BOOL CALLBACK Open(INIT_ONCE*, void*, void**) {
    g_tls = TlsAlloc();
    if (g_tls != TLS_OUT_OF_INDEXES) g_fls = FlsAlloc(&GiveBack);
    if (g_tls != TLS_OUT_OF_INDEXES && g_fls != FLS_OUT_OF_INDEXES) {
        InterlockedCompareExchange(&g_state, kReady, kUnready);
    } else {
        if (g_tls != TLS_OUT_OF_INDEXES) TlsFree(g_tls);
        InterlockedCompareExchange(&g_state, kClosed, kUnready);  // nothing is kept then
    }
    return TRUE;
}

// This thread's kept blocks, or null when none are kept. The thread's last error stays as it
// was: an allocation may come between a failing call and the look at its error.
Kept* ThisThreadKept() {
    if (g_state == kUnready) InitOnceExecuteOnce(&g_once, &Open, nullptr, nullptr);
    if (g_state != kReady) return nullptr;
    const DWORD error = GetLastError();
    void* value = TlsGetValue(g_tls);
    if (!value) {
        value = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Kept));
        // Kept blocks must go back when the thread ends: without that, none are kept.
        if (value && !FlsSetValue(g_fls, value)) {
            HeapFree(GetProcessHeap(), 0, value);
            value = nullptr;
        }
        TlsSetValue(g_tls, value ? value : kGone);
    }
    SetLastError(error);
    return value == kGone ? nullptr : static_cast<Kept*>(value);
}

}  // namespace

void* Allocate(std::size_t n) noexcept {
    if (n > static_cast<std::size_t>(-1) - sizeof(Header) - kGrain) return nullptr;
    const std::uint32_t c =
        n <= kClasses * kGrain ? static_cast<std::uint32_t>((n + kGrain - 1) / kGrain) : 0;
    if (c) {
        if (Kept* kept = ThisThreadKept()) {
            if (void* p = kept->head[c]) {
                kept->head[c] = *static_cast<void**>(p);
                --kept->count[c];
                return p;
            }
        }
    }
    HANDLE heap = HeapOfThisThread();
    auto* h = static_cast<Header*>(HeapAlloc(heap, 0, (c ? c * kGrain : n) + sizeof(Header)));
    if (!h) return nullptr;
    h->heap = heap;
    h->sizeClass = c;
    return h + 1;
}

void Free(void* p) noexcept {
    if (!p) return;
    Header* h = HeaderOf(p);
    const std::uint32_t c = h->sizeClass;
    if (c) {
        if (Kept* kept = ThisThreadKept(); kept && kept->count[c] < kKeptPerClass) {
            *static_cast<void**>(p) = kept->head[c];
            kept->head[c] = p;
            ++kept->count[c];
            return;
        }
    }
    HeapFree(h->heap, 0, h);
}

void Close() {
    if (InterlockedExchange(&g_state, kClosed) != kReady) return;
    FlsFree(g_fls);  // gives back what every thread keeps
    TlsFree(g_tls);
}

}  // namespace quenby::module_heap
