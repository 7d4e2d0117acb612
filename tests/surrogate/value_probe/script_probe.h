// The script probe's class object, beside the value probe's in one module.
#pragma once

#include <windows.h>

namespace quenby::test {

HRESULT GetScriptProbeClass(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace quenby::test
