// The host as an extension sees it and as a client sees it, over real sockets.
#include "http_client.h"
#include "wine_test.h"

#include <httpext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Drives a running host process over sockets and judges it by the bytes that come back, mostly a
// text report in which the test extension writes down what it was given. Report turns that text
// into a map, so a test can compare single values by name. HostTest shares one host among its
// tests, and StrictHostTest shares a second one, on another port, with low limits. Both fixtures
// check after each test that their host still runs. Exchange serves tests that need one answer;
// tests about persistence, closing or timing hold their own HttpClient.
const unsigned short kPort = TestPort(0);
const unsigned short kStrictPort = TestPort(1);

// The root given here is the base of the translated paths expected below, such as
// C:\site\soap\calc for /soap/calc, so the two must change together. Further options go after it,
// separated by the space at its end.
std::wstring HostCommand(unsigned short port, const std::wstring& extra = std::wstring()) {
    return L"\"" + BinPath(L"ExtensionHost.exe") + L"\" \"" + BinPath(L"host_test_extension.dll") +
           L"\" --port " + std::to_wstring(port) + L" --root C:\\site " + extra;
}

// "key=value" lines of a report; "var NAME=value" lines land under "var NAME".
std::map<std::string, std::string> Report(const std::string& body) {
    std::map<std::string, std::string> m;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        // A last line without a line feed still counts: it ends at the end of the body, and pos
        // then moves one past the size, which ends the loop.
        if (nl == std::string::npos) nl = body.size();
        std::string line = body.substr(pos, nl - pos);
        // Only the first '=' or '!' splits the line, so a value may hold more of either. A '!'
        // stays in front of the value to tell an error code from text: "var HTTP_HOST!1413" is
        // stored as "!1413" under "var HTTP_HOST".
        size_t eq = line.find_first_of("=!");
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = (line[eq] == '!' ? "!" : "") + line.substr(eq + 1);
        pos = nl + 1;
    }
    // A name given twice keeps its last value, and looking up a name that is not in the map yields
    // an empty string.
    return m;
}

// EXPECT is used because the ASSERT macros return without a value and so need a void function. A
// failed connect is recorded and the read is still tried. The client lives only for this call, so
// nothing sent here tests a kept connection.
HttpResponse Exchange(unsigned short port, const std::string& request) {
    HttpClient c;
    EXPECT_TRUE(c.Connect(port));
    EXPECT_TRUE(c.Send(request));
    return c.Read();
}

class HostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { host_ = new ServerProcess(HostCommand(kPort), kPort); }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    // Running stays true when only the serving process crashes, since the host then starts
    // another, as the resilience tests show. This check therefore reports the end of the host
    // itself, with its output, against the test just run.
    void TearDown() override { EXPECT_TRUE(host_->Running()) << host_->Output(); }
    static ServerProcess* host_;
};
ServerProcess* HostTest::host_ = nullptr;

