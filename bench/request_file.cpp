#include "request_file.h"

#include "machine_settings.h"
#include "errors.h"
#include "system_owners.h"

namespace quenby::bench {

HRESULT SaveToRequestFile(const std::string& text) {
    // Read access is all the driver needs; asking for more fails for users who may not
    // write HKEY_LOCAL_MACHINE.
    RegKey soap;
    LONG err = soap.Open(HKEY_LOCAL_MACHINE, kSettingsRoot, KEY_READ);
    if (err != ERROR_SUCCESS) return HResultFromWin32(err);
    RegKey requestFile;
    err = requestFile.Open(soap.Get(), kRequestFileKey, KEY_READ);
    if (err != ERROR_SUCCESS) return HResultFromWin32(err);

    // One byte beyond the read keeps a value stored without its terminator a string.
    char path[kMaxPathChars + 1] = {};
    DWORD size = kMaxPathChars;
    err = RegQueryValueExA(requestFile.Get(), nullptr, nullptr, nullptr,
                           reinterpret_cast<BYTE*>(path), &size);
    if (err != ERROR_SUCCESS) return S_OK;

    Handle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (file) {
        DWORD written = 0;
        WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return S_OK;
}

}  // namespace quenby::bench
