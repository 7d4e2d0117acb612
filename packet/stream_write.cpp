/*
 * Writes text to a stream, raising a failure at once, and reports failures as lines on standard
 * error.
 */
#include "stream_write.h"

#include "errors.h"

#include <cstdio>
#include <iostream>

namespace quenby::packet_detail {

void Put(std::ostream* os, const std::string& text) {
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!StreamUsable(os)) throw HResultError(E_POINTER);
}

void Put(std::ostream* os, const char* text) {
    *os << text;
    if (!StreamUsable(os)) throw HResultError(E_POINTER);
}

HRESULT ReportInternal(const char* format, HRESULT hr) {
    char line[256];
    // The cast gives %x the unsigned argument it requires: E_POINTER prints as 0x80004003. Lines
    // are cut at 255 characters.
    std::snprintf(line, sizeof line, format, static_cast<unsigned>(hr));
    std::cerr << line << std::endl;
    return hr;
}

HRESULT ReportUnexpected(const char* line) {
    std::cerr << line << std::endl;
    return E_UNEXPECTED;
}

}  // namespace quenby::packet_detail
