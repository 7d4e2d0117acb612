#include "markup_fuzz.h"

#include <cstdio>
#include <cwctype>

namespace quenby::test {
namespace {

const char kNameStart[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
const char kNameRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789-.";

}  // namespace

void MarkupFuzz::AppendUnit(std::wstring& out) {
    switch (Below(12)) {
        case 0:
        case 1:
        case 2:
            out += static_cast<wchar_t>(0x20 + Below(0x5F));
            return;
        case 3: {
            static const wchar_t reserved[] = L"&<>\"']";
            out += reserved[Below(6)];
            return;
        }
        case 4:
            out += L"]]>";
            return;
        case 5: {
            static const wchar_t blanks[] = L"\t\n\r ";
            out += blanks[Below(4)];
            return;
        }
        case 6:
            out += static_cast<wchar_t>(Below(0x20));
            return;
        case 7:
            out += static_cast<wchar_t>(0x7F + Below(0x21));
            return;
        case 8: {
            static const wchar_t letters[] = {0xE9, 0x4E2D, 0x3B1, 0xD7FF, 0xE000, 0xFFFD};
            out += letters[Below(6)];
            return;
        }
        case 9:
            out += static_cast<wchar_t>(OneIn(2) ? 0xFFFE : 0xFFFF);
            return;
        case 10:
            out += static_cast<wchar_t>((OneIn(2) ? 0xD800 : 0xDC00) + Below(0x400));
            return;
        default: {
            const unsigned c = 0x10000 + Below(0x100000);
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            return;
        }
    }
}

std::wstring MarkupFuzz::Value() {
    std::wstring out;
    if (OneIn(300)) {
        // Past the longest vouched text, mostly plain, with a few units of any class.
        out.assign((std::size_t{1} << 20) + Below(4096), L'v');
        for (int i = 0; i < 8; ++i) {
            std::wstring unit;
            AppendUnit(unit);
            out.replace(Below(static_cast<unsigned>(out.size() - 2)), unit.size(), unit);
        }
        return out;
    }
    const unsigned length = OneIn(40) ? 1000 + Below(8000) : Below(24);
    // Most values hold one class of text, so that plain ones are common.
    if (OneIn(3)) {
        for (unsigned i = 0; i < length; ++i) out += static_cast<wchar_t>(0x20 + Below(0x5F));
        return out;
    }
    while (out.size() < length) AppendUnit(out);
    return out;
}

std::string MarkupFuzz::Name() {
    std::string out(1, kNameStart[Below(sizeof(kNameStart) - 1)]);
    const unsigned length = Below(12);
    for (unsigned i = 0; i < length; ++i) out += kNameRest[Below(sizeof(kNameRest) - 1)];
    if (!OneIn(4)) return out;
    switch (Below(12)) {
        case 0:
            return std::to_string(Below(10)) + out;
        case 1:
            return out.insert(Below(static_cast<unsigned>(out.size() + 1)), 1,
                              OneIn(2) ? '-' : '.');
        case 2: {
            static const char odd[] = " <>&\"'=/:;!?#{}[]\t";
            return out.insert(Below(static_cast<unsigned>(out.size() + 1)), 1,
                              odd[Below(sizeof(odd) - 1)]);
        }
        case 3: {
            // In the ANSI code page: letters, signs, a byte with no character.
            static const unsigned char high[] = {0xE9, 0xC0, 0xF8, 0xD7, 0xF7, 0xB7,
                                                 0x80, 0x81, 0xA0, 0xFF, 0xAA, 0xBA};
            return out.insert(Below(static_cast<unsigned>(out.size() + 1)), 1,
                              static_cast<char>(high[Below(sizeof(high))]));
        }
        case 4:
            return "p:" + out;
        case 5:
            return std::string();
        case 6:
            return out + std::string(250 + Below(20), 'n');
        case 7: {
            static const char* const prefixes[] = {"SOAP-ENV", "SOAP-ENC", "xsi", "COM",
                                                   "xml",      "xmlns",    "XmL"};
            return prefixes[Below(7)] + std::string(OneIn(2) ? "" : "x");
        }
        case 8:
            return "xml" + out;
        default:
            return out;
    }
}

std::wstring MarkupFuzz::IidText() {
    wchar_t text[40];
    std::swprintf(text, 40, L"{%08X-%04X-%04X-%04X-%04X%08X}", static_cast<unsigned>(Bits()),
                  Below(0x10000), Below(0x10000), Below(0x10000), Below(0x10000),
                  static_cast<unsigned>(Bits()));
    std::wstring out(text);
    if (!OneIn(6)) return out;
    switch (Below(5)) {
        case 0:
            for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
            return out;
        case 1:
            return out.substr(1, out.size() - 2);
        case 2:
            return out.insert(Below(static_cast<unsigned>(out.size() + 1)), 1,
                              L"&<\"> \xE9"[Below(6)]);
        case 3:
            return std::wstring();
        default:
            return L"urn:" + out;
    }
}

}  // namespace quenby::test
