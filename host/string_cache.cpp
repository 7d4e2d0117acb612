#include "string_cache.h"

#include <windows.h>

namespace quenby::host {

bool TurnOffStringCache() {
    // Loaded for the life of the process: the switch lives in the library's own state.
    HMODULE automation = LoadLibraryW(L"oleaut32.dll");
    if (!automation) return false;
    auto turnOff = reinterpret_cast<void(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(automation, "SetOaNoCache")));
    if (!turnOff) return false;
    turnOff();
    return true;
}

}  // namespace quenby::host