TEST_F(HostTest, ControlBlockCarriesTheRequest) {
    struct Case {
        // The fields are filled by position. total is text because it is compared with the report
        // as it stands: "11" is the length of "<a>body</a>".
        std::string request, method, query, pathInfo, translated, contentType, total, data;
    };
    // The path is decoded and cleaned while the query stays raw. In "/sub%20dir/./a/../file.txt"
    // the %20 becomes a space, "./" goes and "a/../" cancels out, which leaves "/sub
    // dir/file.txt"; the %41 in the first query stays as sent. The method keeps its case, and an
    // absolute target loses its scheme and host.
    const Case cases[] = {
        {Post("/soap/calc?x=1&y=%41", "<a>body</a>", "Content-Type: text/xml\r\n"), "POST",
         "x=1&y=%41", "/soap/calc", "C:\\site\\soap\\calc", "text/xml", "11", "<a>body</a>"},
        {Get("/sub%20dir/./a/../file.txt"), "GET", "", "/sub dir/file.txt",
         "C:\\site\\sub dir\\file.txt", "", "0", ""},
        {Get("/"), "GET", "", "/", "C:\\site\\", "", "0", ""},
        {"post /Lower HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nab", "post", "", "/Lower",
         "C:\\site\\Lower", "", "2", "ab"},
        {"GET http://example.test:8080/abs?q HTTP/1.1\r\nHost: example.test\r\n\r\n", "GET", "q",
         "/abs", "C:\\site\\abs", "", "0", ""},
        {"POST /mixed HTTP/1.1\r\nhOST: h\r\ncontent-LENGTH: 2\r\nCONTENT-type: a/b\r\n\r\nab",
         "POST", "", "/mixed", "C:\\site\\mixed", "a/b", "2", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        HttpResponse r = Exchange(kPort, c.request);
        ASSERT_EQ(200, r.status);
        auto m = Report(r.body);
        EXPECT_EQ(std::to_string(sizeof(EXTENSION_CONTROL_BLOCK)), m["cbSize"]);
        // The major version is in the high word and the minor in the low one, so 6.0 is 6 * 65536
        // = 393216.
        EXPECT_EQ(std::to_string(MAKELONG(0, 6)), m["dwVersion"]);
        EXPECT_EQ("set", m["connid"]);
        EXPECT_EQ(c.method, m["method"]);
        EXPECT_EQ(c.query, m["query"]);
        EXPECT_EQ(c.pathInfo, m["pathinfo"]);
        EXPECT_EQ(c.translated, m["pathtranslated"]);
        EXPECT_EQ(c.contentType, m["contenttype"]);
        EXPECT_EQ(c.total, m["total"]);
        EXPECT_EQ(std::to_string(c.data.size()), m["available"]);
        EXPECT_EQ(c.data, m["data"]);
        // The same facts are asked for again as server variables, so that the control block and
        // the variables cannot come to disagree.
        EXPECT_EQ(c.method, m["var REQUEST_METHOD"]);
        EXPECT_EQ(c.total, m["var CONTENT_LENGTH"]);
        EXPECT_EQ(c.contentType, m["var CONTENT_TYPE"]);
        EXPECT_EQ(c.query, m["var QUERY_STRING"]);
        EXPECT_EQ(c.pathInfo, m["var PATH_INFO"]);
    }
}

TEST_F(HostTest, ServerVariablesDescribeServerClientAndHeaders) {
    HttpResponse r =
        Exchange(kPort,
                 "GET /vars HTTP/1.1\r\nHost: example.test:8080\r\nX-Test-Header: some value \r\n"
                 "X-Repeated: one\r\nx-repeated: two\r\nSOAPAction: {IID}#Add\r\n\r\n");
    ASSERT_EQ(200, r.status);
    auto m = Report(r.body);
    EXPECT_EQ("", m["var SCRIPT_NAME"]);
    EXPECT_EQ("example.test", m["var SERVER_NAME"]);
    EXPECT_EQ(std::to_string(kPort), m["var SERVER_PORT"]);
    EXPECT_EQ("HTTP/1.1", m["var SERVER_PROTOCOL"]);
    EXPECT_EQ("127.0.0.1", m["var REMOTE_ADDR"]);
    EXPECT_EQ("example.test:8080", m["var HTTP_HOST"]);
    EXPECT_EQ("some value", m["var HTTP_X_TEST_HEADER"]);
    // Variable names are matched without regard to case.
    EXPECT_EQ("some value", m["var http_x_test_header"]);
    EXPECT_EQ("one, two", m["var HTTP_X_REPEATED"]);
    // A repeated header is joined with a comma when asked for by name, but stays as separate
    // entries here, in the order of arrival. The expected text has '|' between entries because
    // Report cuts at line feeds and would otherwise see only the first one.
    EXPECT_EQ(
        "HTTP_HOST:example.test:8080|HTTP_X_TEST_HEADER:some value|"
        "HTTP_X_REPEATED:one|HTTP_X_REPEATED:two|HTTP_SOAPACTION:{IID}#Add|",
        m["var ALL_HTTP"]);

    // HTTP/1.0 does not require a Host header, so this request without one is served, while the
    // strict tests expect 400 for the same under HTTP/1.1.
    HttpResponse old = Exchange(kPort, "GET /vars HTTP/1.0\r\n\r\n");
    ASSERT_EQ(200, old.status);
    auto m10 = Report(old.body);
    EXPECT_EQ("HTTP/1.0", m10["var SERVER_PROTOCOL"]);
    EXPECT_EQ("127.0.0.1", m10["var SERVER_NAME"]);  // no Host: the address served
    EXPECT_EQ("!" + std::to_string(ERROR_INVALID_INDEX), m10["var HTTP_HOST"]);
}

TEST_F(HostTest, GetServerVariableReportsSizesAndUnknownNames) {
    HttpResponse r = Exchange(kPort, Get("/probe"));
    ASSERT_EQ(200, r.status);
    auto m = Report(r.body);
    const std::string insufficient = std::to_string(ERROR_INSUFFICIENT_BUFFER);
    const std::string invalid = std::to_string(ERROR_INVALID_INDEX);
    // The values are the result of the call, the error code and the size. The size of 4 counts
    // "GET" and its terminating zero, and it must be given both when the call fails for want of
    // room and when the buffer fits exactly.
    EXPECT_EQ("0," + insufficient + ",4", m["sizequery"]);
    EXPECT_EQ("1,0,4,GET", m["exact"]);
    EXPECT_EQ("0," + insufficient + ",4", m["short"]);
    EXPECT_EQ("0," + invalid + ",256", m["unknown"]);
    EXPECT_EQ("0," + invalid + ",256", m["absentheader"]);
    EXPECT_EQ("0", m["badconn"]);
}

// FNV-1a in 32 bits: exclusive-or first, then multiply, with unsigned overflow wrapping. The loop
// variable must be unsigned char, or bytes from 0x80 up would be sign-extended and change the
// result. The extension reports its own hash of what it read, so both sides must compute the same
// one.
unsigned Fnv(const std::string& s) {
    unsigned h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

TEST_F(HostTest, BodiesBeyondTheBlockAreReadThroughReadClient) {
    // 49152 bytes is the most that comes in the control block, so the sizes cover an empty body, a
    // small one, one that just fills the block, one with a single byte left for ReadClient and one
    // that needs far more.
    for (size_t size : {size_t(0), size_t(10), size_t(49152), size_t(49153), size_t(300001)}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        // i * 7 alone repeats every 256 bytes, and the i / 251 term shifts each repeat: byte 0 is
        // 0 but byte 256 is 1. A block that is lost, doubled or swapped thus changes the hash.
        for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kPort));
        // Sent in pieces, so that the host has to wait for the later parts.
        std::string request = Post("/body", body);
        for (size_t pos = 0; pos < request.size(); pos += 70000)
            ASSERT_TRUE(c.Send(request.substr(pos, 70000)));
        HttpResponse r = c.Read();
        ASSERT_EQ(200, r.status);
        size_t available = size < 49152 ? size : 49152;
        // The count and the hash together show that the bytes from the block and those from
        // ReadClient join without a gap. "end=1,0" stands for a read at the end that succeeds and
        // gives no bytes.
        EXPECT_EQ("available=" + std::to_string(available) + " read=" + std::to_string(size) +
                      " hash=" + std::to_string(Fnv(body)) + " end=1,0",
                  r.body);
        // The connection carries on after the body.
        ASSERT_TRUE(c.Send(Get("/after")));
        EXPECT_EQ("/after", Report(c.Read().body)["pathinfo"]);
    }
}

