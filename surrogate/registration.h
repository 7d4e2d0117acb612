// The surrogate's own class keys under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

namespace quenby::surrogate {

// S_OK, or E_FAIL after removing again what it had created.
HRESULT RegisterModule();
// S_OK when every key was deleted, S_FALSE otherwise.
HRESULT UnregisterModule();

}  // namespace quenby::surrogate
