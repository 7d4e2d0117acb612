#include "automation_library_hold.h"

#include <windows.h>
#include <oleauto.h>

namespace quenby::extension {
namespace {

// {00020430-0000-0000-C000-000000000046}, version 2.0
const GUID kStdOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

void* volatile g_library = nullptr;

}  // namespace

void HoldAutomationLibrary() {
    ITypeLib* library = nullptr;
    if (FAILED(LoadRegTypeLib(kStdOle, 2, 0, LOCALE_NEUTRAL, &library)) || !library) return;
    // A second GetExtensionVersion keeps the first hold and gives its own back.
    if (InterlockedCompareExchangePointer(const_cast<void**>(&g_library), library, nullptr))
        library->Release();
}

void ReleaseAutomationLibrary() {
    auto* library =
        static_cast<ITypeLib*>(InterlockedExchangePointer(const_cast<void**>(&g_library), nullptr));
    if (library) library->Release();
}

}  // namespace quenby::extension
