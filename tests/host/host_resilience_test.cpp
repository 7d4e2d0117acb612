// No client can stop the host: idle and slow connections cost no thread, an unread standard
// output holds up no request, and a crash in the extension costs only what was in flight.
#include "http_client.h"
#include "wine_test.h"
#include "system_owners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kCrowdPort = TestPort(4);
const unsigned short kPipePort = TestPort(5);
const unsigned short kCrashPort = TestPort(6);
const unsigned short kBoundPort = TestPort(7);

// A bound that a normal request meets even on a slow, shared machine; one that waits for
// a thread held by an idle or slow client takes the idle or read time-out (15 s or more).
constexpr ULONGLONG kAnsweredWithinMs = 5000;

std::wstring HostCommand(unsigned short port, const std::wstring& extra = std::wstring()) {
    return L"\"" + BinPath(L"ExtensionHost.exe") + L"\" \"" + BinPath(L"host_test_extension.dll") +
           L"\" --port " + std::to_wstring(port) + L" " + extra;
}

// One request on a new connection; the status, and the time it took in *ms.
int TimedGet(unsigned short port, const std::string& path, ULONGLONG* ms) {
    ULONGLONG start = GetTickCount64();
    HttpClient c;
    int status = c.Connect(port) && c.Send(Get(path)) ? c.Read().status : 0;
    *ms = GetTickCount64() - start;
    return status;
}

TEST(HostResilience, IdleAndByteAtATimeClientsDoNotHoldUpOthers) {
    ServerProcess host(HostCommand(kCrowdPort, L"--idle-timeout 120000 --read-timeout 120000"),
                       kCrowdPort);
    ASSERT_TRUE(host.Running()) << host.Output();

    std::vector<std::unique_ptr<HttpClient>> idle;
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(std::make_unique<HttpClient>());
        ASSERT_TRUE(idle.back()->Connect(kCrowdPort)) << i;
    }
    // 64 clients that send their request one byte at a time, all the while.
    const int slowCount = 64;
    const std::string slowRequest = Post("/body", "0123456789");
    std::vector<std::unique_ptr<HttpClient>> slow;
    for (int i = 0; i < slowCount; ++i) {
        slow.push_back(std::make_unique<HttpClient>());
        ASSERT_TRUE(slow.back()->Connect(kCrowdPort)) << i;
    }
    std::atomic<bool> slowSent{false};
    std::thread trickle([&] {
        for (size_t pos = 0; pos < slowRequest.size(); ++pos) {
            for (auto& c : slow) c->Send(slowRequest.substr(pos, 1));
            Sleep(40);
        }
        slowSent = true;
    });

    // Normal requests meanwhile, on new connections and on one kept alive.
    Sleep(300);
    ULONGLONG slowest = 0;
    HttpClient kept;
    ASSERT_TRUE(kept.Connect(kCrowdPort));
    for (int i = 0; i < 20; ++i) {
        ULONGLONG ms = 0;
        EXPECT_EQ(200, TimedGet(kCrowdPort, "/normal", &ms)) << i;
        slowest = ms > slowest ? ms : slowest;
        ULONGLONG start = GetTickCount64();
        ASSERT_TRUE(kept.Send(Get("/kept")));
        EXPECT_EQ(200, kept.Read().status) << i;
        ms = GetTickCount64() - start;
        slowest = ms > slowest ? ms : slowest;
    }
    EXPECT_FALSE(slowSent.load()) << "the slow clients finished before the normal requests";
    EXPECT_LT(slowest, kAnsweredWithinMs);
    trickle.join();

    // The slow clients are served in the end, and the idle connections are still open.
    for (int i = 0; i < slowCount; ++i) {
        HttpResponse r = slow[i]->Read();
        EXPECT_EQ(200, r.status) << i;
        EXPECT_NE(std::string::npos, r.body.find("read=10 ")) << r.body;
    }
    for (int i = 0; i < 2000; i += 400) {
        ASSERT_TRUE(idle[i]->Send(Get("/was-idle")));
        EXPECT_EQ(200, idle[i]->Read().status) << i;
    }
    EXPECT_TRUE(host.Running()) << host.Output();
}

