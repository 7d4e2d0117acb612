// An extension that shows the host's side of the interface: it reports what it was given
// and answers in each of the ways an extension may.
#include "system_owners.h"

#include <windows.h>
#include <httpext.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace quenby;

namespace {

// Guards g_groups, and is the lock that waiters on g_met release while they sleep.
CriticalSection g_lock;
CONDITION_VARIABLE g_met = CONDITION_VARIABLE_INIT;
// Arrivals per group name. Counts only go up, so a name serves for one meeting: a later request
// that reuses it finds the old arrivals already counted.
std::map<std::string, int> g_groups;

// Lifecycle calls go to the file named by HOST_TEST_MARKER, when set.
void Mark(const std::string& line) {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("HOST_TEST_MARKER", path, MAX_PATH);
    // Zero means the variable is unset or empty, and a result of MAX_PATH or more means the path
    // did not fit. Both leave without a mark.
    if (n == 0 || n >= MAX_PATH) return;
    // Opened in append mode and closed again for each line, so earlier marks stay and a finished
    // one survives a later crash of the process. Binary mode keeps the line end a single byte.
    FILE* f = std::fopen(path, "ab");
    if (!f) return;
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
}

// Returns the first match as it stands, with no percent-decoding. For "group=a&n=3" and key "n",
// the first pair ends at 7, the search resumes at 8 and "3" comes back. A missing key and an empty
// value both give an empty string.
std::string QueryValue(const std::string& query, const std::string& key) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        // The last pair has no '&' after it and runs to the end; pos then becomes size + 1, which
        // ends the loop.
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(pos, amp - pos);
        // The '=' is part of the comparison, so key "n" does not match "name=1".
        if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
        pos = amp + 1;
    }
    return std::string();
}

BOOL Send(EXTENSION_CONTROL_BLOCK* ecb, const std::string& text) {
    // WriteClient takes the length through a pointer and writes back through it, so it needs a
    // variable of its own.
    DWORD n = static_cast<DWORD>(text.size());
    return ecb->WriteClient(ecb->ConnID, const_cast<char*>(text.data()), &n, HSE_IO_SYNC);
}

// Header with a length and the wish to keep the connection, then the body.
DWORD Answer(EXTENSION_CONTROL_BLOCK* ecb, const std::string& body, const char* status = "200 OK") {
    // The length counts the body's bytes. It lets the client find the end of the answer while the
    // connection stays open.
    std::string header =
        "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    HSE_SEND_HEADER_EX_INFO info{};
    info.pszStatus = status;
    info.cchStatus = static_cast<DWORD>(strlen(status));
    // info only points at the text, so header has to outlive the call below.
    info.pszHeader = header.c_str();
    info.cchHeader = static_cast<DWORD>(header.size());
    info.fKeepConn = TRUE;
    if (!ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr,
                                    nullptr))
        return HSE_STATUS_ERROR;
    return Send(ecb, body) ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
}

// Keeps a value of several lines, as ALL_HTTP can be, on one line of the report.
std::string Flatten(std::string s) {
    for (char& c : s)
        if (c == '\n') c = '|';
    return s;
}

// One GetServerVariable call: "result,last error,size after".
std::string Probe(EXTENSION_CONTROL_BLOCK* ecb, const char* name, DWORD bufferSize,
                  bool nullBuffer) {
    // The host is told bufferSize and not the real size, so callers must not pass more than 256
    // with a real buffer.
    char buf[256] = {};
    DWORD size = bufferSize;
    // Cleared first, so that an error reported below was set by this call and not by an earlier
    // one.
    SetLastError(0);
    BOOL ok = ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name),
                                     nullBuffer ? nullptr : buf, &size);
    // Read at once, before the string work below can change it.
    DWORD err = ok ? 0 : GetLastError();
    std::string r = std::to_string(ok) + "," + std::to_string(err) + "," + std::to_string(size);
    if (ok) r += "," + std::string(buf);
    return r;
}

