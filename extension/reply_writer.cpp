#include "reply_writer.h"

#include <cstring>

namespace quenby::extension {

bool SendReply(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const std::string& text,
               const std::string& extraHeaders) {
    std::string header =
        "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\n" + extraHeaders + "\r\n";
    HSE_SEND_HEADER_EX_INFO info = {};
    info.pszStatus = status;
    info.cchStatus = static_cast<DWORD>(std::strlen(status));
    info.pszHeader = header.c_str();
    info.cchHeader = static_cast<DWORD>(header.size());
    info.fKeepConn = TRUE;
    if (!ecb->ServerSupportFunction ||
        !ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr,
                                    nullptr))
        return false;
    if (text.empty()) return true;
    DWORD length = static_cast<DWORD>(text.size());
    return ecb->WriteClient && ecb->WriteClient(ecb->ConnID, const_cast<char*>(text.data()),
                                                &length, HSE_IO_SYNC) != FALSE;
}

}  // namespace quenby::extension