TEST(HostResilience, ConnectionsAndSlowHeadsAreBounded) {
    ServerProcess host(
        HostCommand(kBoundPort, L"--max-connections 4 --idle-timeout 5000 --read-timeout 1000"),
        kBoundPort);
    ASSERT_TRUE(host.Running()) << host.Output();
    std::vector<std::unique_ptr<HttpClient>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<HttpClient>());
        ASSERT_TRUE(open.back()->Connect(kBoundPort));
        ASSERT_TRUE(open.back()->Send(Get("/held")));
        ASSERT_EQ(200, open.back()->Read().status) << i;
    }
    {
        // One more than the host keeps open: turned away, and closed.
        HttpClient extra;
        ASSERT_TRUE(extra.Connect(kBoundPort));
        EXPECT_EQ(503, extra.Read().status);
        EXPECT_TRUE(extra.PeerClosed());
    }
    // A kept-alive connection waits for its next request for the idle time, not the read time.
    Sleep(2000);
    ASSERT_TRUE(open[0]->Send(Get("/still-open")));
    EXPECT_EQ(200, open[0]->Read().status);
    // Once one goes, a new one is served.
    open.pop_back();
    int status = 0;
    for (int i = 0; i < 50 && status != 200; ++i) {
        ULONGLONG ms = 0;
        status = TimedGet(kBoundPort, "/after-one-left", &ms);
        if (status != 200) Sleep(100);
    }
    EXPECT_EQ(200, status);
    open.clear();
    // A head that keeps coming, a byte at a time, must still be whole within the read time.
    HttpClient trickle;
    ASSERT_TRUE(trickle.Connect(kBoundPort));
    const std::string head =
        "GET /trickle HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(200, 'f') + "\r\n\r\n";
    size_t sent = 0;
    while (sent < head.size() && !trickle.Readable(50) && trickle.Send(head.substr(sent, 1)))
        ++sent;
    EXPECT_LT(sent, head.size()) << "the host waited for the whole trickled head";
    EXPECT_EQ(408, trickle.Read().status);
}

// The host with standard output and error on a pipe that the test reads only when it says.
class HostOnPipe {
  public:
    explicit HostOnPipe(const std::wstring& commandLine) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &sa, 4096)) return;
        read_.Reset(r);
        Handle write(w);
        SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = w;
        si.hStdError = w;
        std::wstring cmd = commandLine;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                            &pi))
            return;
        CloseHandle(pi.hThread);
        process_.Reset(pi.hProcess);
    }
    ~HostOnPipe() {
        if (process_) {
            TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), 10000);
        }
        if (reader_.joinable()) {
            read_.Reset();
            reader_.join();
        }
    }
    bool Running() const {
        return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
    }
    // From now on the pipe is read.
    void StartReading() {
        reader_ = std::thread([this] {
            char buf[65536];
            DWORD n = 0;
            while (ReadFile(read_.Get(), buf, sizeof buf, &n, nullptr) && n > 0) {
                std::lock_guard<std::mutex> g(mu_);
                text_.append(buf, n);
            }
        });
    }
    std::string Text() {
        std::lock_guard<std::mutex> g(mu_);
        return text_;
    }

  private:
    Handle process_;
    Handle read_;
    std::thread reader_;
    std::mutex mu_;
    std::string text_;
};

TEST(HostResilience, AStandardOutputNobodyReadsHoldsUpNoRequest) {
    HostOnPipe host(HostCommand(kPipePort));
    ASSERT_TRUE(host.Running());
    ASSERT_TRUE(WaitForPort(kPipePort, 20000));
    // Long paths make long log lines: far more than the pipe holds, and more than the
    // host queues for it.
    const std::string path = "/" + std::string(2000, 'p');
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPipePort));
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(c.Send(Get(path + "?i=" + std::to_string(i)))) << i;
        HttpResponse r = c.Read();
        ASSERT_EQ(200, r.status) << "request " << i << " not answered";
    }
    // Once the pipe is read again the lines that found no room are counted there, and
    // the lines after them come through.
    host.StartReading();
    std::string text;
    for (int i = 0; i < 100; ++i) {
        HttpClient late;
        ASSERT_TRUE(late.Connect(kPipePort));
        ASSERT_TRUE(late.Send(Get("/late-" + std::to_string(i))));
        ASSERT_EQ(200, late.Read().status);
        text = host.Text();
        if (text.find("GET /late-") != std::string::npos) break;
        Sleep(100);
    }
    size_t lost = text.find(" log lines lost");
    ASSERT_NE(std::string::npos, lost) << text.substr(0, 300);
    size_t at = text.rfind("ExtensionHost: ", lost);
    ASSERT_NE(std::string::npos, at);
    unsigned long count = std::strtoul(text.c_str() + at + 15, nullptr, 10);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 1500u);
    EXPECT_NE(std::string::npos, text.find("GET /late-")) << text.substr(text.size() - 300);
}

TEST(HostResilience, ACrashCostsOnlyTheRequestInFlight) {
    ServerProcess host(HostCommand(kCrashPort), kCrashPort);
    ASSERT_TRUE(host.Running()) << host.Output();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kCrashPort));
        ASSERT_TRUE(c.Send(Get("/crash")));
        EXPECT_EQ(0, c.Read().status);  // the request in flight gets no answer
        ULONGLONG crashed = GetTickCount64();
        ULONGLONG ms = 0;
        EXPECT_EQ(200, TimedGet(kCrashPort, "/after-crash", &ms));
        ULONGLONG back = GetTickCount64() - crashed;
        std::printf("answered again %llu ms after the crash\n", back);
        EXPECT_LT(back, kAnsweredWithinMs);
    }
    EXPECT_TRUE(host.Running());
    // The log says what crashed, where, and while serving what.
    std::string out = host.Output();
    EXPECT_NE(std::string::npos,
              out.find("the serving process ended (exit code 0xC0000005): exception 0xC0000005 at "
                       "host_test_extension.dll+0x"))
        << out;
    EXPECT_NE(std::string::npos, out.find("serving GET /crash; starting another")) << out;
}

}  // namespace
