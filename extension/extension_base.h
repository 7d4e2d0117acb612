// The extension object behind the three exports: one static instance from load to unload.
#pragma once

#include <windows.h>
#include <httpext.h>

namespace quenby::extension {

class ExtensionBase {
  public:
    ExtensionBase();
    ExtensionBase(const ExtensionBase&) = delete;
    ExtensionBase& operator=(const ExtensionBase&) = delete;
    virtual ~ExtensionBase();

    virtual DWORD HandleRequest(EXTENSION_CONTROL_BLOCK* ecb) = 0;
    virtual BOOL GetVersion(HSE_VERSION_INFO* info) = 0;
    virtual BOOL Terminate(DWORD flags);

    // The single instance, or null outside the library's lifetime.
    static ExtensionBase* Instance();
};

class DispatchExtension : public ExtensionBase {
  public:
    DWORD HandleRequest(EXTENSION_CONTROL_BLOCK* ecb) override;
    BOOL GetVersion(HSE_VERSION_INFO* info) override;
};

}  // namespace quenby::extension