// A chunked body reaches the extension decoded: whole in the block when it came whole with
// the first 48 KiB (with its length), else with a total of all ones and the rest through
// ReadClient, which says the end after the last chunk.
TEST_F(HostTest, ChunkedBodiesReachTheExtensionDecoded) {
    struct Case {
        size_t size, chunk;
        std::string total, contentLength;  // "!1413": not known (ERROR_INVALID_INDEX)
    };
    // The sizes lie on both sides of the 49152 byte limit: 49000 fits and its length is known,
    // while 49153 is one too many, so the total becomes 4294967295, which is 0xFFFFFFFF. The last
    // case also ends in a short chunk: 73 chunks of 4096 bytes leave 993.
    const Case cases[] = {
        {0, 1, "0", "0"},
        {10, 3, "10", "10"},
        {49000, 5000, "49000", "49000"},
        {49153, 49153, "4294967295", "!1413"},
        {300001, 4096, "4294967295", "!1413"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        std::string body(k.size, '\0');
        for (size_t i = 0; i < k.size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        std::string chunks;
        for (size_t at = 0; at < body.size(); at += k.chunk) {
            const std::string piece = body.substr(at, k.chunk);
            // Chunk sizes are written in hexadecimal: 5000 becomes "1388". A 64-bit size needs at
            // most 16 digits and the terminating zero, so 20 characters are enough.
            char size[20];
            snprintf(size, sizeof size, "%zx", piece.size());
            chunks += size + std::string("\r\n") + piece + "\r\n";
        }
        // The chunk of size zero ends the body and the empty line ends the message. Without them
        // the host would go on waiting for more.
        chunks += "0\r\n\r\n";
        const std::string head = "HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
        HttpClient c;
        ASSERT_TRUE(c.Connect(kPort));
        const std::string request = "POST /body " + head + chunks;
        for (size_t pos = 0; pos < request.size(); pos += 70000)
            ASSERT_TRUE(c.Send(request.substr(pos, 70000)));
        HttpResponse r = c.Read();
        ASSERT_EQ(200, r.status);
        const size_t available = k.size < 49152 ? k.size : 49152;
        EXPECT_EQ("available=" + std::to_string(available) + " read=" + std::to_string(k.size) +
                      " hash=" + std::to_string(Fnv(body)) + " end=1,0",
                  r.body);
        // What the control block says of the same body; the connection carries on after it.
        ASSERT_TRUE(c.Send("POST /block " + head + chunks));
        std::map<std::string, std::string> block = Report(c.Read().body);
        EXPECT_EQ(k.total, block["total"]);
        EXPECT_EQ(k.contentLength, block["var CONTENT_LENGTH"]);
    }
}

TEST_F(HostTest, ConnectionsPersistAcrossRequests) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.Send(Get("/one?i=" + std::to_string(i))));
        HttpResponse r = c.Read();
        ASSERT_EQ(200, r.status);
        EXPECT_EQ("i=" + std::to_string(i), Report(r.body)["query"]);
        EXPECT_EQ("", r.Header("Connection"));
    }
    // Two requests in one write, the first with a body the extension never reads.
    ASSERT_TRUE(c.Send(Post("/partial", std::string(60000, 'x')) + Get("/second")));
    // 60000 bytes are more than the block holds, so the host has to read and drop the rest itself.
    // Any of it left over would be taken for the start of the next request.
    HttpResponse first = c.Read();
    EXPECT_EQ("left the body unread", first.body);
    HttpResponse second = c.Read();
    EXPECT_EQ("/second", Report(second.body)["pathinfo"]);
    // The old header call keeps the connection when the extension asks for it on return.
    ASSERT_TRUE(c.Send(Get("/plain")));
    HttpResponse plain = c.Read();
    EXPECT_EQ("HTTP/1.1 201 Created", plain.statusLine);
    EXPECT_EQ("100done", plain.body);  // a second header and an unknown request are refused
    ASSERT_TRUE(c.Send(Get("/pending")));
    EXPECT_EQ("finished later", c.Read().body);
    ASSERT_TRUE(c.Send(Get("/async-write")));
    // Refusing the asynchronous write must not harm the connection; the request after it is served
    // on the same one.
    EXPECT_EQ("async=0," + std::to_string(ERROR_NOT_SUPPORTED), c.Read().body);
    ASSERT_TRUE(c.Send(Get("/last")));
    EXPECT_EQ("/last", Report(c.Read().body)["pathinfo"]);
}

