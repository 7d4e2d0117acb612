#include "supervisor.h"

#include "crash_report.h"
#include "debug_relay.h"
#include "line_queue.h"
#include "listener.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "serving_process.h"

#include <cstdio>

namespace quenby::host {

namespace {
HANDLE g_stopRequested = nullptr;
HANDLE g_stopped = nullptr;

// The serving process's own stop wait, and a margin for its unloading.
constexpr DWORD kStopWaitMs = 15000;
// A serving process that cannot start again is tried again after this.
constexpr DWORD kRetryMs = 1000;

// Runs on a thread of its own, so it only signals the main thread. Returning TRUE keeps the
// default handler from ending the process before the serving one has stopped.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    SetEvent(g_stopRequested);
    // On close, log-off and shut-down the process ends when the handler returns.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_stopped, 4500);
    return TRUE;
}

// (GetCurrentProcess() is a valid handle here, though it equals INVALID_HANDLE_VALUE.)
HANDLE Inheritable(HANDLE h) {
    HANDLE copy = nullptr;
    if (!h || !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                               DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Manual reset, initially unset: once set, the event stays so for every later wait until
// ResetEvent.
HANDLE InheritableEvent() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateEventW(&sa, TRUE, FALSE, nullptr);
}

// Serving processes end with the supervisor, however it ends.
HANDLE KillOnCloseJob() {
    // The job handle is not inheritable, so no child holds a copy, and the system closes it even
    // when the supervisor crashes. That last close kills the processes in the job.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// Owns the listening socket across restarts, so the port stays bound while one serving process
// replaces another.
class Supervisor {
  public:
    explicit Supervisor(const Options& options) : options_(options) {}
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;
    ~Supervisor() {
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
    }
    int Run();

  private:
    bool StartServing(std::string& error);
    int Stop();
    std::string Ended(DWORD code);

    const Options& options_;
    SOCKET listener_ = INVALID_SOCKET;
    Handle stop_, ready_, self_, crash_, job_, in_, out_, err_;
    Handle serving_;
    DebugOutputRelay debug_;
};

bool Supervisor::StartServing(std::string& error) {
    ServingHandles h;
    h.listener = listener_;
    h.stop = stop_.Get();
    h.ready = ready_.Get();
    h.supervisor = self_.Get();
    h.crashReport = crash_.Get();
    h.debugOutput = debug_.WriteEnd();
    // An inherited handle has the same value in the child, so its number on the command line is
    // enough. The text is a separate string because CreateProcessW may write to its buffer.
    std::wstring cmd = std::wstring(GetCommandLineW()) + L" --serving-process " +
                       AnsiToWide(FormatServingHandles(h));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_.Get();
    si.hStdOutput = out_.Get();
    si.hStdError = err_.Get();
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    PROCESS_INFORMATION pi{};
    // The event is still set from the previous serving process; without the reset Run would take
    // the new one as ready at once.
    ResetEvent(ready_.Get());
    if (n == 0 || n >= MAX_PATH ||
        !CreateProcessW(exe, &cmd[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi)) {
        error = "cannot start the serving process (" + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The child was created suspended so that it joins the job before it runs any code. Without a
    // job it is started all the same.
    if (job_) AssignProcessToJobObject(job_.Get(), pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    serving_.Reset(pi.hProcess);
    return true;
}

// Eight hex digits make exception codes recognisable: an access violation shows as 0xC0000005, a
// plain exit code 3 as 0x00000003.
std::string Supervisor::Ended(DWORD code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    std::string report = TakeCrashReport(crash_.Get());
    return std::string("the serving process ended (exit code ") + text + ")" +
           (report.empty() ? std::string() : ": " + report);
}

int Supervisor::Stop() {
    LineQueue::Error().Put("ExtensionHost: stopping");
    SetEvent(stop_.Get());
    // Stays 5 when the wait times out and the process is terminated; otherwise the child's own
    // exit code replaces it.
    DWORD code = 5;
    if (WaitForSingleObject(serving_.Get(), kStopWaitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(serving_.Get(), &code);
    } else {
        LineQueue::Error().Put("ExtensionHost: requests still running; leaving");
        TerminateProcess(serving_.Get(), 5);
    }
    if (code == 0) LineQueue::Error().Put("ExtensionHost: stopped");
    return static_cast<int>(code);
}

int Supervisor::Run() {
    std::string error;
    listener_ = OpenListener(options_, error);
    if (listener_ == INVALID_SOCKET) {
        LineQueue::Error().Put("ExtensionHost: " + error);
        return 4;
    }
    stop_.Reset(InheritableEvent());
    ready_.Reset(InheritableEvent());
    self_.Reset(Inheritable(GetCurrentProcess()));
    crash_.Reset(CreateCrashMapping());
    job_.Reset(KillOnCloseJob());
    in_.Reset(Inheritable(GetStdHandle(STD_INPUT_HANDLE)));
    out_.Reset(Inheritable(GetStdHandle(STD_OUTPUT_HANDLE)));
    err_.Reset(Inheritable(GetStdHandle(STD_ERROR_HANDLE)));
    // Only these are required. The crash mapping, the job and the standard handles may be null,
    // and serving goes on without them.
    if (!stop_ || !ready_ || !self_ || !debug_.WriteEnd()) {
        LineQueue::Error().Put("ExtensionHost: cannot prepare the serving process (" +
                               std::to_string(GetLastError()) + ")");
        return 4;
    }
    // Turns true at the first ready event and stays true: from then on a failed start is retried
    // after a pause instead of ending the supervisor.
    bool served = false;
    for (;;) {
        if (!StartServing(error)) {
            LineQueue::Error().Put("ExtensionHost: " + error);
            if (!served) return 3;
            if (WaitForSingleObject(g_stopRequested, kRetryMs) == WAIT_OBJECT_0) return 0;
            continue;
        }
        // With several objects signalled the lowest index wins. A child that became ready and
        // ended at once still counts as having served, and the second wait then sees its end.
        HANDLE starting[] = {ready_.Get(), serving_.Get(), g_stopRequested};
        DWORD w = WaitForMultipleObjects(3, starting, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 + 2) return Stop();
        if (w == WAIT_OBJECT_0 + 1) {
            // It could not load the extension or serve: its own message says why.
            DWORD code = 3;
            GetExitCodeProcess(serving_.Get(), &code);
            if (!served) {
                std::string report = TakeCrashReport(crash_.Get());
                if (!report.empty()) LineQueue::Error().Put("ExtensionHost: " + Ended(code));
                // Only 4 is passed on; any other code, a crash's included, becomes 3.
                return code == 4 ? 4 : 3;
            }
            LineQueue::Error().Put("ExtensionHost: " + Ended(code) + "; trying again");
            if (WaitForSingleObject(g_stopRequested, kRetryMs) == WAIT_OBJECT_0) return 0;
            continue;
        }
        served = true;
        HANDLE serving[] = {serving_.Get(), g_stopRequested};
        w = WaitForMultipleObjects(2, serving, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 + 1) return Stop();
        DWORD code = 0;
        // A process that had been serving is replaced at once, without the retry pause.
        GetExitCodeProcess(serving_.Get(), &code);
        LineQueue::Error().Put("ExtensionHost: " + Ended(code) + "; starting another");
    }
}
}  // namespace

int Supervise(const Options& options) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "ExtensionHost: Winsock is not available\n");
        return 4;
    }
    // Both events must exist before the handler is installed, since it uses them from its first
    // call.
    g_stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    int code;
    {
        // The inner scope closes the listening socket before WSACleanup.
        Supervisor supervisor(options);
        code = supervisor.Run();
    }
    WSACleanup();
    LineQueue::Error().Flush(2000);
    // Comes after the flush: on a close event the handler's return ends the process, and lines
    // still queued would be lost.
    SetEvent(g_stopped);
    return code;
}

}  // namespace quenby::host
