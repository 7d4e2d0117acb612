// ExtensionHost: a small web server that loads one extension and hands it every request.
#include "extension_library.h"
#include "options.h"
#include "server.h"

#include <shellapi.h>

#include <cstdio>

using namespace quenby;
using namespace quenby::host;

namespace {
HANDLE g_stopRequested = nullptr;
HANDLE g_stopped = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    SetEvent(g_stopRequested);
    // On close, log-off and shut-down the process ends when the handler returns.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_stopped, 4500);
    return TRUE;
}

// How long a stop waits for requests in progress before the process leaves without
// unloading an extension that is still running.
constexpr DWORD kStopWaitMs = 10000;
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    std::string error;
    bool parsed = argv && ParseOptions(argc - 1, argv + 1, options, error);
    if (argv) LocalFree(argv);
    if (!parsed) {
        std::fprintf(stderr, "ExtensionHost: %s\n%s", error.c_str(), Usage());
        return 2;
    }

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "ExtensionHost: Winsock is not available\n");
        return 4;
    }
    g_stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);

    int code = 0;
    {
        ExtensionLibrary extension;
        if (!extension.Load(options.extension, error)) {
            std::fprintf(stderr, "ExtensionHost: %s\n", error.c_str());
            code = 3;
        } else {
            Server server(options, extension);
            if (!server.Start(error)) {
                std::fprintf(stderr, "ExtensionHost: %s\n", error.c_str());
                server.Stop(kStopWaitMs);
                code = 4;
            } else {
                std::fprintf(stderr, "ExtensionHost: \"%s\" serving http://%s:%u/\n",
                             extension.Description().c_str(), options.address.c_str(),
                             options.port);
                std::fflush(stderr);
                WaitForSingleObject(g_stopRequested, INFINITE);
                std::fprintf(stderr, "ExtensionHost: stopping\n");
                if (!server.Stop(kStopWaitMs)) {
                    std::fprintf(stderr, "ExtensionHost: requests still running; leaving\n");
                    std::fflush(nullptr);
                    SetEvent(g_stopped);
                    ExitProcess(5);
                }
            }
            extension.Unload();
        }
    }
    WSACleanup();
    std::fprintf(stderr, "ExtensionHost: stopped\n");
    std::fflush(nullptr);
    SetEvent(g_stopped);
    return code;
}
