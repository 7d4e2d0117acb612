/*
 * Runs the serving process from its handed-down handles to its exit code. The handles travel as
 * comma-separated numbers, read back in the order they were written. The run then sets up
 * reporting, loads the extension, starts the server, sets the ready event and sleeps until the
 * stop event. The server's scope ends before the extension is unloaded, because its threads call
 * into the extension.
 */
#include "serving_process.h"

#include "crash_report.h"
#include "debug_relay.h"
#include "extension_library.h"
#include "line_queue.h"
#include "server.h"
#include "string_cache.h"

#include <cstdlib>

namespace quenby::host {

namespace {
// How long a stop waits for requests in progress before the process leaves without
// unloading an extension that is still running.
constexpr DWORD kStopWaitMs = 10000;

// Console events are the supervisor's to handle; it tells this process when to stop.
BOOL WINAPI IgnoreConsoleEvent(DWORD) { return TRUE; }

DWORD WINAPI WatchSupervisor(void* supervisor) {
    WaitForSingleObject(static_cast<HANDLE>(supervisor), INFINITE);
    // Nobody is left to stop or restart this process, and the port must be free again.
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

// Lines are only queued by Put, so both queues are flushed before the process goes. The code comes
// back unchanged for use in a return statement.
int Leave(int code) {
    LineQueue::Error().Flush(1000);
    LineQueue::Output().Flush(1000);
    return code;
}
}  // namespace

std::string FormatServingHandles(const ServingHandles& h) {
    auto n = [](const void* p) { return std::to_string(reinterpret_cast<UINT_PTR>(p)); };
    return std::to_string(static_cast<UINT_PTR>(h.listener)) + "," + n(h.stop) + "," + n(h.ready) +
           "," + n(h.supervisor) + "," + n(h.crashReport) + "," + n(h.debugOutput);
}

bool ParseServingHandles(const std::string& text, ServingHandles& h) {
    constexpr int kCount = 6;
    UINT_PTR v[kCount] = {};
    const char* p = text.c_str();
    for (int i = 0; i < kCount; ++i) {
        char* end = nullptr;
        v[i] = static_cast<UINT_PTR>(std::strtoul(p, &end, 10));
        // Each field needs a number other than zero and its own ending: a comma after the first
        // five, the end of the text after the sixth. A null handle is written as 0, so
        // "8,12,16,20,24,0" is refused, and h stays untouched.
        if (end == p || v[i] == 0 || (i < kCount - 1 ? *end != ',' : *end != '\0')) return false;
        p = end + 1;
    }
    h.listener = static_cast<SOCKET>(v[0]);
    h.stop = reinterpret_cast<HANDLE>(v[1]);
    h.ready = reinterpret_cast<HANDLE>(v[2]);
    h.supervisor = reinterpret_cast<HANDLE>(v[3]);
    h.crashReport = reinterpret_cast<HANDLE>(v[4]);
    h.debugOutput = reinterpret_cast<HANDLE>(v[5]);
    return true;
}

int RunServingProcess(const Options& options, const ServingHandles& h) {
    SetConsoleCtrlHandler(&IgnoreConsoleEvent, TRUE);
    HANDLE watch = CreateThread(nullptr, 0, &WatchSupervisor, h.supervisor, 0, nullptr);
    // Closing the handle does not end the thread.
    if (watch) CloseHandle(watch);
    InstallCrashReport(h.crashReport);
    RelayDebugOutput(h.debugOutput);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        LineQueue::Error().Put("ExtensionHost: Winsock is not available");
        return Leave(4);
    }
    TurnOffStringCache();
    ExtensionLibrary extension;
    std::string error;
    if (!extension.Load(options.extension, error)) {
        LineQueue::Error().Put("ExtensionHost: " + error);
        return Leave(3);
    }
    int code = 0;
    {
        Server server(options, extension, h.listener);
        if (!server.Start(error)) {
            LineQueue::Error().Put("ExtensionHost: " + error);
            // Start can fail with some threads already running; they are stopped before the
            // extension's code goes away.
            server.Stop(kStopWaitMs);
            extension.Unload();
            return Leave(4);
        }
        // Set only once Start has succeeded: the supervisor takes this event as proof that the
        // process serves.
        SetEvent(h.ready);
        LineQueue::Error().Put("ExtensionHost: \"" + extension.Description() +
                               "\" serving http://" + options.address + ":" +
                               std::to_string(options.port) + "/");
        WaitForSingleObject(h.stop, INFINITE);
        if (!server.Stop(kStopWaitMs)) {
            LineQueue::Error().Put("ExtensionHost: requests still running; leaving");
            // ExitProcess does not return, so neither the server's destructor nor Unload runs here
            // while threads may still be inside the extension.
            Leave(5);
            ExitProcess(5);
        }
    }
    extension.Unload();
    closesocket(h.listener);
    WSACleanup();
    return Leave(code);
}

}  // namespace quenby::host
