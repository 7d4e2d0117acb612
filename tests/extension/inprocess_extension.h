// Portico.dll loaded into the test process and called with a control block of our own, so
// that its status, every server call and its debugger output can be seen directly.
#pragma once

#include <windows.h>
#include <httpext.h>

#include <optional>
#include <string>

namespace quenby::test {

struct ExtensionCall {
    std::string method = "POST";
    std::optional<std::string> soapAction;
    std::string query;  // without its '?'
    std::string path = "/";
    std::optional<std::string> host;  // the Host header
    std::string body;
    const char* contentType = "text/xml; charset=utf-8";
    // Bytes of the body the server hands over with the request; the rest comes by ReadClient.
    std::optional<DWORD> delivered;
};

struct ExtensionResult {
    DWORD status = 0;
    bool headerSent = false;
    std::string httpStatus;
    std::string header;
    std::string written;
    int writes = 0;
    bool writtenBeforeHeader = false;
};

class InProcessExtension {
  public:
    InProcessExtension();
    InProcessExtension(const InProcessExtension&) = delete;
    InProcessExtension& operator=(const InProcessExtension&) = delete;
    ~InProcessExtension();

    bool Loaded() const { return module_ != nullptr; }
    ExtensionResult Call(const ExtensionCall& call);
    BOOL GetVersion(HSE_VERSION_INFO* info) { return getVersion_(info); }
    BOOL Terminate(DWORD flags) { return terminate_(flags); }

  private:
    HMODULE module_ = nullptr;
    BOOL(WINAPI* getVersion_)(HSE_VERSION_INFO*) = nullptr;
    DWORD(WINAPI* proc_)(EXTENSION_CONTROL_BLOCK*) = nullptr;
    BOOL(WINAPI* terminate_)(DWORD) = nullptr;
};

}  // namespace quenby::test
