// The Automation probe's class object, beside the value probe's in one module.
#pragma once

#include <windows.h>

namespace quenby::test {

HRESULT GetAutomationProbeClass(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace quenby::test
