// The VARIANT probe's class object, beside the value probe's in one module.
#pragma once

#include <windows.h>

namespace quenby::test {

HRESULT GetVariantProbeClass(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace quenby::test
