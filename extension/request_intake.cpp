#include "request_intake.h"

#include "charset.h"
#include "text_conversion.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace quenby::extension {
namespace {

// %XX escapes and '+' (a blank, in a form's query) as the characters they stand for.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned value = 0;
        // Two characters must follow the sign: "%41" becomes 'A', while a cut "%4" or a "%zz"
        // stays as written.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::sscanf(s.c_str() + i + 1, "%2x", &value) == 1) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

}  // namespace

bool ReadRequestBody(EXTENSION_CONTROL_BLOCK* ecb, std::string& body) {
    body.clear();
    DWORD available = std::min(ecb->cbAvailable, ecb->cbTotalBytes);
    if (ecb->lpbData && available)
        body.assign(reinterpret_cast<const char*>(ecb->lpbData), available);
    // All ones: a length the server does not know (a chunked body); the body ends where
    // ReadClient gives nothing more.
    const bool toTheEnd = ecb->cbTotalBytes == 0xFFFFFFFFu;
    char chunk[16384];
    while (toTheEnd || body.size() < ecb->cbTotalBytes) {
        DWORD want = static_cast<DWORD>(
            toTheEnd ? sizeof(chunk)
                     : std::min<std::size_t>(sizeof(chunk), ecb->cbTotalBytes - body.size()));
        DWORD got = want;
        if (!ecb->ReadClient || !ecb->ReadClient(ecb->ConnID, chunk, &got)) return false;
        if (got == 0) return toTheEnd;
        body.append(chunk, std::min(got, want));
    }
    return true;
}

bool DecodeBody(const std::string& body, UINT codePage, std::wstring& text) {
    text.clear();
    if (codePage == 0) return false;
    if (codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be) {
        if (body.size() % 2) return false;
        text = Utf16Text(body, codePage);
        if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
        return true;
    }
    std::size_t length = body.find('\0');
    if (length == std::string::npos) length = body.size();
    if (length == 0) return true;
    if (!NarrowToWide(body.data(), static_cast<int>(length), codePage, text)) return false;
    if (text[0] == 0xFEFF) text.erase(0, 1);
    return true;
}

std::string_view Utf8BodyText(const std::string& body) {
    // Without a NUL, find gives npos and the minimum is the full size. The view points into body,
    // which must outlive it.
    std::string_view bytes(body.data(), std::min(body.find('\0'), body.size()));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

bool SplitSoapAction(const std::string& quoted, std::wstring& iidText, std::wstring& methodName) {
    // SOAP 1.1 clients put the value in quotation marks; the surrogate sends it bare.
    const bool inQuotes = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    const std::string value = inQuotes ? quoted.substr(1, quoted.size() - 2) : quoted;
    std::size_t hash = value.find('#');
    if (hash == std::string::npos) return false;
    iidText = AnsiToWide(value.substr(0, hash));
    methodName = AnsiToWide(value.substr(hash + 1));
    return true;
}

std::optional<std::wstring> QueryParameter(const std::string& query, const std::string& name) {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        // Items are split before decoding, so an escaped %26 or %3D stays inside its name or
        // value. Only the query's side is lowered, so name must arrive in lower case.
        const std::string item = query.substr(at, end - at);
        const std::size_t equals = item.find('=');
        if (Lower(PercentDecoded(item.substr(0, equals))) == name)
            return AnsiToWide(equals == std::string::npos ? std::string()
                                                          : PercentDecoded(item.substr(equals + 1)),
                              CP_UTF8);
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace quenby::extension
