// SOAP posts whose body comes in the chunked transfer coding, to Portico in the web server,
// whose body limit here is 60,000 bytes.
#include "http_client.h"
#include "invalid_request_fault.h"
#include "portico_host.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

namespace {

// extension_http_test.cpp takes TestPort(0) for its own host, so a further suite that starts one
// needs an argument other than these two.
const unsigned short kPort = TestPort(1);
constexpr size_t kLimit = 60000;

std::string Hex(size_t n, bool upper = false) {
    // Twenty characters hold the longest 64-bit size, 16 hex digits, and the terminator. kLimit
    // comes out as "ea60", or as "EA60" with `upper` set.
    char text[20];
    std::snprintf(text, sizeof text, upper ? "%zX" : "%zx", n);
    return text;
}

// The head of a chunked post of Add, without its body.
std::string ChunkedHead(const std::string& transferEncoding = "chunked",
                        const std::string& extra = std::string()) {
    // Each line in `extra` must bring its own CR LF, because the empty line that ends the head
    // follows it directly. No Content-Length is written unless a case passes one in `extra`.
    return "POST /soap/Portico.dll HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: " +
           CalculatorAddAction() + "\r\nTransfer-Encoding: " + transferEncoding + "\r\n" + extra +
           "\r\n";
}

// The body in chunks of `size` bytes (the last one shorter), each size line ending with
// `extension`, then the last chunk and the trailer fields.
std::string Chunks(const std::string& body, size_t size, const std::string& extension = "",
                   const std::string& trailer = "") {
    std::string out;
    for (size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        out += Hex(piece.size()) + extension + "\r\n" + piece + "\r\n";
    }
    // Each trailer field must end with its own CR LF. Without extension and trailer this ending is
    // exactly five bytes, 0 CR LF CR LF, which AFaultPastTheFirstPartFailsTheRead counts on when
    // it cuts them off.
    return out + "0" + extension + "\r\n" + trailer + "\r\n";
}

std::string AddBody(const std::string& a, const std::string& b) {
    return RequestText(CalculatorAdd(a, b));
}

// Blanks after the envelope take a body past the part that comes with the control block.
std::string LongAddBody(size_t size) {
    // The sum to expect from this body is 42. `size` must not be less than the envelope's own
    // length, or the subtraction below wraps round to a huge count of blanks.
    std::string body = AddBody("20", "22");
    return body + std::string(size - body.size(), ' ');
}

// One host process serves the whole suite, so a test must leave it able to answer the next one.
// The statics own their objects through plain pointers and are released in the reverse of the
// order they were made in.
class ChunkedPosts : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        com_ = new ComInit();
        served_ = new ServedObjects();
        ASSERT_EQ(S_OK, served_->ServeSampleCalculator());
        // The host gets the same kLimit that the cases compute their sizes from, so changing the
        // constant moves both together.
        host_ = StartPorticoHost(kPort, L"--max-body " + std::to_wstring(kLimit)).release();
        ASSERT_TRUE(host_->Running()) << host_->Output();
    }
    static void TearDownTestSuite() {
        delete host_;
        delete served_;
        delete com_;
    }
    // Checked after each test, so that a host that died is reported with the test that brought it
    // down.
    void TearDown() override { EXPECT_TRUE(host_->Running()) << host_->Output(); }

    // Sends the request in pieces of `piece` bytes (all at once for 0), a moment apart.
    static HttpResponse Send(HttpClient& client, const std::string& request, size_t piece) {
        if (!piece) {
            EXPECT_TRUE(client.Send(request));
        } else {
            // The pause makes it likely that the server sees the pieces as separate reads. A
            // request of 1,000 bytes in pieces of 5 makes 200 writes and takes at least 400 ms.
            for (size_t at = 0; at < request.size(); at += piece) {
                EXPECT_TRUE(client.Send(request.substr(at, piece)));
                Sleep(2);
            }
        }
        return client.Read();
    }

    static ComInit* com_;
    static ServedObjects* served_;
    static ServerProcess* host_;
};

