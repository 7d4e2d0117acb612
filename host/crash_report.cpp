/*
 * Carries the description of a crash from a dying process to its supervisor through one 4096-byte
 * block of shared memory. InstallCrashReport maps the block and reserves a thread-local slot; each
 * ServingScope writes its request into its thread's buffer, and the exception filter joins that
 * label with the place of the exception and ends the process. A ServingScope made before
 * InstallCrashReport finds no slot and records nothing.
 */
#include "crash_report.h"

#include <cstdio>
#include <cstring>

namespace quenby::host {

namespace {
constexpr DWORD kReportBytes = 4096;
constexpr size_t kServingBytes = 320;

char* g_report = nullptr;
DWORD g_servingSlot = TLS_OUT_OF_INDEXES;

// The thread's buffer for what it serves, made once per thread outside any crash.
char* ServingBuffer() {
    if (g_servingSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* b = static_cast<char*>(TlsGetValue(g_servingSlot));
    if (!b) {
        b = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kServingBytes));
        // If the allocation failed the slot stays null, so the thread's next request tries again.
        if (b) TlsSetValue(g_servingSlot, b);
    }
    return b;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* e = info->ExceptionRecord;
    void* at = e->ExceptionAddress;
    char module[MAX_PATH] = "?";
    DWORD_PTR offset = 0;
    HMODULE m = nullptr;
    // Finds the module by an address inside it, without adding a reference. Code outside any
    // module keeps "?" and offset 0.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(at), &m) &&
        GetModuleFileNameA(m, module, sizeof module)) {
        // The offset doesn't depend on where the module was loaded: 0x10012340 in a module at
        // 0x10000000 gives 0x12340.
        offset = reinterpret_cast<DWORD_PTR>(at) - reinterpret_cast<DWORD_PTR>(m);
    }
    const char* name = std::strrchr(module, '\\');
    name = name ? name + 1 : module;
    // Reads the slot directly, since ServingBuffer could allocate from a heap that the crash may
    // have damaged.
    const char* serving = g_servingSlot == TLS_OUT_OF_INDEXES
                              ? nullptr
                              : static_cast<const char*>(TlsGetValue(g_servingSlot));
    if (g_report) {
        std::snprintf(g_report, kReportBytes, "exception 0x%08lX at %s+0x%lX, thread %lu, %s%s",
                      static_cast<unsigned long>(e->ExceptionCode), name,
                      static_cast<unsigned long>(offset), GetCurrentThreadId(),
                      serving && *serving ? "serving " : "serving no request",
                      serving && *serving ? serving : "");
    }
    // Nothing of this process is trusted any more: no unwinding, no unloading.
    TerminateProcess(GetCurrentProcess(), e->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void InstallCrashReport(HANDLE mapping) {
    if (mapping)
        g_report = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kReportBytes));
    g_servingSlot = TlsAlloc();
    SetUnhandledExceptionFilter(&OnUnhandledException);
    // No dialog and no debugger for a crash: the supervisor is there to take over.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

ServingScope::ServingScope(const std::string& method, const std::string& path) {
    char* b = ServingBuffer();
    if (!b) return;
    // "METHOD path", each cut to its share of the buffer; copied by hand, since the C
    // runtime's formatting costs more than the request it labels.
    constexpr size_t kMethodChars = 16, kPathChars = 290;
    // At most 16 + 1 + 290 characters and the NUL, 308 of the buffer's 320 bytes.
    const size_t m = method.size() < kMethodChars ? method.size() : kMethodChars;
    const size_t p = path.size() < kPathChars ? path.size() : kPathChars;
    std::memcpy(b, method.data(), m);
    b[m] = ' ';
    std::memcpy(b + m + 1, path.data(), p);
    b[m + 1 + p] = '\0';
    for (char* c = b; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) >= 0x7F)
            *c = '?';
}

ServingScope::~ServingScope() {
    char* b = g_servingSlot == TLS_OUT_OF_INDEXES ? nullptr
                                                  : static_cast<char*>(TlsGetValue(g_servingSlot));
    // The buffer stays with the thread for its next request; an empty label reads as "serving no
    // request".
    if (b) b[0] = '\0';
}

HANDLE CreateCrashMapping() {
    // TRUE makes the handle inheritable, so that a child process can map the same block.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, kReportBytes, nullptr);
}

std::string TakeCrashReport(HANDLE mapping) {
    if (!mapping) return std::string();
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kReportBytes));
    if (!view) return std::string();
    // Bounds the string copy below, whatever the other process left in the block.
    view[kReportBytes - 1] = '\0';
    std::string text = view;
    view[0] = '\0';
    UnmapViewOfFile(view);
    return text;
}

}  // namespace quenby::host
