#include "http_status.h"

#include <windows.h>

#include <cstdio>

namespace quenby::host {

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

std::string StatusResponse(int status, bool withBody) {
    std::string body = std::to_string(status) + " " + ReasonPhrase(status) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
           "\r\nServer: ExtensionHost/1.0\r\nDate: " + HttpDate() +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           (status == 503 ? "\r\nRetry-After: 1" : "") + "\r\nConnection: close\r\n\r\n" +
           (withBody ? body : std::string());
}

// Formatting is the dear part, and a busy host answers many requests within one second: each
// thread keeps the text of the second it formatted last.
std::string HttpDate() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local SYSTEMTIME t_last{};
    thread_local char t_text[40] = "";
    SYSTEMTIME t;
    GetSystemTime(&t);
    // Compares down from the second, the field likeliest to differ; milliseconds are left out, or
    // the kept text would hardly ever be reused.
    if (t.wSecond != t_last.wSecond || t.wMinute != t_last.wMinute || t.wHour != t_last.wHour ||
        t.wDay != t_last.wDay || t.wMonth != t_last.wMonth || t.wYear != t_last.wYear ||
        !t_text[0]) {
        // The names come from the tables above, not from the locale. wMonth counts from 1: January
        // gives (1 + 11) % 12 = 0, December 23 % 12 = 11.
        std::snprintf(t_text, sizeof t_text, "%s, %02u %s %04u %02u:%02u:%02u GMT",
                      kDays[t.wDayOfWeek % 7], t.wDay, kMonths[(t.wMonth + 11) % 12], t.wYear,
                      t.wHour, t.wMinute, t.wSecond);
        t_last = t;
    }
    return t_text;
}

}  // namespace quenby::host