DWORD ReportBlock(EXTENSION_CONTROL_BLOCK* ecb) {
    std::string r;
    r += "cbSize=" + std::to_string(ecb->cbSize) + "\n";
    r += "dwVersion=" + std::to_string(ecb->dwVersion) + "\n";
    r += "connid=" + std::string(ecb->ConnID ? "set" : "null") + "\n";
    r += "method=" + std::string(ecb->lpszMethod) + "\n";
    r += "query=" + std::string(ecb->lpszQueryString) + "\n";
    r += "pathinfo=" + std::string(ecb->lpszPathInfo) + "\n";
    r += "pathtranslated=" + std::string(ecb->lpszPathTranslated) + "\n";
    r += "contenttype=" + std::string(ecb->lpszContentType) + "\n";
    r += "total=" + std::to_string(ecb->cbTotalBytes) + "\n";
    r += "available=" + std::to_string(ecb->cbAvailable) + "\n";
    // Built from pointer and length, since a body may hold zero bytes and need not end in one.
    r += "data=" + std::string(reinterpret_cast<char*>(ecb->lpbData), ecb->cbAvailable) + "\n";
    // The last name repeats an earlier one in lower case, to show whether the host's lookup minds
    // case. A found variable is reported as "var NAME=value", a failed one as "var NAME!error".
    for (const char* name :
         {"REQUEST_METHOD", "CONTENT_LENGTH", "CONTENT_TYPE", "QUERY_STRING", "PATH_INFO",
          "SCRIPT_NAME", "SERVER_NAME", "SERVER_PORT", "SERVER_PROTOCOL", "REMOTE_ADDR", "ALL_HTTP",
          "HTTP_HOST", "HTTP_X_TEST_HEADER", "HTTP_X_REPEATED", "http_x_test_header"}) {
        char buf[4096];
        DWORD size = sizeof buf;
        if (ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), buf, &size))
            r += std::string("var ") + name + "=" + Flatten(buf) + "\n";
        else
            r += std::string("var ") + name + "!" + std::to_string(GetLastError()) + "\n";
    }
    return Answer(ecb, r);
}

DWORD ReportProbes(EXTENSION_CONTROL_BLOCK* ecb) {
    std::string r;
    r += "sizequery=" + Probe(ecb, "REQUEST_METHOD", 0, true) + "\n";
    // For a GET request the value and its terminator take 4 bytes: 4 is an exact fit, and 3 in the
    // next probe is one too few.
    r += "exact=" + Probe(ecb, "REQUEST_METHOD", 4, false) + "\n";
    r += "short=" + Probe(ecb, "REQUEST_METHOD", 3, false) + "\n";
    r += "unknown=" + Probe(ecb, "NO_SUCH_VARIABLE", 256, false) + "\n";
    r += "absentheader=" + Probe(ecb, "HTTP_X_ABSENT", 256, false) + "\n";
    r += "badconn=" +
         std::to_string(
             ecb->GetServerVariable(nullptr, const_cast<char*>("PATH_INFO"), nullptr, nullptr)) +
         "\n";
    return Answer(ecb, r);
}

