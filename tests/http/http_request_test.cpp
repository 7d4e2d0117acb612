// The HTTP request against a scripted Winsock server: framing of requests and responses,
// the connection pool, and the failures a caller must get promptly.
#include "http_request.h"
#include "errors.h"
#include "http_body.h"
#include "text_conversion.h"

#include "scripted_server.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace quenby;
using namespace quenby::test;
using quenby::xml::HttpRequest;

namespace {

// Declared before kUrl, which is built from it; globals in one file are initialised in order.
const unsigned short kPort = TestPort(0);
const std::wstring kUrl = L"http://" + LocalAddress(kPort) + L"/Calc";

// Sends the body back, so a test can tell which request a response belongs to.
ScriptedAnswer Echo(const ReceivedRequest& r) { return {LengthResponse(200, r.body)}; }

// One synchronous exchange. A URL refused by Open returns its error and nothing is sent; a request
// object may be passed in again for the next exchange.
HRESULT Post(HttpRequest& req, const std::wstring& url, const std::string& body) {
    HRESULT hr = req.Open("POST", Utf8FromWide(url), false);
    if (FAILED(hr)) return hr;
    return req.SendBytes(body);
}

// The response's text as the surrogate decodes it: its bytes in the charset its
// Content-Type names.
std::wstring ResponseText(const HttpRequest& req) {
    return quenby::xml::BodyText(req.ResponseBytes(), req.ResponseHeader("Content-Type"));
}

TEST(HttpRequest, WritesRequestLineHostAndHeadersOnceWithoutPostAndHostHeaders) {
    ScriptedServer server(kPort, Echo);
    HttpRequest req;
    ASSERT_EQ(S_OK, req.Open("POST", Utf8FromWide(kUrl + L"?x=1"), false));
    // POST and HOST are accepted as header names but must not reach the wire; the list compared
    // below has neither, apart from the one Host line the request writes itself.
    ASSERT_EQ(S_OK, req.SetRequestHeader("POST", " /Calc HTTP/1.1"));
    ASSERT_EQ(S_OK, req.SetRequestHeader("HOST", Utf8FromWide(kUrl)));
    ASSERT_EQ(S_OK, req.SetRequestHeader("Content-Type", "text/xml; charset=utf-8"));
    ASSERT_EQ(S_OK, req.SetRequestHeader("SOAPAction", "{ABC}#Add"));
    // The accented letter takes two bytes in UTF-8, so the body is 3 + 2 + 4 = 9 bytes, the
    // Content-Length expected below.
    ASSERT_EQ(S_OK, req.SendBytes(Utf8FromWide(L"<a>\u00e9</a>")));
    EXPECT_EQ(200, req.Status());
    auto got = server.Requests();
    ASSERT_EQ(1u, got.size());
    // Position 0 means the head begins with this line, not merely that it contains it.
    EXPECT_EQ(0u, got[0].head.find("POST /Calc?x=1 HTTP/1.1\r\n")) << got[0].head;
    std::vector<std::string> expected = {"Host: " + WideToAnsi(LocalAddress(kPort)),
                                         "Content-Type: text/xml; charset=utf-8",
                                         "SOAPAction: {ABC}#Add", "Content-Length: 9"};
    // Comparing the whole list also catches repeated, added or reordered headers.
    EXPECT_EQ(expected, HeaderLines(got[0].head));
    EXPECT_EQ("<a>\xc3\xa9</a>", got[0].body);
    EXPECT_EQ(L"<a>\u00e9</a>", ResponseText(req));
}

TEST(HttpRequest, RefusesHeadersThatWouldBreakTheRequest) {
    HttpRequest req;
    EXPECT_EQ(E_UNEXPECTED, req.SetRequestHeader("A", "b"));  // before open
    ASSERT_EQ(S_OK, req.Open("POST", Utf8FromWide(kUrl), false));
    // A line break in a value would start a header of its own. A colon in the name or an empty
    // name, tried next, would also change how the line is read.
    EXPECT_EQ(E_INVALIDARG, req.SetRequestHeader("A", "b\r\nInjected: 1"));
    EXPECT_EQ(E_INVALIDARG, req.SetRequestHeader("A: b", "c"));
    EXPECT_EQ(E_INVALIDARG, req.SetRequestHeader("", "c"));
    // The last argument asks for an asynchronous exchange, which is refused at Open.
    EXPECT_EQ(E_INVALIDARG, req.Open("POST", Utf8FromWide(kUrl), true));
}

TEST(HttpRequest, KeepsOneConnectionForSuccessiveExchanges) {
    ScriptedServer server(kPort, Echo);
    HttpRequest req;
    for (int i = 0; i < 5; ++i) {
        const std::string body = "body " + std::to_string(i);
        ASSERT_EQ(S_OK, Post(req, kUrl, body));
        EXPECT_EQ(200, req.Status());
        EXPECT_EQ(body, req.ResponseBytes());
    }
    EXPECT_EQ(1, server.Connections());
    // The index counts from 1 on each connection, so the fifth request on a single connection has
    // 5.
    EXPECT_EQ(5, server.Requests().back().indexOnConnection);
}

TEST(HttpRequest, ReadsEveryResponseFraming) {
    struct Case {
        const char* name;
        std::string bytes;
        bool closeAfter;
        long status;
        std::string body;
        int connectionsAfterTwo;  // a response the connection delimits cannot be reused
    };
    // In the chunked case the sizes 5, 1 and 6 give "hello" + "," + " world"; the chunk extension
    // and the trailer must not show up in the body. The interim case has a 100 response that must
    // be skipped to reach the real one.
    const Case cases[] = {
        {"length", LengthResponse(500, "fault"), false, 500, "fault", 1},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n1\r\n,\r\n"
         "6\r\n world\r\n0\r\nTrailer: x\r\n\r\n",
         false, 200, "hello, world", 1},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end", true, 200, "to the end",
         2},
        {"http10", "HTTP/1.0 404 Not Found\r\n\r\nmissing", true, 404, "missing", 2},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\n" + LengthResponse(200, "after"), false, 200,
         "after", 1},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so Connections() starts from zero.
        ScriptedServer server(kPort, [&](const ReceivedRequest&) {
            return ScriptedAnswer{c.bytes, c.closeAfter};
        });
        HttpRequest req;
        // The second post shows whether the first response was read exactly to its end: leftover
        // bytes would spoil the next answer or cost a new connection.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(S_OK, Post(req, kUrl, "x")) << c.name;
            EXPECT_EQ(c.status, req.Status()) << c.name;
            EXPECT_EQ(c.body, req.ResponseBytes()) << c.name;
        }
        EXPECT_EQ(c.connectionsAfterTwo, server.Connections()) << c.name;
    }
}

