#include "debug_relay.h"

#include <string>

namespace quenby::host {

namespace {
// Longer texts are cut: one pipe write of this size stays whole.
constexpr DWORD kMaxText = 4000;

HANDLE g_pipe = nullptr;

// Each text goes as its length and its bytes, in one write, so that texts from several
// threads do not mix.
LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* e = info->ExceptionRecord;
    if (e->ExceptionCode != DBG_PRINTEXCEPTION_C || e->NumberParameters < 2 || !g_pipe)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const char*>(e->ExceptionInformation[1]);
    DWORD n = static_cast<DWORD>(e->ExceptionInformation[0]);
    if (!text || n == 0) return EXCEPTION_CONTINUE_SEARCH;
    if (text[n - 1] == '\0') --n;  // the count includes the NUL
    if (n > kMaxText) n = kMaxText;
    char message[4 + kMaxText];
    memcpy(message, &n, 4);
    memcpy(message + 4, text, n);
    DWORD written = 0;
    WriteFile(g_pipe, message, 4 + n, &written, nullptr);
    return EXCEPTION_CONTINUE_SEARCH;
}

bool ReadAll(HANDLE h, char* buf, DWORD n) {
    while (n > 0) {
        DWORD got = 0;
        if (!ReadFile(h, buf, n, &got, nullptr) || got == 0) return false;
        buf += got;
        n -= got;
    }
    return true;
}
}  // namespace

void RelayDebugOutput(HANDLE pipe) {
    g_pipe = pipe;
    if (pipe) AddVectoredExceptionHandler(1, &OnException);
}

DebugOutputRelay::DebugOutputRelay() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 65536)) return;
    read_.Reset(r);
    write_.Reset(w);
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    thread_.Reset(CreateThread(nullptr, 0, &DebugOutputRelay::ReaderMain, this, 0, nullptr));
}

DebugOutputRelay::~DebugOutputRelay() {
    // The reader ends when the last write end is gone; serving processes are gone by now.
    write_.Reset();
    if (thread_ && WaitForSingleObject(thread_.Get(), 1000) != WAIT_OBJECT_0) {
        // Still reading: it uses nothing of this object but the read end, which stays.
        thread_.Detach();
        read_.Detach();
    }
}

DWORD WINAPI DebugOutputRelay::ReaderMain(void* self) {
    HANDLE h = static_cast<DebugOutputRelay*>(self)->read_.Get();
    std::string text;
    for (;;) {
        DWORD n = 0;
        if (!ReadAll(h, reinterpret_cast<char*>(&n), 4) || n > kMaxText) return 0;
        text.assign(n, '\0');
        if (n && !ReadAll(h, &text[0], n)) return 0;
        OutputDebugStringA(text.c_str());
    }
}

}  // namespace quenby::host