// Reads the whole body, the part in the block and the rest through ReadClient.
DWORD ReadBody(EXTENSION_CONTROL_BLOCK* ecb) {
    // An FNV-1a hash, wrapping at 32 bits. It depends on the bytes and their order but not on how
    // they were split between reads, so a test can compute it from the body alone.
    unsigned hash = 2166136261u;
    auto add = [&hash](const BYTE* p, DWORD n) {
        for (DWORD i = 0; i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
    };
    add(ecb->lpbData, ecb->cbAvailable);
    unsigned long long read = ecb->cbAvailable;
    unsigned calls = 0;
    BYTE buf[10000];
    while (read < ecb->cbTotalBytes) {
        // Set anew on each pass, because ReadClient replaces it with the number of bytes it
        // delivered.
        DWORD n = sizeof buf;
        ++calls;
        // Stops on zero bytes too; otherwise a client that sent less than it announced would keep
        // the loop spinning.
        if (!ecb->ReadClient(ecb->ConnID, buf, &n) || n == 0) break;
        add(buf, n);
        read += n;
    }
    // One further read after the loop, so the answer shows what the host returns once the body is
    // used up.
    DWORD n = sizeof buf;
    BOOL atEnd = ecb->ReadClient(ecb->ConnID, buf, &n);
    return Answer(ecb, "available=" + std::to_string(ecb->cbAvailable) +
                           " read=" + std::to_string(read) + " hash=" + std::to_string(hash) +
                           " end=" + std::to_string(atEnd) + "," + std::to_string(n));
}

// Waits until n requests of the same group are inside the extension at once.
DWORD Rendezvous(EXTENSION_CONTROL_BLOCK* ecb) {
    std::string group = QueryValue(ecb->lpszQueryString, "group");
    // A missing n gives 0, which the first arrival already satisfies.
    int n = std::atoi(QueryValue(ecb->lpszQueryString, "n").c_str());
    bool met = true;
    {
        Lock guard(g_lock);
        // The reference stays good while other requests add groups during the wait, since a
        // std::map does not move its elements.
        int& count = g_groups[group];
        ++count;
        // Groups share one condition variable, so all waiters are woken and each checks its own
        // count again.
        WakeAllConditionVariable(&g_met);
        // One deadline for the whole wait: arrivals in other groups wake this thread but do not
        // extend its 20 seconds.
        ULONGLONG deadline = GetTickCount64() + 20000;
        while (count < n) {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                met = false;
                break;
            }
            // Gives up the lock while asleep and holds it again on return. The result is not
            // needed, as the loop tests count and clock itself.
            SleepConditionVariableCS(&g_met, g_lock.Native(), static_cast<DWORD>(deadline - now));
        }
    }
    // Answered after the guard's scope has ended, so a slow client does not hold up the other
    // waiters.
    return Answer(ecb, met ? "met" : "alone");
}

// Bytes in use in the process's heaps, as a walk of their blocks finds them.
unsigned long long HeldHeapBytes() {
    HANDLE heaps[64];
    const DWORD n = GetProcessHeaps(64, heaps);
    unsigned long long held = 0;
    for (DWORD i = 0; i < n && i < 64; ++i) {
        // The lock keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked is left out of the sum.
        if (!HeapLock(heaps[i])) continue;
        // A zeroed entry starts the walk at the heap's first block; HeapWalk then keeps its place
        // in it.
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[i], &e))
            if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) && !(e.wFlags & PROCESS_HEAP_REGION))
                held += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return held;
}

// Strings of 512 different size classes between 16 and 24 KiB, made and freed: what the
// process still holds of them afterwards.
DWORD FreedStrings(EXTENSION_CONTROL_BLOCK* ecb) {
    const unsigned long long before = HeldHeapBytes();
    std::vector<BSTR> strings;
    // Lengths are in two-byte characters: 8192 is 16384 bytes, each step adds 16, and the last,
    // 12280, is 24560.
    for (UINT length = 8192; length < 8192 + 512 * 8; length += 8)
        strings.push_back(SysAllocStringLen(nullptr, length));
    for (BSTR s : strings) SysFreeString(s);
    // The vector is still alive here, so its own buffer counts towards what is held.
    const unsigned long long after = HeldHeapBytes();
    // The values are unsigned, so a heap that shrank would wrap to a huge number without this
    // test.
    return Answer(ecb, "held=" + std::to_string(after > before ? after - before : 0));
}

struct PendingWork {
    EXTENSION_CONTROL_BLOCK* ecb;
};

DWORD WINAPI FinishLater(void* p) {
    auto* ecb = static_cast<EXTENSION_CONTROL_BLOCK*>(p);
    // Gives HttpExtensionProc time to return HSE_STATUS_PENDING before the session is finished.
    Sleep(50);
    DWORD status = Answer(ecb, "finished later") == HSE_STATUS_SUCCESS
                       ? HSE_STATUS_SUCCESS_AND_KEEP_CONN
                       : HSE_STATUS_ERROR;
    // Hands the control block back to the host; ecb must not be used after this call.
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_DONE_WITH_SESSION, &status, nullptr, nullptr);
    return 0;
}

}  // namespace