TEST(HttpRequest, ReconnectsWhenTheServerDroppedAKeptConnection) {
    // The server answers as if it kept the connection, then closes it.
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        return ScriptedAnswer{LengthResponse(200, r.body), true};
    });
    HttpRequest req;
    ASSERT_EQ(S_OK, Post(req, kUrl, "one"));
    // Time for the close to reach the client, so that it can be noticed before the second request
    // is written.
    Sleep(50);
    ASSERT_EQ(S_OK, Post(req, kUrl, "two"));
    EXPECT_EQ("two", req.ResponseBytes());
    EXPECT_EQ(2, server.Connections());
}

TEST(HttpRequest, AKeptConnectionHoldingBytesNobodyAskedForIsLeft) {
    // A hand-driven server: the first connection answers, then sends bytes unasked; the
    // second answers the next request.
    SOCKET listener = ListenOnLoopback(kPort);
    std::atomic<int> served{0};
    std::thread peer([&] {
        auto answer = [&](SOCKET s, const std::string& then) {
            std::string got;
            char chunk[4096];
            // A request may arrive in several pieces, so reading goes on until one of the two
            // known bodies has turned up.
            while (got.find("one") == std::string::npos && got.find("two") == std::string::npos) {
                int n = recv(s, chunk, sizeof(chunk), 0);
                if (n <= 0) return;
                got.append(chunk, static_cast<size_t>(n));
            }
            // Both bodies are three letters long, so the last three bytes received are the body to
            // send back.
            const std::string reply = LengthResponse(200, got.substr(got.size() - 3));
            send(s, reply.data(), static_cast<int>(reply.size()), 0);
            ++served;
            if (!then.empty()) {
                // Holds the extra bytes back until the client has read its answer and the
                // connection lies idle.
                Sleep(100);
                send(s, then.data(), static_cast<int>(then.size()), 0);
            }
        };
        // A client that used the first connection again never comes back: not waited for.
        auto next = [&]() -> SOCKET {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener, &set);
            // After five seconds without a client next() gives INVALID_SOCKET, so the thread ends
            // and the join below cannot hang.
            timeval limit{5, 0};
            return select(0, &set, nullptr, nullptr, &limit) == 1
                       ? accept(listener, nullptr, nullptr)
                       : INVALID_SOCKET;
        };
        SOCKET first = next();
        // The extra bytes form a complete response. A client that used this connection again would
        // take "stray" for the answer to "two".
        answer(first, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray");
        SOCKET second = next();
        if (second != INVALID_SOCKET) answer(second, "");
        Sleep(200);
        closesocket(second);
        closesocket(first);
    });
    HttpRequest req;
    req.SetTimeout(5000);
    ASSERT_EQ(S_OK, Post(req, kUrl, "one"));
    EXPECT_EQ("one", req.ResponseBytes());
    Sleep(400);  // the unasked bytes are in
    // EXPECT and not ASSERT: returning here would destroy a thread not yet joined, which ends the
    // whole process.
    EXPECT_EQ(S_OK, Post(req, kUrl, "two"));
    EXPECT_EQ("two", req.ResponseBytes());
    // Joined before the listener is closed, because the thread still selects and accepts on it.
    peer.join();
    closesocket(listener);
    EXPECT_EQ(2, served.load());
}

