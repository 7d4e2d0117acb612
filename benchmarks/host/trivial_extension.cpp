// The least an extension can do: a two-byte answer on a kept connection.
#include <windows.h>
#include <httpext.h>

#include <cstring>

extern "C" BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* info) {
    // MAKELONG takes the low word first, so this is 0x00040000: major version 4 in the high word,
    // minor 0 in the low.
    info->dwExtensionVersion = MAKELONG(0, 4);
    lstrcpynA(info->lpszExtensionDesc, "trivial", HSE_MAX_EXT_DLL_NAME_LEN);
    return TRUE;
}

extern "C" BOOL WINAPI TerminateExtension(DWORD) { return TRUE; }

extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
    static const char kHeader[] = "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n";
    HSE_SEND_HEADER_EX_INFO info{};
    info.pszStatus = "200 OK";
    info.cchStatus = 6;
    info.pszHeader = kHeader;
    // The count leaves out the terminating NUL that sizeof includes.
    info.cchHeader = sizeof kHeader - 1;
    // With the connection kept open, the Content-Length of 2 tells the client where the body ends.
    info.fKeepConn = TRUE;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr,
                               nullptr);
    // WriteClient reads the byte count from n and writes back the count sent, so n must be a
    // variable.
    DWORD n = 2;
    ecb->WriteClient(ecb->ConnID, const_cast<char*>("ok"), &n, HSE_IO_SYNC);
    return HSE_STATUS_SUCCESS;
}
