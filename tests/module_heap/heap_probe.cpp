// A module whose operator new and delete are the shared ones, driven by the tests.
#include "module_heap.h"
#include "module_heap_operators.h"

#include <windows.h>

extern "C" __declspec(dllexport) void* ProbeNew(std::size_t n) { return ::operator new(n); }

extern "C" __declspec(dllexport) void ProbeDelete(void* p) { ::operator delete(p); }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) quenby::module_heap::Close();
    return TRUE;
}