TEST(HttpRequest, ARequestIsNeverWrittenTwice) {
    // The server reads the requests it is told to drop and closes without a word.
    struct Case {
        const char* name;
        std::vector<int> dropped;      // request numbers, 1 for the first
        std::vector<HRESULT> results;  // of each post in turn
        size_t requestsSeen;
    };
    // In the second case request 1 is answered and request 2 dropped on the same connection. That
    // post must fail and the third succeed, making 3 requests seen; a silent retry would make it 4
    // and hide the failure.
    const Case cases[] = {
        {"on a new connection", {1}, {quenby::xml::kBadResponse, S_OK}, 2},
        {"on a kept connection", {2}, {S_OK, quenby::xml::kBadResponse, S_OK}, 3},
    };
    for (const auto& c : cases) {
        std::atomic<int> seen{0};
        ScriptedServer server(kPort, [&](const ReceivedRequest& r) {
            // Numbers the requests across all connections, so a resent one would take a number of
            // its own.
            const int n = ++seen;
            if (std::find(c.dropped.begin(), c.dropped.end(), n) != c.dropped.end())
                return ScriptedAnswer{"", true};
            return Echo(r);
        });
        HttpRequest req;
        // EXPECT lets the remaining posts run after a mismatch, so the count below still covers
        // the whole sequence.
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(c.results[i], Post(req, kUrl, "call " + std::to_string(i))) << c.name << i;
        EXPECT_EQ(c.requestsSeen, server.Requests().size()) << c.name;
    }
}