extern "C" BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* info) {
    // High word 4 and low word 0: interface version 4.0.
    info->dwExtensionVersion = MAKELONG(0, 4);
    lstrcpynA(info->lpszExtensionDesc, "host test extension", HSE_MAX_EXT_DLL_NAME_LEN);
    Mark("version");
    return TRUE;
}

extern "C" BOOL WINAPI TerminateExtension(DWORD flags) {
    Mark("terminate " + std::to_string(flags));
    return TRUE;
}

// The path picks the behaviour by exact match; a path not listed here gets the full report of the
// block.
extern "C" DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
    const std::string path = ecb->lpszPathInfo;
    const std::string query = ecb->lpszQueryString;
    if (path == "/probe") return ReportProbes(ecb);
    if (path == "/body") return ReadBody(ecb);
    if (path == "/rendezvous") return Rendezvous(ecb);
    if (path == "/partial") return Answer(ecb, "left the body unread");
    if (path == "/error") return HSE_STATUS_ERROR;
    if (path == "/crash") {
        // As an object with a wild pointer would: a write to an address nobody owns.
        *static_cast<volatile int*>(nullptr) = 1;
        return HSE_STATUS_ERROR;
    }
    if (path == "/error-after-write") {
        Send(ecb, "half an answer");
        return HSE_STATUS_ERROR;
    }
    if (path == "/raw") {
        Send(ecb, "raw text, no header");
        return HSE_STATUS_SUCCESS;
    }
    if (path == "/nolength") {
        HSE_SEND_HEADER_EX_INFO info{};
        info.pszStatus = "200 OK";
        info.pszHeader = "Content-Type: text/plain\r\n\r\n";
        // Asks to keep the connection although the header gives no length, so the host has to
        // settle how the client learns where the body ends.
        info.fKeepConn = TRUE;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr,
                                   nullptr);
        Send(ecb, "until the end");
        return HSE_STATUS_SUCCESS;
    }
    if (path == "/plain") {
        // The header the old way: status and header text, no keep-alive wish of its own.
        std::string header = "Content-Length: 7\r\n";
        BOOL ok = ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER,
                                             const_cast<char*>("201 Created"), nullptr,
                                             reinterpret_cast<LPDWORD>(&header[0]));
        // A second header after the first, then a request number the host does not know; the body
        // reports how each was received.
        BOOL again = ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER,
                                                const_cast<char*>("200 OK"), nullptr, nullptr);
        BOOL unknown = ecb->ServerSupportFunction(ecb->ConnID, 99999, nullptr, nullptr, nullptr);
        Send(ecb, std::to_string(ok) + std::to_string(again) + std::to_string(unknown) + "done");
        return query == "close" ? HSE_STATUS_SUCCESS : HSE_STATUS_SUCCESS_AND_KEEP_CONN;
    }
    if (path == "/pending") {
        // The thread goes on using ecb after this function has returned, which HSE_STATUS_PENDING
        // allows until it reports the session done.
        HANDLE t = CreateThread(nullptr, 0, FinishLater, ecb, 0, nullptr);
        if (!t) return HSE_STATUS_ERROR;
        // Closes only the handle; the thread runs on.
        CloseHandle(t);
        return HSE_STATUS_PENDING;
    }
    if (path == "/sized") {
        // One write of the header and a body of n bytes, which go out together.
        const size_t n = std::strtoul(QueryValue(query, "n").c_str(), nullptr, 10);
        std::string body(n, ' ');
        // The letters repeat every 26 bytes, so lost or shifted bytes show: n=28 ends in "zab".
        for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
        return Answer(ecb, body);
    }
    if (path == "/freed-strings") return FreedStrings(ecb);
    if (path == "/async-write") {
        DWORD n = 3;
        BOOL ok = ecb->WriteClient(ecb->ConnID, const_cast<char*>("abc"), &n, HSE_IO_ASYNC);
        return Answer(ecb, "async=" + std::to_string(ok) + "," + std::to_string(GetLastError()));
    }
    return ReportBlock(ecb);
}
