// The code page named by the charset parameter of a Content-Type, for every reader of an
// HTTP body.
#pragma once

#include "text.h"
#include "text_conversion.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace quenby {

// UTF-8 when the type names no charset, 1200 or 1201 for UTF-16; 0 for a charset this
// machine cannot read, which each reader answers in its own way.
inline UINT CodePageOfContentType(const char* contentType) {
    if (!contentType) return CP_UTF8;
    const std::string type = Lower(contentType);
    std::size_t at = type.find("charset=");
    while (at != std::string::npos && at > 0 && type[at - 1] != ';' && type[at - 1] != ' ' &&
           type[at - 1] != '\t')
        at = type.find("charset=", at + 1);
    if (at == std::string::npos) return CP_UTF8;
    std::string name = type.substr(at + 8);
    name = Trim(name.substr(0, name.find(';')), " \t\"");

    struct Named {
        const char* name;
        UINT codePage;
    };
    static const Named kNames[] = {
        {"utf-8", CP_UTF8},
        {"utf8", CP_UTF8},
        {"us-ascii", 20127},
        {"ascii", 20127},
        {"iso-8859-1", 28591},
        {"latin1", 28591},
        {"iso_8859-1", 28591},
        {"utf-16", kCodePageUtf16Le},
        {"utf-16le", kCodePageUtf16Le},
        {"utf-16be", kCodePageUtf16Be},
        {"shift_jis", 932},
        {"gb2312", 936},
        {"big5", 950},
        {"euc-kr", 949},
        {"koi8-r", 20866},
    };
    for (const Named& n : kNames)
        if (name == n.name) return n.codePage;
    unsigned number = 0;
    char tail = 0;
    UINT codePage = 0;
    if (std::sscanf(name.c_str(), "iso-8859-%u%c", &number, &tail) == 1 && number >= 2 &&
        number <= 15)
        codePage = 28590 + number;
    else if (std::sscanf(name.c_str(), "windows-%u%c", &number, &tail) == 1 ||
             std::sscanf(name.c_str(), "cp%u%c", &number, &tail) == 1)
        codePage = number;
    return codePage && IsValidCodePage(codePage) ? codePage : 0;
}
inline UINT CodePageOfContentType(const std::string& contentType) {
    return CodePageOfContentType(contentType.c_str());
}

}  // namespace quenby