TEST(HttpRequest, TimeOutEndsTheExchangeAndItsConnection) {
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        ScriptedAnswer a = Echo(r);
        // Only this body is delayed, and well past the 200 ms time-out set below.
        if (r.body == "slow") a.delayMs = 1500;
        return a;
    });
    HttpRequest req;
    req.SetTimeout(200);
    // Opens the connection, so the slow exchange runs on a kept one and the total below is 2 and
    // not 3.
    ASSERT_EQ(S_OK, Post(req, kUrl, "quick"));
    const DWORD start = GetTickCount();
    EXPECT_EQ(quenby::xml::kTimedOut, Post(req, kUrl, "slow"));
    // The limit lies under the server's 1500 ms delay, so passing means the time-out ended the
    // wait and not the late answer. The unsigned difference holds even when the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 1400u);
    // The connection that timed out is not kept: the next exchange has a new one.
    ASSERT_EQ(S_OK, Post(req, kUrl, "after"));
    EXPECT_EQ("after", req.ResponseBytes());
    EXPECT_EQ(2, server.Connections());
}

TEST(HttpRequest, ConnectionEndingInsideAResponseIsAFailure) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        // Announces 50 bytes, sends 5 and closes. The short body must be reported as a failure and
        // not handed over as complete.
        return ScriptedAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", true};
    });
    HttpRequest req;
    EXPECT_EQ(quenby::xml::kBadResponse, Post(req, kUrl, "x"));
    // On a second port, since the first server is still listening on its own. Its answer does not
    // begin with an HTTP status line.
    ScriptedServer garbage(TestPort(1), [](const ReceivedRequest&) {
        return ScriptedAnswer{"SSH-2.0-nonsense\r\n\r\n", true};
    });
    EXPECT_EQ(quenby::xml::kBadResponse,
              Post(req, L"http://" + LocalAddress(TestPort(1)) + L"/", "x"));
}

TEST(HttpRequest, RefusedConnectionFailsWithItsError) {
    HttpRequest req;
    EXPECT_EQ(HResultFromWin32(WSAECONNREFUSED),
              Post(req, L"http://" + LocalAddress(TestPort(9)) + L"/", "x"));
}

TEST(HttpRequest, UrlsItCannotServeFailAtOpen) {
    struct Case {
        const char* url;
        HRESULT hr;
    };
    // httpx catches a test of the scheme by prefix alone, and 99999 is beyond the largest port,
    // 65535. An address with no scheme at all counts as an invalid URL, not as an unknown scheme.
    const Case cases[] = {
        {"ftp://127.0.0.1/x", quenby::xml::kUnknownScheme},
        {"httpx://127.0.0.1/x", quenby::xml::kUnknownScheme},
        {"https://user:pw@host/", quenby::xml::kInvalidUrl},
        {"http://", quenby::xml::kInvalidUrl},
        {"http:///path", quenby::xml::kInvalidUrl},
        {"http://:8080/path", quenby::xml::kInvalidUrl},
        {"http://host:99999/", quenby::xml::kInvalidUrl},
        {"http://host:/", quenby::xml::kInvalidUrl},
        {"http://user:pw@host/", quenby::xml::kInvalidUrl},
        {"127.0.0.1/Calc", quenby::xml::kInvalidUrl},
        {"", quenby::xml::kInvalidUrl},
    };
    for (const auto& c : cases) {
        HttpRequest req;
        EXPECT_EQ(c.hr, req.Open("POST", c.url, false)) << c.url;
        // A failed Open leaves nothing to send, so the send is refused as it would be before any
        // Open.
        EXPECT_EQ(E_UNEXPECTED, req.SendBytes("x")) << c.url;
    }
    quenby::xml::Url u;
    // The scheme is matched without regard to case, the host keeps its spelling, and a missing
    // path becomes "/".
    ASSERT_EQ(S_OK, quenby::xml::ParseUrl("HTTP://Example:8080", u));
    EXPECT_EQ("Example", u.host);
    EXPECT_EQ(8080, u.port);
    EXPECT_EQ("/", u.path);
    EXPECT_FALSE(u.secure);
    struct Port {
        const char* url;
        bool secure;
        unsigned short port;
    };
    // A URL without a port gets 443 or 80 by its scheme; a port it names wins. The same u is
    // filled each time, so a field left over from the URL before would show.
    for (const Port& p : {Port{"https://h/x", true, 443}, Port{"HTTPS://h:8443", true, 8443},
                          Port{"http://h/x", false, 80}}) {
        ASSERT_EQ(S_OK, quenby::xml::ParseUrl(std::string(p.url), u)) << p.url;
        EXPECT_EQ(p.secure, u.secure) << p.url;
        EXPECT_EQ(p.port, u.port) << p.url;
    }
}

