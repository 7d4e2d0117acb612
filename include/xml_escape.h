// The one escaping of text written into XML by hand: "&", "<" and ">" always; in character
// data also CR, as a character reference, since a parser turns a literal CR into LF; in an
// attribute value in double quotes also the quotation mark.
#pragma once

#include <string>

namespace quenby {

enum class XmlPlace { CharacterData, QuotedAttribute };

inline std::string EscapeXml(const std::string& utf8, XmlPlace place) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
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
            case '\r':
                if (place == XmlPlace::CharacterData)
                    out += "&#13;";
                else
                    out += c;
                break;
            case '"':
                if (place == XmlPlace::QuotedAttribute)
                    out += "&quot;";
                else
                    out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace quenby
