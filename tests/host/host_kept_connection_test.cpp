// A kept-alive connection between two requests: however the next request comes, in pieces,
// late, together with others, or not at all, and however slowly the client takes a long answer.
#include "http_client.h"
#include "system_owners.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kKeptPort = TestPort(8);
const unsigned short kShortPort = TestPort(9);

std::wstring HostCommand(unsigned short port, const std::wstring& extra) {
    return L"\"" + BinPath(L"ExtensionHost.exe") + L"\" \"" + BinPath(L"host_test_extension.dll") +
           L"\" --port " + std::to_wstring(port) + L" " + extra;
}

std::string Query(const std::string& body) {
    size_t at = body.find("\nquery=");
    if (at == std::string::npos) return "?";
    size_t end = body.find('\n', at + 1);
    return body.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// A client socket of the test's own, for what HttpClient does not do: half a close, and
// reading an answer at a pace of its own.
class RawClient {
  public:
    explicit RawClient(unsigned short port) {
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        DWORD timeout = 10000;  // far beyond any wait the host itself makes here
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected_ = connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { closesocket(s_); }
    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        return send(s_, bytes.data(), static_cast<int>(bytes.size()), 0) ==
               static_cast<int>(bytes.size());
    }
    void EndSending() { shutdown(s_, SD_SEND); }
    // Bytes read, 0 at the end of the stream, -1 on a time-out or an error.
    int Receive(char* buf, int n) { return recv(s_, buf, n, 0); }
    // The body of one answer with a Content-Length; "!" when it does not come whole.
    std::string Answer() {
        std::string in;
        char buf[4096];
        size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            int n = Receive(buf, sizeof buf);
            if (n <= 0) return "!";
            in.append(buf, n);
        }
        size_t at = in.find("Content-Length: ");
        if (at == std::string::npos || at > headEnd) return "!";
        const size_t length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
        while (in.size() < headEnd + 4 + length) {
            int n = Receive(buf, sizeof buf);
            if (n <= 0) return "!";
            in.append(buf, n);
        }
        return in.substr(headEnd + 4, length);
    }

  private:
    SOCKET s_ = INVALID_SOCKET;
    bool connected_ = false;
};

class KeptConnectionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // An idle time beyond the clients' own waits, so that a close the host misses fails.
        host_ = new ServerProcess(HostCommand(kKeptPort, L"--idle-timeout 20000"), kKeptPort);
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    void TearDown() override { EXPECT_TRUE(host_->Running()) << host_->Output(); }
    static ServerProcess* host_;
};
ServerProcess* KeptConnectionTest::host_ = nullptr;

struct Piece {
    std::string bytes;
    DWORD pauseMs;  // before the piece is sent
};

std::vector<Piece> ByteByByte(const std::string& text, DWORD pauseMs) {
    std::vector<Piece> pieces;
    for (char c : text) pieces.push_back({std::string(1, c), pauseMs});
    return pieces;
}

TEST_F(KeptConnectionTest, TheNextRequestIsTakenHoweverItComes) {
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<std::string> queries;  // of the answers, in order
    };
    const std::string post = "POST /p?b HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n";
    const Case cases[] = {
        {"at once", {{Get("/n?now"), 0}}, {"now"}},
        {"within the host's short wait", {{Get("/n?soon"), 2}}, {"soon"}},
        {"after it", {{Get("/n?late"), 60}}, {"late"}},
        {"in three segments with pauses",
         {{"GET /n?three HTT", 1}, {"P/1.1\r\nHost: h\r\n", 3}, {"\r\n", 4}},
         {"three"}},
        {"a segment on each side of the short wait",
         {{"GET /n?across HTTP/1.1\r\n", 0}, {"Host: h\r\n\r\n", 30}},
         {"across"}},
        {"a byte at a time", ByteByByte(Get("/n?bytes"), 1), {"bytes"}},
        {"the body in a later segment", {{post, 0}, {"hello", 10}}, {"b"}},
        {"two requests in one write",
         {{Get("/n?first") + Get("/n?second"), 0}},
         {"first", "second"}},
        {"a request and the start of the next",
         {{Get("/n?whole") + "GET /n?rest HTTP/1.1\r\n", 2}, {"Host: h\r\n\r\n", 8}},
         {"whole", "rest"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kKeptPort));
        // The first answer puts the connection where the host waits for the next request.
        ASSERT_TRUE(c.Send(Get("/n?before")));
        ASSERT_EQ("before", Query(c.Read().body));
        for (const Piece& p : k.pieces) {
            if (p.pauseMs) Sleep(p.pauseMs);
            ASSERT_TRUE(c.Send(p.bytes));
        }
        for (const std::string& q : k.queries) {
            HttpResponse r = c.Read();
            ASSERT_EQ(200, r.status) << q;
            EXPECT_EQ(q, Query(r.body));
            if (q == "b") {
                EXPECT_NE(std::string::npos, r.body.find("\ndata=hello\n")) << r.body;
            }
        }
        ASSERT_TRUE(c.Send(Get("/n?after")));
        EXPECT_EQ("after", Query(c.Read().body));
    }
}

