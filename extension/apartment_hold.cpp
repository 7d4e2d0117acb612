#include "apartment_hold.h"

#include <windows.h>
#include <objbase.h>

namespace quenby::extension {
namespace {

using IncrementUsage = HRESULT(WINAPI*)(void** cookie);
using DecrementUsage = HRESULT(WINAPI*)(void* cookie);

void* volatile g_cookie = nullptr;

// The import library of this toolchain lacks the two calls; ole32 exports them.
FARPROC Ole32Function(const char* name) {
    HMODULE ole32 = GetModuleHandleW(L"ole32.dll");
    return ole32 ? GetProcAddress(ole32, name) : nullptr;
}

}  // namespace

void HoldApartment() {
    auto increment = reinterpret_cast<IncrementUsage>(
        reinterpret_cast<void*>(Ole32Function("CoIncrementMTAUsage")));
    void* cookie = nullptr;
    if (!increment || FAILED(increment(&cookie)) || !cookie) return;
    // A second GetExtensionVersion keeps the first hold and gives its own back.
    if (InterlockedCompareExchangePointer(const_cast<void**>(&g_cookie), cookie, nullptr)) {
        auto decrement = reinterpret_cast<DecrementUsage>(
            reinterpret_cast<void*>(Ole32Function("CoDecrementMTAUsage")));
        if (decrement) decrement(cookie);
    }
}

void ReleaseApartment() {
    void* cookie = InterlockedExchangePointer(const_cast<void**>(&g_cookie), nullptr);
    if (!cookie) return;
    auto decrement = reinterpret_cast<DecrementUsage>(
        reinterpret_cast<void*>(Ole32Function("CoDecrementMTAUsage")));
    if (decrement) decrement(cookie);
}

}  // namespace quenby::extension