// A balancer's health request is the host's own to answer, on a kept connection; other
// methods on that path, and other paths, still go to the extension.
TEST_F(HostTest, HealthRequestsAreAnsweredWithoutTheExtension) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    ASSERT_TRUE(c.Send(Get("/.health")));
    HttpResponse health = c.Read();
    EXPECT_EQ(200, health.status);
    EXPECT_EQ("ok\n", health.body);
    EXPECT_EQ("", health.Header("Connection"));
    ASSERT_TRUE(c.Send("HEAD /.health HTTP/1.1\r\nHost: h\r\n\r\n"));
    // The argument says that no body follows. The header still announces 3 bytes, the length of
    // "ok\n", and a reader that trusted it would wait for bytes that are not coming.
    HttpResponse head = c.Read(true);
    EXPECT_EQ(200, head.status);
    EXPECT_EQ("3", head.Header("Content-Length"));
    EXPECT_EQ("", head.body);
    for (const std::string& request :
         {Post("/.health", "x"), Get("/.health/more"), Get("/.healthy")}) {
        ASSERT_TRUE(c.Send(request));
        HttpResponse r = c.Read();
        EXPECT_EQ(200, r.status) << request;
        // A path in the report shows that the extension answered: the host's own "ok\n" has no '='
        // and would give an empty map.
        EXPECT_FALSE(Report(r.body)["pathinfo"].empty()) << request;
    }
    ASSERT_TRUE(c.Send("GET /.health HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ("close", c.Read().Header("Connection"));
    EXPECT_TRUE(c.PeerClosed());
}

TEST_F(HostTest, ConnectionsCloseWhenClientOrResponseSaysSo) {
    struct Case {
        std::string request;
        int status;
        std::string body;
    };
    // "close" must be found in a list, whatever its case and the spaces around it. HTTP/1.0 closes
    // unless asked otherwise, and an answer without a length can only be ended by closing. An
    // empty body here means that the body is not compared.
    const Case cases[] = {
        {Get("/one", "Connection: close\r\n"), 200, ""},
        {Get("/one", "Connection: Upgrade,  CLOSE \r\n"), 200, ""},
        {"GET /one HTTP/1.0\r\n\r\n", 200, ""},
        {Get("/plain?close"), 201, "100done"},
        {Get("/nolength"), 200, "until the end"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kPort));
        ASSERT_TRUE(c.Send(k.request));
        HttpResponse r = c.Read();
        EXPECT_EQ(k.status, r.status);
        if (!k.body.empty()) {
            EXPECT_EQ(k.body, r.body);
        }
        EXPECT_TRUE(c.PeerClosed());
    }
    // An HTTP/1.0 client that asks to keep the connection gets it kept.
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    ASSERT_TRUE(c.Send("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_EQ(200, c.Read().status);
    ASSERT_TRUE(c.Send("GET /b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_EQ("/b", Report(c.Read().body)["pathinfo"]);
}

TEST_F(HostTest, HeaderAndBodyOfAnyLengthArriveWhole) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    for (size_t n : {size_t{0}, size_t{1}, size_t{4000}, size_t{300000}, size_t{3000000}}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(c.Send(Get("/sized?n=" + std::to_string(n))));
        HttpResponse r = c.Read();
        ASSERT_EQ(200, r.status);
        EXPECT_EQ(std::to_string(n), r.Header("Content-Length"));
        ASSERT_EQ(n, r.body.size());
        // Wrong bytes are counted and checked once, so that a damaged answer of 3000000 bytes
        // gives one failure and not a flood of them.
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i)
            if (r.body[i] != static_cast<char>('a' + i % 26)) ++wrong;
        EXPECT_EQ(0u, wrong);
    }
    // One byte too many or too few in an earlier answer would upset the reading of this one.
    ASSERT_TRUE(c.Send(Get("/after-sized")));
    EXPECT_EQ("/after-sized", Report(c.Read().body)["pathinfo"]);
}

// Seconds since 1601 of an HTTP date ("Tue, 22 Dec 2026 09:18:40 GMT"); -1 when malformed.
long long HttpDateSeconds(const std::string& text) {
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char day[4] = "", month[4] = "";
    unsigned d = 0, y = 0, h = 0, m = 0, s = 0;
    // Each %3s needs a fourth character for the terminating zero. All seven fields must be read,
    // or the text is malformed.
    if (sscanf(text.c_str(), "%3s, %u %3s %u %u:%u:%u GMT", day, &d, month, &y, &h, &m, &s) != 7)
        return -1;
    const char* at = strstr(kMonths, month);
    // A month name starts at a multiple of three: "Dec" is at 33, and 33 / 3 + 1 gives 12. The
    // remainder test rejects matches across two names, such as "anF" at 1.
    if (!at || (at - kMonths) % 3) return -1;
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>((at - kMonths) / 3 + 1);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(m);
    t.wSecond = static_cast<WORD>(s);
    FILETIME f;
    // This call also rejects dates that do not exist, such as 31 February.
    if (!SystemTimeToFileTime(&t, &f)) return -1;
    // A FILETIME counts units of 100 ns, so 10000000 of them make a second. SecondsNow cuts off
    // the fraction in the same way, which makes the two comparable.
    return static_cast<long long>(
        (static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 10000000);
}

long long SecondsNow() {
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    return static_cast<long long>(
        (static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 10000000);
}

// However many answers one thread gives, each is dated with the second it was given in.
TEST_F(HostTest, EveryAnswerIsDatedWithItsOwnSecond) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    std::set<std::string> dates;
    // 3.5 seconds cross at least three changes of the second and so touch four different ones. The
    // test asks for three dates, which leaves one to spare.
    const ULONGLONG end = GetTickCount64() + 3500;
    while (GetTickCount64() < end) {
        // The two clock readings enclose the exchange, so the date must lie between them. A date
        // kept from an earlier answer falls behind this lower bound after a few seconds.
        const long long before = SecondsNow();
        ASSERT_TRUE(c.Send(Get("/dated")));
        HttpResponse r = c.Read();
        const long long after = SecondsNow();
        ASSERT_EQ(200, r.status);
        const std::string date = r.Header("Date");
        const long long at = HttpDateSeconds(date);
        ASSERT_NE(-1, at) << date;
        // A second of leeway on either side for clocks read in two processes.
        ASSERT_GE(at, before - 1) << date;
        ASSERT_LE(at, after + 1) << date;
        dates.insert(date);
        Sleep(20);
    }
    EXPECT_GE(dates.size(), 3u);
}

// Strings an extension frees go back to the heap: the serving process keeps no cache of them
// that would grow with every new length.
TEST_F(HostTest, StringsTheExtensionFreesAreNotKept) {
    HttpResponse r = Exchange(kPort, Get("/freed-strings"));
    ASSERT_EQ(200, r.status);
    const std::string held = Report(r.body)["held"];
    // Checked first because std::stoull throws on an empty string.
    ASSERT_FALSE(held.empty()) << r.body;
    // About 10 MiB were made and freed; a kept cache holds nearly all of it.
    EXPECT_LT(std::stoull(held), 1024u * 1024u) << held;
}

TEST_F(HostTest, WhatTheExtensionWritesGoesOutAsItIs) {
    struct Case {
        std::string path, expected;
    };
    const Case cases[] = {
        {"/raw", "raw text, no header"},
        {"/error-after-write", "half an answer"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kPort));
        ASSERT_TRUE(c.Send(Get(k.path)));
        // ReadAll is used because these answers may have no header to parse. The exact comparison
        // also shows that the host adds nothing: once bytes have gone out, a failure can no longer
        // be turned into a 500 answer.
        EXPECT_EQ(k.expected, c.ReadAll());
    }
}

TEST_F(HostTest, HeadIsAnsweredWithTheHeaderAlone) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    ASSERT_TRUE(c.Send(Get("/partial")));
    HttpResponse get = c.Read();
    ASSERT_EQ(200, get.status);
    ASSERT_FALSE(get.body.empty());
    // HEAD and GET in one write: the second answer must start right after the first header.
    ASSERT_TRUE(c.Send("HEAD /partial HTTP/1.1\r\nHost: h\r\n\r\n" + Get("/after-head")));
    HttpResponse head = c.Read(true);
    EXPECT_EQ(200, head.status);
    EXPECT_EQ(get.Header("Content-Length"), head.Header("Content-Length"));
    EXPECT_EQ(get.Header("Content-Type"), head.Header("Content-Type"));
    HttpResponse next = c.Read();
    // The whole status line is compared, since body bytes sent after the HEAD answer would appear
    // in front of it.
    EXPECT_EQ("HTTP/1.1 200 OK", next.statusLine);
    EXPECT_EQ("/after-head", Report(next.body)["pathinfo"]);

    // The host's own answers leave their body out as well.
    const std::string errors[] = {"HEAD /error HTTP/1.1\r\nHost: h\r\n\r\n",
                                  "HEAD /x HTTP/1.1\r\n\r\n"};
    // The first request fails in the extension and gets 500; the second lacks a Host header and
    // gets 400. After either header nothing more may come before the connection closes.
    for (const std::string& request : errors) {
        SCOPED_TRACE(request);
        HttpClient e;
        ASSERT_TRUE(e.Connect(kPort));
        ASSERT_TRUE(e.Send(request));
        HttpResponse r = e.Read(true);
        EXPECT_TRUE(r.status == 500 || r.status == 400) << r.statusLine;
        EXPECT_NE("", r.Header("Content-Length"));
        EXPECT_EQ("", e.ReadAll());
    }
}

TEST_F(HostTest, FailureWithNothingWrittenIsServerErrorAndClose) {
    HttpClient c;
    ASSERT_TRUE(c.Connect(kPort));
    ASSERT_TRUE(c.Send(Get("/error") + Get("/never")));
    // The second request was already sent together with the first, yet it must go unanswered:
    // after the 500 the connection closes.
    HttpResponse r = c.Read();
    EXPECT_EQ("HTTP/1.1 500 Server Error", r.statusLine);
    EXPECT_EQ("close", r.Header("Connection"));
    EXPECT_TRUE(c.PeerClosed());
}

TEST_F(HostTest, SixteenClientsAreServedAtOnce) {
    const int n = 16;
    std::vector<std::string> answers(n);
    std::vector<std::thread> clients;
    for (int i = 0; i < n; ++i) {
        // Each thread writes only its own element of a vector that is sized beforehand, so no lock
        // is needed. i is copied because the loop goes on changing it. A client that fails leaves
        // its answer empty or short, and the comparison after the joins reports it.
        clients.emplace_back([i, &answers] {
            HttpClient c;
            if (!c.Connect(kPort) || !c.Send(Get("/rendezvous?group=sixteen&n=16"))) return;
            answers[i] = c.Read().body;
            // ... and each connection goes on serving afterwards.
            if (c.Send(Get("/after"))) answers[i] += " " + Report(c.Read().body)["pathinfo"];
        });
    }
    for (auto& t : clients) t.join();
    for (int i = 0; i < n; ++i) EXPECT_EQ("met /after", answers[i]) << i;
}

TEST_F(HostTest, LogsOneLinePerRequest) {
    Exchange(kPort, Post("/logged/path?secret=1", "12345"));
    Exchange(kPort, Get("/error"));
    std::string out;
    // Log lines may arrive after the answer they describe, so the output is polled for up to 50 *
    // 100 ms, about 5 seconds.
    for (int i = 0; i < 50; ++i) {
        out = host_->Output();
        if (out.find("POST /logged/path") != std::string::npos &&
            out.find("GET /error 500") != std::string::npos)
            break;
        Sleep(100);
    }
    // method, path without the query, status, bytes sent, milliseconds
    size_t at = out.find("POST /logged/path 200 ");
    ASSERT_NE(std::string::npos, at) << out;
    std::string line = out.substr(at, out.find_first_of("\r\n", at) - at);
    unsigned bytes = 0, ms = 0;
    char tail = 0;
    // sscanf returns 2 only if the line ends after the two numbers; any further character would be
    // read into tail and make it 3.
    EXPECT_EQ(2, sscanf(line.c_str(), "POST /logged/path 200 %u %u%c", &bytes, &ms, &tail)) << line;
    EXPECT_GT(bytes, 100u);
    EXPECT_NE(std::string::npos, out.find("GET /error 500 ")) << out;
    EXPECT_EQ(std::string::npos, out.find("secret")) << out;
}

// A host with small limits, for the input it must refuse.
class StrictHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The limits are part of the expected results: a body of 100000 bytes passes and 100001
        // does not, and the one-second time-outs let the tests of silent clients finish quickly.
        host_ = new ServerProcess(
            HostCommand(kStrictPort, L"--max-body 100000 --idle-timeout 1000 --read-timeout 1000"),
            kStrictPort);
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    void TearDown() override {
        EXPECT_TRUE(host_->Running()) << host_->Output();
        // Running alone does not show that requests are still answered, so each test ends with a
        // normal request on a new connection.
        HttpResponse r = Exchange(kStrictPort, Get("/still-serving"));
        EXPECT_EQ("/still-serving", Report(r.body)["pathinfo"]);
    }
    static ServerProcess* host_;
};
ServerProcess* StrictHostTest::host_ = nullptr;