// A client that ends its side after an answer, at once or while the host waits for its next
// request or later, has its connection closed then, not after the idle time.
TEST_F(KeptConnectionTest, AClientThatEndsBetweenRequestsIsLetGoAtOnce) {
    for (DWORD pauseMs : {0u, 2u, 60u}) {
        SCOPED_TRACE(pauseMs);
        RawClient c(kKeptPort);
        ASSERT_TRUE(c.Connected());
        ASSERT_TRUE(c.Send(Get("/n?one")));
        ASSERT_EQ("one", Query(c.Answer()));
        if (pauseMs) Sleep(pauseMs);
        c.EndSending();
        char b;
        EXPECT_EQ(0, c.Receive(&b, 1));
    }
    // Half a request and then the end: no answer, the connection closed.
    RawClient c(kKeptPort);
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(Get("/n?one")));
    ASSERT_EQ("one", Query(c.Answer()));
    ASSERT_TRUE(c.Send("GET /n?half HTTP/1.1\r\n"));
    Sleep(2);
    c.EndSending();
    char b;
    EXPECT_EQ(0, c.Receive(&b, 1));
}

// An answer far larger than the socket buffers, to a client that stops reading for a while
// and then reads in small pieces with pauses: it arrives whole, and the connection goes on.
TEST_F(KeptConnectionTest, ALongAnswerReachesAClientThatReadsSlowly) {
    const size_t n = 20000000;
    RawClient c(kKeptPort);
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(Get("/sized?n=" + std::to_string(n))));
    Sleep(1500);
    std::string in;
    std::vector<char> buf(64 * 1024);
    size_t sinceRest = 0;
    while (in.size() < n) {
        int got = c.Receive(buf.data(), static_cast<int>(buf.size()));
        ASSERT_GT(got, 0) << in.size();
        in.append(buf.data(), got);
        sinceRest += got;
        if (sinceRest >= 2u << 20) {
            Sleep(100);
            sinceRest = 0;
        }
    }
    const size_t headEnd = in.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, headEnd);
    while (in.size() < headEnd + 4 + n) {
        int got = c.Receive(buf.data(), static_cast<int>(buf.size()));
        ASSERT_GT(got, 0) << in.size();
        in.append(buf.data(), got);
    }
    ASSERT_EQ(headEnd + 4 + n, in.size());
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i)
        if (in[headEnd + 4 + i] != static_cast<char>('a' + i % 26)) ++wrong;
    EXPECT_EQ(0u, wrong);
    ASSERT_TRUE(c.Send(Get("/n?next")));
    EXPECT_EQ("next", Query(c.Answer()));
}

// A client that does not read a long answer, or stops sending a long body, holds its thread
// no longer than the read time: the host gives up, and serves others meanwhile.
TEST(KeptConnection, ClientsThatStopHoldAThreadNoLongerThanTheReadTime) {
    ServerProcess host(HostCommand(kShortPort, L"--read-timeout 1000"), kShortPort);
    ASSERT_TRUE(host.Running()) << host.Output();
    {
        // ReadClient waits for the rest of the body for the read time, then fails, and the
        // connection ends without an answer.
        HttpClient stalled;
        ASSERT_TRUE(stalled.Connect(kShortPort));
        std::string request = Post("/body", std::string(100000, 'b'));
        ASSERT_TRUE(stalled.Send(request.substr(0, request.size() - 40000)));
        const ULONGLONG start = GetTickCount64();
        HttpResponse r = stalled.Read();
        const ULONGLONG ms = GetTickCount64() - start;
        EXPECT_FALSE(r.received);
        EXPECT_TRUE(stalled.PeerClosed());
        EXPECT_GE(ms, 900u);
        EXPECT_LT(ms, 20000u);  // the end came from the host, not the client's own time-out
    }
    const size_t n = 40000000;
    RawClient c(kShortPort);
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(Get("/sized?n=" + std::to_string(n))));
    HttpClient other;
    ASSERT_TRUE(other.Connect(kShortPort));
    ASSERT_TRUE(other.Send(Get("/n?other")));
    EXPECT_EQ("other", Query(other.Read().body));
    Sleep(3000);
    size_t received = 0;
    std::vector<char> buf(64 * 1024);
    int got;
    while ((got = c.Receive(buf.data(), static_cast<int>(buf.size()))) > 0) received += got;
    EXPECT_EQ(0, got) << "the connection did not end";
    EXPECT_LT(received, n);
    EXPECT_TRUE(host.Running()) << host.Output();
}

}  // namespace
