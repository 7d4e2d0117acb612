/*
 * Plays the web server's part for an extension DLL loaded into this process. Call builds a control
 * block on its own stack whose ConnID points to a Connection. The DLL hands that pointer back to
 * the callbacks, which answer variables and body reads from the ExtensionCall and record the
 * header and text in the ExtensionResult. Call may run only when Loaded() is true, and what the
 * block points to lasts only until proc_ returns.
 */
#include "inprocess_extension.h"

#include "wine_test.h"

#include <algorithm>
#include <cstring>

namespace quenby::test {
namespace {

struct Connection {
    const ExtensionCall* call;
    // Offset of the next body byte for ReadClient. It starts past the bytes handed over in the
    // control block, so none is delivered twice.
    std::size_t bodyRead;
    ExtensionResult* result;
};

Connection* Of(HCONN c) { return static_cast<Connection*>(c); }

// Gives nullopt both for a name not listed here and for a header the call leaves unset;
// GetServerVariable reports both as ERROR_INVALID_INDEX.
std::optional<std::string> Variable(const ExtensionCall& call, const char* name) {
    if (std::strcmp(name, "HTTP_SOAPACTION") == 0) return call.soapAction;
    if (std::strcmp(name, "HTTP_HOST") == 0) return call.host;
    if (std::strcmp(name, "URL") == 0 || std::strcmp(name, "PATH_INFO") == 0) return call.path;
    if (std::strcmp(name, "QUERY_STRING") == 0) return call.query;
    return std::nullopt;
}

BOOL WINAPI GetServerVariable(HCONN c, LPSTR name, LPVOID buffer, LPDWORD size) {
    const std::optional<std::string> value = Variable(*Of(c)->call, name);
    if (!value) {
        SetLastError(ERROR_INVALID_INDEX);
        return FALSE;
    }
    const std::string& v = *value;
    // Sizes include the closing null: the path "/" needs 2 bytes, so a buffer of 1 fails and *size
    // comes back as 2 for a second try.
    if (v.size() + 1 > *size) {
        *size = static_cast<DWORD>(v.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, v.c_str(), v.size() + 1);
    *size = static_cast<DWORD>(v.size() + 1);
    return TRUE;
}

BOOL WINAPI ReadClient(HCONN c, LPVOID buffer, LPDWORD size) {
    Connection& conn = *Of(c);
    // With 4 of 10 bytes delivered, a request for 100 gets 6. The next one gets 0 and still TRUE,
    // which marks the end of the body.
    std::size_t n = std::min<std::size_t>(*size, conn.call->body.size() - conn.bodyRead);
    std::memcpy(buffer, conn.call->body.data() + conn.bodyRead, n);
    conn.bodyRead += n;
    *size = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WINAPI WriteClient(HCONN c, LPVOID buffer, LPDWORD size, DWORD) {
    ExtensionResult& r = *Of(c)->result;
    // Once set this stays set, so a later header cannot hide text that was written too early.
    if (!r.headerSent) r.writtenBeforeHeader = true;
    if (buffer && *size) r.written.append(static_cast<const char*>(buffer), *size);
    ++r.writes;
    return TRUE;
}

BOOL WINAPI ServerSupportFunction(HCONN c, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) {
    ExtensionResult& r = *Of(c)->result;
    if (request != HSE_REQ_SEND_RESPONSE_HEADER_EX || !buffer) return FALSE;
    auto* info = static_cast<HSE_SEND_HEADER_EX_INFO*>(buffer);
    r.headerSent = true;
    r.httpStatus.assign(info->pszStatus, info->cchStatus);
    r.header.assign(info->pszHeader, info->cchHeader);
    return TRUE;
}

}  // namespace

InProcessExtension::InProcessExtension() {
    module_ = LoadLibraryW(BinPath(L"Portico.dll").c_str());
    if (!module_) return;
    getVersion_ = reinterpret_cast<decltype(getVersion_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetExtensionVersion")));
    proc_ = reinterpret_cast<decltype(proc_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "HttpExtensionProc")));
    terminate_ = reinterpret_cast<decltype(terminate_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "TerminateExtension")));
    // All three exports or none: Loaded() being true means that each function pointer can be
    // called.
    if (!getVersion_ || !proc_ || !terminate_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
}

InProcessExtension::~InProcessExtension() {
    if (module_) FreeLibrary(module_);
}

ExtensionResult InProcessExtension::Call(const ExtensionCall& call) {
    ExtensionResult result;
    std::string method = call.method;
    std::string contentType = call.contentType ? call.contentType : "";
    // Without a delivered count the whole body goes in the block; substr also cuts a count larger
    // than the body down to its size.
    std::string first = call.body.substr(0, call.delivered.value_or(call.body.size()));
    Connection conn{&call, first.size(), &result};
    std::string empty, query = call.query, path = call.path;

    EXTENSION_CONTROL_BLOCK ecb = {};
    ecb.cbSize = sizeof(ecb);
    ecb.dwVersion = 0x00060000;
    ecb.ConnID = &conn;
    ecb.lpszMethod = &method[0];
    ecb.lpszQueryString = &query[0];
    ecb.lpszPathInfo = &path[0];
    ecb.lpszPathTranslated = &empty[0];
    // The extension learns from cbTotalBytes minus cbAvailable how much it still has to fetch
    // through ReadClient.
    ecb.cbTotalBytes = static_cast<DWORD>(call.body.size());
    ecb.cbAvailable = static_cast<DWORD>(first.size());
    ecb.lpbData = reinterpret_cast<LPBYTE>(&first[0]);
    ecb.lpszContentType = call.contentType ? &contentType[0] : nullptr;
    ecb.GetServerVariable = GetServerVariable;
    ecb.WriteClient = WriteClient;
    ecb.ReadClient = ReadClient;
    ecb.ServerSupportFunction = ServerSupportFunction;
    result.status = proc_(&ecb);
    return result;
}

}  // namespace quenby::test
