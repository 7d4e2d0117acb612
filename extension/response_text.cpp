#include "response_text.h"

#include <cstdio>

namespace quenby::portico {

std::string HResultText(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(hr));
    return buf;
}

std::string EscapeCharacterData(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ValueText(const ArgumentRecord& record) {
    const VARIANT* v = record.value.Get();
    char buf[400];
    switch (record.kind) {
        case ArgumentKind::Short:
            std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v->iVal));
            return buf;
        case ArgumentKind::Int:
        case ArgumentKind::Long:
            std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v->lVal));
            return buf;
        case ArgumentKind::Float:
            std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v->fltVal));
            return buf;
        case ArgumentKind::String:
            // UTF-8 keeps every character the method returned; the reply is UTF-8 too.
            return EscapeCharacterData(
                v->bstrVal
                    ? WideToAnsi(v->bstrVal, static_cast<int>(SysStringLen(v->bstrVal)), CP_UTF8)
                    : std::string());
        case ArgumentKind::Unsupported:
            break;
    }
    return std::string();
}

}  // namespace quenby::portico