ComInit* ChunkedPosts::com_ = nullptr;
ServedObjects* ChunkedPosts::served_ = nullptr;
ServerProcess* ChunkedPosts::host_ = nullptr;

}  // namespace

TEST_F(ChunkedPosts, AreAnsweredAsTheSameBodyWithALength) {
    const std::string add = AddBody("2", "3");
    struct Case {
        const char* what;
        std::string request;
        size_t piece;
        const char* sum;
    };
    // Writes of 5 bytes split size lines, extensions and line ends of 64-byte chunks. In the last
    // case a chunk takes 1,007 bytes on the wire (3e8, CR LF, 1,000 bytes, CR LF), so writes of
    // 1,001 end at a different place in successive chunks. Its body is exactly kLimit long, which
    // shows that the limit itself is still accepted.
    const Case cases[] = {
        {"one chunk", ChunkedHead() + Chunks(add, add.size()), 0, "5"},
        {"chunks of 7 bytes", ChunkedHead() + Chunks(add, 7), 0, "5"},
        {"chunks of one byte", ChunkedHead() + Chunks(add, 1), 0, "5"},
        {"sizes in capitals with leading zeros",
         ChunkedHead() + "0000" + Hex(add.size(), true) + "\r\n" + add + "\r\n000\r\n\r\n", 0, "5"},
        {"chunk extensions", ChunkedHead() + Chunks(add, 100, ";name=value;flag;q=\"a b;c\""), 0,
         "5"},
        {"blanks before an extension", ChunkedHead() + Chunks(add, 100, " \t;x=1"), 0, "5"},
        {"trailer fields", ChunkedHead() + Chunks(add, 100, "", "X-Sum: 5\r\nX-Other:\tyes\r\n"), 0,
         "5"},
        {"coding named in capitals", ChunkedHead("CHUNKED") + Chunks(add, 50), 0, "5"},
        {"split across writes", ChunkedHead() + Chunks(add, 64, ";e=1", "T: 1\r\n"), 5, "5"},
        {"waiting for 100 Continue",
         ChunkedHead("chunked", "Expect: 100-continue\r\n") + Chunks(add, 64), 0, "5"},
        {"past the part the control block carries",
         ChunkedHead() + Chunks(LongAddBody(55000), 4000), 0, "42"},
        {"past it in writes of its chunks", ChunkedHead() + Chunks(LongAddBody(kLimit), 1000), 1001,
         "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient client;
        ASSERT_TRUE(client.Connect(kPort));
        HttpResponse r = Send(client, c.request, c.piece);
        ASSERT_EQ(200, r.status) << r.statusLine << r.body;
        EXPECT_EQ(c.sum, ReadResponse(r.body).Value("sum")) << r.body;
        EXPECT_EQ("0", ReadResponse(r.body).Value("return"));
    }
}

TEST_F(ChunkedPosts, OverTheLimitOrMalformedAreRefused) {
    const std::string add = AddBody("2", "3");
    const std::string head = ChunkedHead();
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The first two cases declare 60,001 bytes, at once or as 30,000 and 30,001, and do not send
    // them all, so the refusal has to come from the size line. In "1 0" the 16 bytes of data would
    // fit if the blank were skipped, which leaves the blank as the one fault.
    const Case cases[] = {
        {"one chunk over the limit", head + Hex(kLimit + 1) + "\r\n" + std::string(1000, ' '), 413},
        {"chunks that add up past the limit",
         head + Hex(30000) + "\r\n" + LongAddBody(30000) + "\r\n" + Hex(30001) + "\r\n", 413},
        {"size that is no number", head + "zz\r\n" + add + "\r\n0\r\n\r\n", 400},
        {"negative size", head + "-5\r\nabcde\r\n0\r\n\r\n", 400},
        {"size line without CR", head + Hex(add.size()) + "\n" + add + "\r\n0\r\n\r\n", 400},
        {"no line end after a chunk", head + "5\r\nabcdefg\r\n0\r\n\r\n", 400},
        {"blank inside a size", head + "1 0\r\n" + std::string(16, 'x') + "\r\n0\r\n\r\n", 400},
        {"size line over 4 KiB", head + "5;" + std::string(5000, 'e') + "\r\nabcde\r\n0\r\n\r\n",
         400},
        {"control character in an extension", head + "5;a\x01\r\nabcde\r\n0\r\n\r\n", 400},
        {"trailer without a colon", head + Chunks(add, 100, "", "Broken\r\n"), 400},
        {"folded trailer", head + Chunks(add, 100, "", "A: b\r\n continued\r\n"), 400},
        {"trailer fields over 16 KiB",
         head + Chunks(add, 100, "", "T: " + std::string(17000, 't') + "\r\n"), 400},
        {"also a Content-Length",
         ChunkedHead("chunked", "Content-Length: " + std::to_string(add.size()) + "\r\n") +
             Chunks(add, 100),
         400},
        {"chunked twice", ChunkedHead("chunked, chunked") + Chunks(add, 100), 400},
        {"another coding before it", ChunkedHead("gzip, chunked") + Chunks(add, 100), 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient client;
        ASSERT_TRUE(client.Connect(kPort));
        HttpResponse r = Send(client, c.request, 0);
        EXPECT_EQ(c.status, r.status) << r.statusLine << r.body;
        // Once the framing is in doubt or the body is left unread, nothing tells where a next
        // request would begin, so the connection must end with the refusal.
        EXPECT_EQ("close", r.Header("Connection"));
        EXPECT_TRUE(client.PeerClosed());
    }
}

// Past the part of the body that comes with the control block, the extension reads on: a
// fault found there fails its read, and Portico refuses the request as one it could not read.
TEST_F(ChunkedPosts, AFaultPastTheFirstPartFailsTheRead) {
    const std::string head = ChunkedHead();
    const std::string first = Chunks(LongAddBody(50000), 5000);
    // Ten good chunks carry 50,000 bytes; their last chunk is cut off and a bad size line put in
    // its place. "zz" is no number, and a further 60,000 would make 110,000, past the limit. Early
    // in a body the same faults get 400 and 413.
    const std::string cases[] = {
        first.substr(0, first.size() - 5) + "zz\r\n\r\n",
        first.substr(0, first.size() - 5) + Hex(kLimit) + "\r\n",
    };
    for (const std::string& body : cases) {
        HttpClient client;
        ASSERT_TRUE(client.Connect(kPort));
        HttpResponse r = Send(client, head + body, 0);
        EXPECT_EQ(500, r.status) << r.statusLine;
        EXPECT_EQ(quenby::extension::InvalidRequestFault, r.body);
        EXPECT_TRUE(client.PeerClosed());
    }
}

// The bytes after the last chunk are the next request on the connection.
TEST_F(ChunkedPosts, TheConnectionCarriesTheNextRequest) {
    const std::string add = AddBody("2", "3");
    HttpClient client;
    ASSERT_TRUE(client.Connect(kPort));
    // Both requests go out in one write, so bytes of the second can arrive together with the end
    // of the first. The trailer has to be consumed as well, or it would be taken for the start of
    // the second request.
    ASSERT_TRUE(client.Send(ChunkedHead() + Chunks(add, 9, "", "T: 1\r\n") + ChunkedHead() +
                            Chunks(AddBody("40", "2"), 1000)));
    HttpResponse first = client.Read();
    HttpResponse second = client.Read();
    EXPECT_EQ("5", ReadResponse(first.body).Value("sum")) << first.statusLine << first.body;
    EXPECT_EQ("42", ReadResponse(second.body).Value("sum")) << second.statusLine << second.body;
    // And it stays open for one more.
    ASSERT_TRUE(client.Send(ChunkedHead() + Chunks(AddBody("1", "1"), 3)));
    // The differing sums, 5, 42 and 2, show that the answers come back in the order of their
    // requests.
    HttpResponse third = client.Read();
    EXPECT_EQ("2", ReadResponse(third.body).Value("sum")) << third.statusLine << third.body;
}
