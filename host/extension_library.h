// The extension library: loaded once, asked its version once, told to terminate before
// it is unloaded.
#pragma once

#include <windows.h>
#include <httpext.h>

#include <string>

namespace quenby::host {

class ExtensionLibrary {
  public:
    ExtensionLibrary() = default;
    ExtensionLibrary(const ExtensionLibrary&) = delete;
    ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;
    ~ExtensionLibrary() { Unload(); }

    // Loads the library and calls GetExtensionVersion; false with a message on failure
    // (the library is then unloaded again).
    bool Load(const std::wstring& path, std::string& error);
    DWORD Call(EXTENSION_CONTROL_BLOCK* ecb) const { return proc_(ecb); }
    const std::string& Description() const { return description_; }
    DWORD Version() const { return version_; }
    // TerminateExtension, then FreeLibrary; once.
    void Unload();

  private:
    using VersionFn = BOOL(WINAPI*)(HSE_VERSION_INFO*);
    using ProcFn = DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*);
    using TerminateFn = BOOL(WINAPI*)(DWORD);

    HMODULE module_ = nullptr;
    ProcFn proc_ = nullptr;
    TerminateFn terminate_ = nullptr;
    std::string description_;
    DWORD version_ = 0;
};

}  // namespace quenby::host
