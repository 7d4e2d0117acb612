// Calls on different threads allocate without waiting for each other (see module_heap.h).
#include "module_heap_operators.h"
