#include "trace.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace quenby::trace {

namespace detail {

std::atomic<unsigned> g_channels{kUnread};

namespace {

unsigned Channels() {
    unsigned on = g_channels.load(std::memory_order_relaxed);
    if (on != kUnread) return on;
    char value[256];
    const DWORD n = GetEnvironmentVariableA(kVariable, value, sizeof(value));
    on = n > 0 && n < sizeof(value) ? ParseChannels(value) : 0;
    g_channels.store(on, std::memory_order_relaxed);
    return on;
}

}  // namespace
}  // namespace detail

unsigned ParseChannels(const char* value) {
    unsigned on = 0;
    for (const char* p = value; p && *p;) {
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        while (p < end && *p == ' ') ++p;
        const char* last = end;
        while (last > p && last[-1] == ' ') --last;
        bool off = false;
        if (p < last && (*p == '+' || *p == '-')) off = *p++ == '-';
        const std::size_t n = static_cast<std::size_t>(last - p);
        unsigned bits = n == 3 && _strnicmp(p, "all", 3) == 0 ? kAllChannels : 0;
        for (const ChannelName& c : kChannels)
            if (std::strlen(c.name) == n && _strnicmp(p, c.name, n) == 0)
                bits = static_cast<unsigned>(c.channel);
        on = off ? on & ~bits : on | bits;
        p = *end ? end + 1 : end;
    }
    return on;
}

bool On(Channel c) { return (detail::Channels() & static_cast<unsigned>(c)) != 0; }

void Write(Channel c, const char* format, ...) {
    if (!On(c)) return;
    const char* name = "";
    for (const ChannelName& n : kChannels)
        if (n.channel == c) name = n.name;
    char line[512];
    const int head = std::snprintf(line, sizeof(line), "quenby:%s: ", name);
    if (head < 0 || static_cast<std::size_t>(head) >= sizeof(line) - 2) return;
    const std::size_t room = sizeof(line) - static_cast<std::size_t>(head) - 1;  // and the LF
    va_list args;
    va_start(args, format);
    const int body = std::vsnprintf(line + head, room, format, args);
    va_end(args);
    std::size_t end = static_cast<std::size_t>(head);
    if (body > 0) end += static_cast<std::size_t>(body) < room ? body : room - 1;
    line[end] = '\n';
    line[end + 1] = '\0';
    OutputDebugStringA(line);
}

}  // namespace quenby::trace