// A server that takes the connection and never answers the handshake holds the exchange
// no longer than its time-out.
TEST(HttpRequest, TheTlsHandshakeIsInsideTheTimeOut) {
    ScriptedServer silent(kPort, [](const ReceivedRequest&) { return ScriptedAnswer{}; });
    HttpRequest req;
    req.SetTimeout(300);
    const DWORD start = GetTickCount();
    EXPECT_EQ(quenby::xml::kTimedOut, Post(req, L"https://" + LocalAddress(kPort) + L"/", "x"));
    // Well above the 300 ms time-out to allow for a slow machine, yet low enough to catch a
    // handshake that waits without limit.
    EXPECT_LT(GetTickCount() - start, 2000u);
}

TEST(HttpRequest, ReadsTheResponseInTheCharsetItNames) {
    struct Case {
        std::string contentType;
        std::string bytes;
        std::wstring text;
    };
    // With no charset named the bytes are read as UTF-8, and a leading byte order mark is dropped.
    // A quoted charset name counts like a bare one. The UTF-16 bytes are low byte first and need
    // an explicit length of 4, since a plain literal would end at its first zero.
    const Case cases[] = {
        {"", "\xc3\xa9\xe2\x82\xac", L"\u00e9\u20ac"},
        {"Content-Type: text/xml\r\n", "\xef\xbb\xbf<a/>", L"<a/>"},
        {"Content-Type: text/xml; charset=utf-8\r\n", "\xc3\xa9", L"\u00e9"},
        {"Content-Type: text/xml; charset=ISO-8859-1\r\n", "\xe9", L"\u00e9"},
        {"Content-Type: text/xml; charset=\"windows-1252\"\r\n", "\x80", L"\u20ac"},
        {"Content-Type: text/xml; charset=utf-16\r\n", std::string("a\0\xe9\0", 4), L"a\u00e9"},
    };
    for (const auto& c : cases) {
        ScriptedServer server(kPort, [&](const ReceivedRequest&) {
            return ScriptedAnswer{LengthResponse(200, c.bytes, c.contentType)};
        });
        HttpRequest req;
        ASSERT_EQ(S_OK, Post(req, kUrl, "x"));
        EXPECT_EQ(c.text, ResponseText(req)) << c.contentType;
    }
}

TEST(HttpRequest, ConcurrentCallersShareThePoolSafely) {
    ScriptedServer server(kPort, Echo);
    constexpr int kThreads = 8, kCalls = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; what is captured by reference
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread has its own request object, so the connection pool is what they share.
            HttpRequest req;
            for (int i = 0; i < kCalls; ++i) {
                // Unique to thread and call, such as "3/17", so a response delivered to the wrong
                // caller is noticed.
                const std::string body = std::to_string(t) + "/" + std::to_string(i);
                if (Post(req, kUrl, body) != S_OK || req.ResponseBytes() != body) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, wrong.load());
    // 8 * 40 = 320: no request was lost and none was written twice.
    EXPECT_EQ(static_cast<size_t>(kThreads * kCalls), server.Requests().size());
    // At most eight exchanges run at once, so a pool that reuses its connections needs no more
    // than eight.
    EXPECT_LE(server.Connections(), kThreads);
}

}  // namespace
