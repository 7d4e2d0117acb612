#include "credentials_command.h"

#include "console_commands.h"
#include "endpoint_credentials.h"
#include "http_request.h"
#include "texts.h"

#include <vector>

namespace quenby::config {
namespace {

std::wstring Wide(const std::string& s) { return AnsiToWide(s, CP_UTF8); }

std::wstring Code(LONG r) { return CodeText(HResultFromWin32(r)); }

// The endpoint a URL names; credentials are for https endpoints only, as they are never
// sent over plain HTTP.
bool Endpoint(const std::wstring& url, std::string& name, std::wstring& err) {
    xml::Url u;
    if (FAILED(xml::ParseUrl(WideToAnsi(url, CP_UTF8), u))) {
        err += L"error: \"" + url + L"\" is no URL a call can use\n";
        return false;
    }
    if (!u.secure) {
        err += L"error: credentials are sent over https only; give an https:// URL\n";
        return false;
    }
    name = EndpointName(true, u.host, u.port);
    return true;
}

}  // namespace

int SetCredentials(const std::wstring& url, const std::wstring& user,
                   const PasswordSource& readPassword, std::wstring& out, std::wstring& err) {
    std::string endpoint;
    if (!Endpoint(url, endpoint, err)) return kExitUsage;
    if (user.empty() || user.find(L':') != std::wstring::npos) {
        err += L"error: give --user, a name without \":\"\n";
        return kExitUsage;
    }
    EndpointCredentials c{endpoint, WideToAnsi(user, CP_UTF8), std::string()};
    if (!readPassword(c.password)) {
        err += L"error: no password on standard input\n";
        return kExitUsage;
    }
    const LONG r = StoreCredentials(c);
    SecureZeroMemory(&c.password[0], c.password.size());
    if (r != ERROR_SUCCESS) {
        err += L"error " + Code(r) + L": the credentials could not be stored\n";
        return kExitFailed;
    }
    out += L"Credentials stored for " + Wide(endpoint) + L"\n";
    return kExitDone;
}

int RemoveCredentials(const std::wstring& url, std::wstring& out, std::wstring& err) {
    std::string endpoint;
    if (!Endpoint(url, endpoint, err)) return kExitUsage;
    const LONG r = quenby::RemoveCredentials(endpoint);
    if (r == ERROR_FILE_NOT_FOUND) {
        err += L"error: no credentials are stored for " + Wide(endpoint) + L"\n";
        return kExitFailed;
    }
    if (r != ERROR_SUCCESS) {
        err += L"error " + Code(r) + L": the credentials could not be removed\n";
        return kExitFailed;
    }
    out += L"Credentials removed for " + Wide(endpoint) + L"\n";
    return kExitDone;
}

int ListCredentials(std::wstring& out, std::wstring& err) {
    std::vector<EndpointCredentials> all;
    const LONG r = ReadAllCredentials(all, false);
    if (r != ERROR_SUCCESS) {
        err += L"error " + Code(r) + L": the credentials could not be read\n";
        return kExitFailed;
    }
    for (const auto& c : all)
        out += L"credentials\t" + Wide(c.endpoint) + L"\t" + Wide(c.user) + L"\n";
    return kExitDone;
}

}  // namespace quenby::config
