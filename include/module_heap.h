// A module's own operator new and delete (module_heap_operators.h defines them over these
// three functions). Under this platform a heap allocation takes the heap's lock and walks its
// free lists, and threads that allocate from one heap at once get a fraction of one thread's
// throughput. So small blocks a thread frees are kept for that thread's next allocations of the
// same size, a bounded number of each size, and the blocks behind them come from one of a few
// heaps chosen by the thread. Any thread may free any block; what a thread keeps goes back to
// the heaps when the thread ends, and every thread's when the module unloads (Close).
//
// Each module that includes module_heap_operators.h links its own copy of module_heap.cpp (it
// comes with soap_common), so each has its own state; the invariants it rests on are written
// there.
#pragma once

#include <cstddef>

namespace quenby::module_heap {

// A block of at least n bytes, 8-byte aligned; null when memory runs out.
void* Allocate(std::size_t n) noexcept;

// Any block Allocate gave, on any thread, before or after Close; null is ignored.
void Free(void* p) noexcept;

// For a module that unloads (not for the process's end): every thread's kept blocks go back,
// and later allocations, the module's static destructors' included, go to the heaps directly.
void Close();

}  // namespace quenby::module_heap
