#include "extension_library.h"

#include "text_conversion.h"

namespace quenby::host {

bool ExtensionLibrary::Load(const std::wstring& path, std::string& error) {
    module_ = LoadLibraryW(path.c_str());
    if (!module_) {
        error =
            "cannot load " + WideToAnsi(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto version = reinterpret_cast<VersionFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetExtensionVersion")));
    proc_ = reinterpret_cast<ProcFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "HttpExtensionProc")));
    // TerminateExtension is optional for an extension.
    terminate_ = reinterpret_cast<TerminateFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "TerminateExtension")));
    if (!version || !proc_) {
        error = WideToAnsi(path) + " exports no GetExtensionVersion or HttpExtensionProc";
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    HSE_VERSION_INFO info{};
    // A refusing extension is freed without TerminateExtension; the null module_ makes the later
    // Unload do nothing.
    if (!version(&info)) {
        error = "GetExtensionVersion of " + WideToAnsi(path) + " refused to start";
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    // The extension filled this fixed array itself, so the last byte is forced to NUL before it is
    // read as a string.
    info.lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN - 1] = '\0';
    description_ = info.lpszExtensionDesc;
    version_ = info.dwExtensionVersion;
    return true;
}

void ExtensionLibrary::Unload() {
    if (!module_) return;
    if (terminate_) terminate_(HSE_TERM_MUST_UNLOAD);
    FreeLibrary(module_);
    module_ = nullptr;
    proc_ = nullptr;
    terminate_ = nullptr;
}

}  // namespace quenby::host
