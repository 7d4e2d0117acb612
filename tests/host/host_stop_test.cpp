// Start and stop of the host: the extension is asked its version once, and a console
// break stops the host cleanly, terminating and unloading the extension.
#include "http_client.h"
#include "wine_test.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <httpext.h>

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kStopPort = TestPort(2);
// Nothing listens here: the commands that use it fail before they would.
const std::wstring kUnusedPort = std::to_wstring(TestPort(3));

std::wstring Command(unsigned short port) {
    return L"\"" + BinPath(L"ExtensionHost.exe") + L"\" \"" + BinPath(L"host_test_extension.dll") +
           L"\" --port " + std::to_wstring(port);
}

// The host with a console of the test's own, which nothing else shares: a Ctrl+C on it
// reaches the two of them only, and the test ignores it.
class HostOnOwnConsole {
  public:
    explicit HostOnOwnConsole(const std::wstring& commandLine) {
        FreeConsole();
        AllocConsole();
        std::wstring cmd = commandLine;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &pi)) {
            CloseHandle(pi.hThread);
            process_.Reset(pi.hProcess);
        }
        // Set after the start: children inherit the choice to ignore Ctrl+C.
        SetConsoleCtrlHandler(nullptr, TRUE);
    }
    ~HostOnOwnConsole() {
        if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), 10000);
        }
        SetConsoleCtrlHandler(nullptr, FALSE);
    }
    HANDLE Get() const { return process_.Get(); }

  private:
    Handle process_;
};

TEST(HostStop, CtrlCTerminatesAndUnloadsTheExtension) {
    TempDir dir;
    const std::wstring marker = dir.File(L"marker.txt");
    SetEnvironmentVariableW(L"HOST_TEST_MARKER", marker.c_str());
    HostOnOwnConsole host(Command(kStopPort));
    SetEnvironmentVariableW(L"HOST_TEST_MARKER", nullptr);
    ASSERT_TRUE(host.Get());
    ASSERT_TRUE(WaitForPort(kStopPort, 20000));

    HttpClient c;
    ASSERT_TRUE(c.Connect(kStopPort));
    ASSERT_TRUE(c.Send(Get("/served")));
    EXPECT_EQ(200, c.Read().status);
    // A kept-alive idle connection does not hold the stop up.
    ASSERT_TRUE(c.Send(Get("/again")));
    EXPECT_EQ(200, c.Read().status);
    EXPECT_EQ("version\n", ReadFileBytes(marker).value_or(""));

    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host.Get(), 20000));
    DWORD code = ~0u;
    GetExitCodeProcess(host.Get(), &code);
    EXPECT_EQ(0u, code);
    EXPECT_EQ("version\nterminate " + std::to_string(HSE_TERM_MUST_UNLOAD) + "\n",
              ReadFileBytes(marker).value_or(""));
    EXPECT_TRUE(c.PeerClosed());
}

TEST(HostStop, RefusesToStartWithoutAUsableExtension) {
    struct Case {
        std::wstring args;
        DWORD code;
    };
    const Case cases[] = {
        {L"", 2},
        {L"\"" + BinPath(L"host_test_extension.dll") + L"\" --port 0", 2},
        {L"\"" + BinPath(L"host_test_extension.dll") + L"\" --bogus 1", 2},
        {L"\"" + BinPath(L"no_such_extension.dll") + L"\" --port " + kUnusedPort, 3},
        // A library that is not an extension.
        {L"\"" + BinPath(L"SampleObjects.dll") + L"\" --port " + kUnusedPort, 3},
        {L"\"" + BinPath(L"host_test_extension.dll") + L"\" --address 999.1.1.1 --port " +
             kUnusedPort,
         4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(WideToAnsi(k.args));
        std::string out;
        EXPECT_EQ(k.code,
                  RunProgram(L"\"" + BinPath(L"ExtensionHost.exe") + L"\" " + k.args, &out, 20000));
        EXPECT_NE(std::string::npos, out.find("ExtensionHost: ")) << out;
    }
}

}  // namespace
