// A trace for whoever runs the system: one debugger-output line, "quenby:<channel>: ...",
// for each step of a request or call and for each kept result, saying whether it was reused
// or rebuilt. Off unless the environment variable QUENBY_TRACE switches its channel on, in
// the form of the platform's debug channels: "portico,callward", "+cache", "all",
// "all,-cache".
//
// Off costs one relaxed load of a flag and a test at each line: the variable is read once
// per module, at the first line it could write, and a line's arguments are not evaluated
// while its channel is off.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>  // __MINGW_PRINTF_FORMAT

namespace quenby::trace {

enum class Channel : unsigned {
    portico = 1u << 0,   // each request's steps in Portico
    callward = 1u << 1,  // each intercepted call's steps in Callward
    cache = 1u << 2,     // each kept result, in every deliverable: reused or rebuilt
};

struct ChannelName {
    Channel channel;
    const char* name;
};
inline constexpr ChannelName kChannels[] = {
    {Channel::portico, "portico"}, {Channel::callward, "callward"}, {Channel::cache, "cache"}};
inline constexpr unsigned kAllChannels = 7;
inline constexpr char kVariable[] = "QUENBY_TRACE";

// The channels a QUENBY_TRACE value switches on: comma-separated items taken in order, each a
// channel's name or "all", switched on (bare or after "+") or off (after "-"), in any case;
// an unknown name changes nothing.
unsigned ParseChannels(const char* value);

namespace detail {

// Every channel until the variable is read, so that the first line of any channel reads it.
inline constexpr unsigned kUnread = ~0u;
extern std::atomic<unsigned> g_channels;

}  // namespace detail

// The one check of QUENBY_TRACE's macros: true while the channel may be on.
inline bool MayWrite(Channel c) {
    return (detail::g_channels.load(std::memory_order_relaxed) & static_cast<unsigned>(c)) != 0;
}
// True when the channel is on (reads the variable the first time).
bool On(Channel c);

// One line of the channel, when it is on: the format's text, cut to fit, after the channel's
// name and ended by a line end.
__attribute__((__format__(__MINGW_PRINTF_FORMAT, 2, 3))) void Write(Channel c, const char* format,
                                                                    ...);

}  // namespace quenby::trace

// QUENBY_TRACE(portico, "format", ...): a line of that channel.
#define QUENBY_TRACE(channel, ...)                                                  \
    do {                                                                            \
        if (::quenby::trace::MayWrite(::quenby::trace::Channel::channel))           \
            ::quenby::trace::Write(::quenby::trace::Channel::channel, __VA_ARGS__); \
    } while (false)

// A kept result of `what` (a literal such as "Portico catalog object"): reused, or rebuilt
// because none was kept for what it is made from now.
#define QUENBY_TRACE_KEPT(what, reused) \
    QUENBY_TRACE(cache, "%s %s", what, (reused) ? "reused" : "rebuilt")

// A GUID in a line, as "{8F5C33CB-7935-411D-8B70-B104DDD372AF}":
// QUENBY_TRACE(cache, "class " QUENBY_GUID_FORMAT, QUENBY_GUID_ARGS(clsid)).
#define QUENBY_GUID_FORMAT "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
#define QUENBY_GUID_ARGS(g)                                                       \
    static_cast<unsigned long>((g).Data1), static_cast<unsigned>((g).Data2),      \
        static_cast<unsigned>((g).Data3), static_cast<unsigned>((g).Data4[0]),    \
        static_cast<unsigned>((g).Data4[1]), static_cast<unsigned>((g).Data4[2]), \
        static_cast<unsigned>((g).Data4[3]), static_cast<unsigned>((g).Data4[4]), \
        static_cast<unsigned>((g).Data4[5]), static_cast<unsigned>((g).Data4[6]), \
        static_cast<unsigned>((g).Data4[7])