TEST_F(StrictHostTest, BadRequestsGetAClearStatusAndTheConnectionEnds) {
    // 16 KiB is 16384 bytes, so the 16400 letters exceed the limit by themselves, whatever else
    // the header block holds.
    const std::string longHeader = "X-Long: " + std::string(16400, 'a') + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The oversized chunk is refused on its announced size, before any data: 186a1 in hexadecimal
    // is 100001, one over the limit. The chunk that stops after its size line runs into the read
    // time-out and gets 408. "%2e%2e" must be decoded before the check for climbing, or it would
    // pass as a plain name.
    const Case cases[] = {
        {"header block over 16 KiB", Get("/x", longHeader), 431},
        {"request line over 16 KiB", Get("/" + std::string(16400, 'p')), 431},
        {"header block that never ends", "GET / HTTP/1.1\r\n" + std::string(17000, 'h'), 431},
        {"body over the limit", "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 100001\r\n\r\n",
         413},
        {"chunked body of a size that is no number",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunked body that stops",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n", 408},
        {"chunked body over the limit",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n186a1\r\n", 413},
        {"other transfer coding", "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
         501},
        {"no version", "GET /x\r\n\r\n", 400},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"two spaces", "GET  /x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"version 2", "GET /x HTTP/2.0\r\nHost: h\r\n\r\n", 505},
        {"no Host", "GET /x HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET /x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"header without colon", Get("/x", "Broken header\r\n"), 400},
        {"space before colon", Get("/x", "Name : v\r\n"), 400},
        {"folded header", Get("/x", "A: b\r\n  continued\r\n"), 400},
        {"control character", Get("/x", std::string("A: b\x01\r\n")), 400},
        {"bad length", "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 12a\r\n\r\n", 400},
        {"negative length", "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
        {"two lengths",
         "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"climb above the root", Get("/a/../../windows/win.ini"), 400},
        {"encoded climb", Get("/%2e%2e/x"), 400},
        {"bad escape", Get("/a%zz"), 400},
        {"encoded NUL", Get("/a%00b"), 400},
        {"backslash", Get("/a\\b"), 400},
        {"relative target", "GET x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"unknown expectation", Get("/x", "Expect: magic\r\n"), 417},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kStrictPort));
        // The result is not checked: the host may answer and close before it has taken the whole
        // request, so a failed send is no error here.
        c.Send(k.request);
        HttpResponse r = c.Read();
        EXPECT_EQ(k.status, r.status) << r.statusLine;
        EXPECT_EQ("close", r.Header("Connection"));
        EXPECT_TRUE(c.PeerClosed());
    }
}

TEST_F(StrictHostTest, BodiesUpToTheLimitAreServed) {
    std::string body(100000, 'b');
    HttpResponse r = Exchange(kStrictPort, Post("/body", body));
    EXPECT_EQ(200, r.status);
    EXPECT_NE(std::string::npos, r.body.find("read=100000")) << r.body;
    // A client that waits for "100 Continue" gets it before sending the body.
    HttpClient c;
    ASSERT_TRUE(c.Connect(kStrictPort));
    ASSERT_TRUE(
        c.Send("POST /body HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n"
               "Expect: 100-continue\r\n\r\n"));
    // The body goes out only after this interim answer. A host that waited in silence for the body
    // would run into its read time-out instead.
    EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", c.ReadUntil("\r\n\r\n"));
    ASSERT_TRUE(c.Send("hello"));
    HttpResponse cont = c.Read();
    EXPECT_EQ(200, cont.status);
    EXPECT_NE(std::string::npos, cont.body.find("read=5")) << cont.body;
}

TEST_F(StrictHostTest, IdleAndSlowClientsAreCut) {
    {
        // Connected and silent: let go without an answer.
        HttpClient c;
        ASSERT_TRUE(c.Connect(kStrictPort));
        // An empty result means that the host closed without sending even a 408, since no request
        // had begun.
        EXPECT_EQ("", c.ReadAll());
    }
    {
        // Kept alive after one request and then silent: let go as well.
        HttpClient c;
        ASSERT_TRUE(c.Connect(kStrictPort));
        ASSERT_TRUE(c.Send(Get("/one")));
        EXPECT_EQ(200, c.Read().status);
        EXPECT_TRUE(c.PeerClosed());
    }
    struct Case {
        const char* what;
        std::string partial;
    };
    // Here a request has begun, so the time-out is answered with 408 before the close. The first
    // case lacks the empty line that ends the header, and the second has sent 3 of its 10 body
    // bytes.
    const Case cases[] = {
        {"half a header", "GET /slow HTTP/1.1\r\nHost: h\r\n"},
        {"half a body", "POST /slow HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HttpClient c;
        ASSERT_TRUE(c.Connect(kStrictPort));
        ASSERT_TRUE(c.Send(k.partial));
        HttpResponse r = c.Read();
        EXPECT_EQ(408, r.status);
        EXPECT_TRUE(c.PeerClosed());
    }
}

}  // namespace
